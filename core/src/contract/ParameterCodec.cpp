/*
 * Turns parameter texts into checked values and back, driven by a catalogue built from the
 * ZELMAR_PARAMETERS list, where an entry holds a key's kind, bounds, default text and, for lists,
 * item counts. The decoding methods look the key up with find, parse the text by its kind and
 * return false with a message when it does not fit. merge and withDefaults run decode over whole
 * maps, so a refused text affects its own key alone. The catalogue and its index are built at
 * first use and stay unchanged afterwards.
 */
#include "zelmar/core/ParameterCodec.h"

#include <algorithm>
#include <cctype>
#include <type_traits>
#include <unordered_map>

#include <korvo/UConversion.h>

namespace zelmar {

namespace {

// Maps the C++ type named in the parameter list to a kind at compile time. The result is never
// kRealList: makeCatalogue sets that kind afterwards.
template <typename T>
constexpr ParameterKind kindOf()
{
    // These must stay "if constexpr" branches with the text last, as std::string and other types
    // not tested here fall through to it.
    if constexpr (std::is_same_v<T, bool>)
        return ParameterKind::kBool;
    else if constexpr (std::is_same_v<T, int>)
        return ParameterKind::kInt;
    else if constexpr (std::is_same_v<T, float>)
        return ParameterKind::kFloat;
    else if constexpr (std::is_same_v<T, double>)
        return ParameterKind::kDouble;
    else
        return ParameterKind::kText;
}

// The two texts that hold numbers: how many they hold.
struct ListShape {
    // Both counts are inclusive; equal counts ask for exactly that many numbers.
    int minItems;
    int maxItems;
};

// Keys listed here become kRealList in the catalogue; a key left out keeps the kind of its
// declared type.
const std::unordered_map<std::string, ListShape>& listShapes()
{
    static const std::unordered_map<std::string, ListShape> shapes = {
        // The virtual place and loop closure probabilities, then the
        // neighbours' (the Bayes filter checks their sum).
        {Parameters::kBayesPredictionLC(), {2, 100}},
        // Left, right, top, bottom.
        {Parameters::kKpRoiRatios(), {4, 4}},
    };
    return shapes;
}

// Expands the parameter list once per parameter, so the catalogue has the order of that list. It
// runs inside the initialiser of catalogue()'s static and must not call catalogue() or find(),
// which would enter that initialiser again.
std::vector<ParameterInfo> makeCatalogue()
{
    // Generated from the same list as the entries, so the at() below finds each key; it would
    // throw for a missing one.
    const ParametersMap defaults = Parameters::getDefaultParameters();
    std::vector<ParameterInfo> entries;
#define ZELMAR_PARAMETER_INFO(GROUP, NAME, TYPE, DEFAULT, MINIMUM, MAXIMUM)                                            \
    entries.push_back({Parameters::k##GROUP##NAME(), kindOf<TYPE>(), double(MINIMUM), double(MAXIMUM), 0, 0,           \
                       defaults.at(Parameters::k##GROUP##NAME())});
    ZELMAR_PARAMETERS(ZELMAR_PARAMETER_INFO)
#undef ZELMAR_PARAMETER_INFO
    for (ParameterInfo& info : entries) {
        const auto shape = listShapes().find(info.key);
        if (shape == listShapes().end())
            continue;
        // The minimum and maximum stay as declared and then bound each number of the list, not the
        // list as a whole.
        info.kind = ParameterKind::kRealList;
        info.minItems = shape->second.minItems;
        info.maxItems = shape->second.maxItems;
    }
    return entries;
}

std::string trimmed(const std::string& text)
{
    // isspace is only defined for unsigned char values and EOF, so a negative char, as in UTF-8
    // text, has to be cast first.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    // base() turns the reverse iterator into the position just after the last non-blank: " ab "
    // gives first = 1 and last = 3. For a blank or empty text first is the end and last the
    // beginning, so the test below yields an empty string.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

// Ignores case and surrounding blanks. Any other word returns false and leaves the value
// untouched.
bool readBool(const std::string& text, bool& value)
{
    const std::string t = uToLower(trimmed(text));
    // "2" is a ticked check box's state, as the dialog sends it.
    if (t == "true" || t == "1" || t == "2" || t == "yes" || t == "on") {
        value = true;
        return true;
    }
    if (t == "false" || t == "0" || t == "no" || t == "off") {
        value = false;
        return true;
    }
    return false;
}

// A real of the key's kind, within [minimum, maximum] compared at that kind's
// precision (0.99 as a float is above 0.99 as a double).
bool readReal(const ParameterInfo& info, const std::string& text, double& value)
{
    if (info.kind == ParameterKind::kDouble) {
        double v = 0.0;
        if (!uParseNumber(text, v) || v < info.minimum || v > info.maximum)
            return false;
        value = v;
        return true;
    }
    // Floats and list items both take this path. The float is widened on return, so 0.1 comes back
    // as about 0.1000000015; narrowing it again, as encode does, restores the same float.
    float v = 0.0f;
    if (!uParseNumber(text, v) || v < static_cast<float>(info.minimum) || v > static_cast<float>(info.maximum))
        return false;
    value = v;
    return true;
}

// All or nothing: values and items are assigned only once every number has been read, is in range
// and the count fits. The items, when asked for, are the trimmed source texts in the same order as
// the values.
bool readReals(const ParameterInfo& info, const std::string& text, std::vector<double>& values,
               std::vector<std::string>* items)
{
    std::vector<double> read;
    std::vector<std::string> parts;
    for (const std::string& part : uSplit(trimmed(text), ' ')) {
        double v = 0.0;
        if (!readReal(info, part, v))
            return false;
        read.push_back(v);
        parts.push_back(trimmed(part));
    }
    // With the shape {4, 4}, three or five numbers are refused even if each is in range.
    if (static_cast<int>(read.size()) < info.minItems || static_cast<int>(read.size()) > info.maxItems)
        return false;
    values = read;
    if (items)
        *items = parts;
    return true;
}

// Words for the message of wrongKind; the ranges are worded separately by describeAccepted.
std::string kindName(ParameterKind kind)
{
    switch (kind) {
    case ParameterKind::kBool:
        return "a boolean";
    case ParameterKind::kInt:
        return "a whole number";
    case ParameterKind::kFloat:
    case ParameterKind::kDouble:
        return "a number";
    case ParameterKind::kText:
        return "a text";
    case ParameterKind::kRealList:
        return "a list of numbers";
    }
    // Reached only by a value that is none of the enumerators above.
    return "a value";
}

std::string refusal(const std::string& key, const std::string& text, const std::string& accepted)
{
    return "Parameter \"" + key + "\" = \"" + text + "\" is refused: it takes " + accepted;
}

// Returns false in all cases so that callers can refuse and leave in one statement. The error
// pointer may be null, and the message is then not built.
bool refuse(const std::string& key, const std::string& text, const std::string& accepted, std::string* error)
{
    if (error)
        *error = refusal(key, text, accepted);
    return false;
}

// For a caller asking for a type the key does not hold, whatever the text says; refuse is for a
// text that does not fit the key.
bool wrongKind(const ParameterInfo& info, const char* asked, std::string* error)
{
    if (error)
        *error = "Parameter \"" + info.key + "\" holds " + kindName(info.kind) + ", not " + asked;
    return false;
}

bool unknownKey(const std::string& key, std::string* error)
{
    if (error)
        *error = "Parameter \"" + key + "\" is not a parameter of the detector";
    return false;
}

} // namespace

// The vector must not change after it is built: find() hands out pointers into it.
const std::vector<ParameterInfo>& ParameterCodec::catalogue()
{
    static const std::vector<ParameterInfo> entries = makeCatalogue();
    return entries;
}

// The key must match exactly, including case and blanks. Null means an unknown key; otherwise the
// entry is owned by the catalogue and must not be deleted.
const ParameterInfo* ParameterCodec::find(const std::string& key)
{
    static const std::unordered_map<std::string, const ParameterInfo*> index = [] {
        std::unordered_map<std::string, const ParameterInfo*> byKey;
        // The pointers are taken from the static vector by reference; iterating over a copy would
        // leave them dangling.
        for (const ParameterInfo& info : catalogue())
            byKey.emplace(info.key, &info);
        return byKey;
    }();
    const auto it = index.find(key);
    return it == index.end() ? nullptr : it->second;
}

// Ends the sentence begun by refusal() with "it takes". The wording must follow the checks in
// decode, since it tells the user what to type instead.
std::string ParameterCodec::describeAccepted(const ParameterInfo& info)
{
    const std::string range = "from " + uShortestText(info.minimum) + " to " + uShortestText(info.maximum);
    switch (info.kind) {
    case ParameterKind::kBool:
        return "true or false (1 or 0)";
    case ParameterKind::kInt:
        return "a whole number " + range;
    case ParameterKind::kFloat:
    case ParameterKind::kDouble:
        return "a number " + range + ", written with a decimal point (as 0.5)";
    case ParameterKind::kText:
        return "a text";
    case ParameterKind::kRealList: {
        // A fixed count reads "4 numbers", an open one "2 to 100 numbers".
        const std::string count = info.minItems == info.maxItems
                                      ? uNumber2Str(info.minItems)
                                      : uNumber2Str(info.minItems) + " to " + uNumber2Str(info.maxItems);
        return count + " numbers " + range + " separated by spaces, written with a decimal point (as 0.5)";
    }
    }
    return "a value";
}

// Checks a text and rewrites it in one standard form, so that "Yes" and "1" give the same text for
// a boolean key. Either pointer may be null: without canonical it only validates. canonical is
// written on success and error on failure, never both.
bool ParameterCodec::decode(const std::string& key, const std::string& text, std::string* canonical, std::string* error)
{
    const ParameterInfo* info = find(key);
    if (!info)
        return unknownKey(key, error);
    std::string out;
    switch (info->kind) {
    case ParameterKind::kBool: {
        bool b = false;
        if (!readBool(text, b))
            return refuse(key, text, describeAccepted(*info), error);
        out = encodeBool(b);
        break;
    }
    case ParameterKind::kInt: {
        int i = 0;
        // The bounds are doubles, which hold every int exactly, so the comparison loses nothing.
        if (!uParseNumber(text, i) || i < info->minimum || i > info->maximum)
            return refuse(key, text, describeAccepted(*info), error);
        out = encodeInt(i);
        break;
    }
    case ParameterKind::kFloat:
    case ParameterKind::kDouble: {
        double d = 0.0;
        if (!readReal(*info, text, d))
            return refuse(key, text, describeAccepted(*info), error);
        // encode goes back to the key's own precision, so a float key's text is made from the
        // float and not from the digits of its widened double.
        out = encode(key, d);
        break;
    }
    case ParameterKind::kRealList: {
        // The numbers keep the text they were given, one space apart: a list
        // is typed by hand or built by a panel, and reads back the same.
        std::vector<double> values;
        std::vector<std::string> items;
        if (!readReals(*info, text, values, &items))
            return refuse(key, text, describeAccepted(*info), error);
        for (const std::string& item : items)
            out += (out.empty() ? "" : " ") + item;
        break;
    }
    case ParameterKind::kText:
        // A text is accepted as it is, blanks included, and cannot be refused.
        out = text;
        break;
    }
    if (canonical)
        *canonical = out;
    return true;
}

// The typed readers differ from decode in that the caller states the type it expects; a key of
// another kind is refused before its text is read.
bool ParameterCodec::toBool(const std::string& key, const std::string& text, bool& value, std::string* error)
{
    const ParameterInfo* info = find(key);
    if (!info)
        return unknownKey(key, error);
    if (info->kind != ParameterKind::kBool)
        return wrongKind(*info, "a boolean", error);
    if (!readBool(text, value))
        return refuse(key, text, describeAccepted(*info), error);
    return true;
}

bool ParameterCodec::toInt(const std::string& key, const std::string& text, int& value, std::string* error)
{
    const ParameterInfo* info = find(key);
    if (!info)
        return unknownKey(key, error);
    if (info->kind != ParameterKind::kInt)
        return wrongKind(*info, "a whole number", error);
    // Parsed into a local first, so a refused text leaves the caller's value as it was.
    int i = 0;
    if (!uParseNumber(text, i) || i < info->minimum || i > info->maximum)
        return refuse(key, text, describeAccepted(*info), error);
    value = i;
    return true;
}

bool ParameterCodec::toReal(const std::string& key, const std::string& text, double& value, std::string* error)
{
    const ParameterInfo* info = find(key);
    if (!info)
        return unknownKey(key, error);
    // Whole-number keys can be read as reals too, but still by the integer rules of toInt. The
    // reverse does not hold: toInt refuses a float or double key.
    if (info->kind == ParameterKind::kInt) {
        int i = 0;
        if (!toInt(key, text, i, error))
            return false;
        value = i;
        return true;
    }
    if (info->kind != ParameterKind::kFloat && info->kind != ParameterKind::kDouble)
        return wrongKind(*info, "a number", error);
    if (!readReal(*info, text, value))
        return refuse(key, text, describeAccepted(*info), error);
    return true;
}

// The item texts are not needed here, only the numbers, hence the null passed to readReals. The
// previous contents of values are replaced on success.
bool ParameterCodec::toReals(const std::string& key, const std::string& text, std::vector<double>& values,
                             std::string* error)
{
    const ParameterInfo* info = find(key);
    if (!info)
        return unknownKey(key, error);
    if (info->kind != ParameterKind::kRealList)
        return wrongKind(*info, "a list of numbers", error);
    if (!readReals(*info, text, values, nullptr))
        return refuse(key, text, describeAccepted(*info), error);
    return true;
}

// Writes without checking the range, and an unknown key is written as a float. Callers needing a
// checked text pass the result through decode.
std::string ParameterCodec::encode(const std::string& key, double value)
{
    const ParameterInfo* info = find(key);
    // The cast drops the fraction: 2.9 is written as 2.
    if (info && info->kind == ParameterKind::kInt)
        return encodeInt(static_cast<int>(value));
    if (info && info->kind == ParameterKind::kBool)
        return encodeBool(value != 0.0);
    if (info && info->kind == ParameterKind::kDouble)
        return uShortestText(value);
    // Float keys and list items are floats in the core.
    return uShortestText(static_cast<float>(value));
}

std::string ParameterCodec::encodeBool(bool value)
{
    return uBool2str(value);
}

std::string ParameterCodec::encodeInt(int value)
{
    return uNumber2Str(value);
}

// The numbers are joined by single spaces, the separator readReals splits on. An empty vector
// gives an empty text. Neither the count nor the range is checked here.
std::string ParameterCodec::encodeReals(const std::string& key, const std::vector<double>& values)
{
    const ParameterInfo* info = find(key);
    std::string out;
    for (double v : values) {
        if (!out.empty())
            out += ' ';
        out += info && info->kind == ParameterKind::kDouble ? uShortestText(v) : uShortestText(static_cast<float>(v));
    }
    return out;
}

// Only the form is checked, not whether the key exists. key and value are left untouched on
// failure.
bool ParameterCodec::splitAssignment(const std::string& text, std::string& key, std::string& value, std::string* error)
{
    const auto equal = text.find('=');
    if (equal == std::string::npos || trimmed(text.substr(0, equal)).empty()) {
        if (error)
            *error = "\"" + text + "\" is not of the form Group/Name=value (as Zelmar/LoopThr=0.15)";
        return false;
    }
    key = trimmed(text.substr(0, equal));
    // The split is at the first "=", so the value may hold others: "A/B=x=y" gives "A/B" and
    // "x=y". The value is not trimmed, and it is empty when nothing follows the sign.
    value = text.substr(equal + 1);
    return true;
}

// Applies the changes that decode accepts on top of current and leaves the rest of current alone.
// Messages are appended to refusals, which is not cleared first.
ParametersMap ParameterCodec::merge(const ParametersMap& current, const ParametersMap& changed,
                                    std::vector<std::string>& refusals)
{
    ParametersMap next = current;
    for (const auto& [key, text] : changed) {
        std::string canonical, error;
        if (decode(key, text, &canonical, &error)) {
            next[key] = canonical;
            continue;
        }
        // The message says what becomes of the refused text: the key is ignored when unknown, or
        // keeps its previous value, which is already in next. With no previous value the plain
        // refusal stands.
        const auto previous = current.find(key);
        if (!find(key))
            error += ", ignored";
        else if (previous != current.end())
            error += "; keeping \"" + previous->second + "\"";
        refusals.push_back(error);
    }
    return next;
}

// Walks the catalogue rather than the given map, so the result holds every known key exactly once
// and no other key.
ParametersMap ParameterCodec::withDefaults(const ParametersMap& values, std::vector<std::string>& refusals)
{
    ParametersMap next;
    for (const ParameterInfo& info : catalogue()) {
        const auto it = values.find(info.key);
        std::string canonical, error;
        if (it != values.end() && decode(info.key, it->second, &canonical, &error)) {
            next[info.key] = canonical;
            continue;
        }
        // Only a text that was given and refused is reported; a key simply absent takes its
        // default silently.
        if (it != values.end())
            refusals.push_back(error + "; the default \"" + info.defaultText + "\" is used");
        next[info.key] = info.defaultText;
    }
    return next;
}

} // namespace zelmar
