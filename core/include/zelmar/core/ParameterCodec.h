#pragma once

#include <string>
#include <vector>

#include <zelmar/core/Parameters.h>

namespace zelmar {

// What a catalogue parameter's text holds.
enum class ParameterKind {
    kBool,
    kInt,
    kFloat,
    kDouble,
    kText,
    // Real numbers separated by single spaces (Bayes/PredictionLC, Kp/RoiRatios).
    kRealList,
};

// One key of the catalogue, as the codec reads it.
struct ParameterInfo {
    std::string key;
    ParameterKind kind;
    // Accepted values of a number, or of each number of a list.
    double minimum;
    double maximum;
    // How many numbers a list holds.
    int minItems;
    int maxItems;
    // The default as the codec writes it.
    std::string defaultText;
};

// The one way parameter values go from text to value and back: the settings
// file, the core's parameter events, the host's and the node's command lines
// and the ROS parameters topic all pass here. Texts are read and written in
// the C locale whatever the process's locale; each key's type and range come
// from the catalogue (Parameters.h).
class ParameterCodec {
public:
    // Every key of the catalogue, in the catalogue's order.
    static const std::vector<ParameterInfo>& catalogue();
    // The key's entry; null for a key the catalogue does not hold.
    static const ParameterInfo* find(const std::string& key);

    // Checks text against the key's type and range. When accepted, canonical
    // (if given) receives the text the codec writes for that value: booleans
    // "true"/"false", numbers as the shortest text that reads back to the same
    // value of the key's type, lists joined by single spaces, other texts as
    // they are. When refused, error (if given) receives one sentence naming
    // the key, the value and what is accepted.
    static bool decode(const std::string& key, const std::string& text, std::string* canonical = nullptr,
                       std::string* error = nullptr);

    // Typed reads: false (value unchanged, error set) for a text decode()
    // refuses or a key of another kind. A bool reads a bool key; an int an
    // int key; a double any number key (float keys at float precision).
    static bool toBool(const std::string& key, const std::string& text, bool& value, std::string* error = nullptr);
    static bool toInt(const std::string& key, const std::string& text, int& value, std::string* error = nullptr);
    static bool toReal(const std::string& key, const std::string& text, double& value, std::string* error = nullptr);
    static bool toReals(const std::string& key, const std::string& text, std::vector<double>& values,
                        std::string* error = nullptr);

    // The text of a value for the key, as decode() makes it canonical: a
    // real is first rounded to the key's type (0.7 for a float key is
    // written "0.7", not "0.699999988"). The value is not range-checked;
    // pass the result to decode() when it may be out of range.
    static std::string encode(const std::string& key, double value);
    static std::string encodeBool(bool value);
    static std::string encodeInt(int value);
    static std::string encodeReals(const std::string& key, const std::vector<double>& values);

    // Splits "Key=Value" (as the command lines and the parameters topic give
    // it) at the first '='; false with an error for a text without '=' or
    // with an empty key. The value is not checked: pass it to decode().
    static bool splitAssignment(const std::string& text, std::string& key, std::string& value,
                                std::string* error = nullptr);

    // The accepted values of a key in words, e.g. "a real number from 0 to 1".
    static std::string describeAccepted(const ParameterInfo& info);

    // Applies changed over current: a value the codec accepts replaces the
    // current one (in its canonical text); a refused value or an unknown key
    // leaves current as it is and adds one message to refusals (the previous
    // value quoted). Keys of current outside the catalogue are kept.
    static ParametersMap merge(const ParametersMap& current, const ParametersMap& changed,
                               std::vector<std::string>& refusals);
    // Every catalogue key: the value of `values` when the codec accepts it,
    // the default otherwise (a refusal each), e.g. for a settings file.
    static ParametersMap withDefaults(const ParametersMap& values, std::vector<std::string>& refusals);

private:
    ParameterCodec() = delete;
};

} // namespace zelmar
