#pragma once

#include <string>

namespace zelmar {

struct Signature;

// Checks a loop closure hypothesis between the new signature and a place.
class HypothesisVerifier {
public:
    enum Strategy { kNone = 0, kSimilarity = 1, kEpipolar = 2 };

    struct Options {
        int strategy = kNone;
        float similarity = 0.5f;
        int matchCountMin = 8;
        float ransacParam1 = 3.0f;
        float ransacParam2 = 0.99f;
    };

    void setOptions(const Options& options) { _options = options; }
    const Options& options() const { return _options; }

    // True when the hypothesis holds; reason says why not.
    bool verify(const Signature& current, const Signature& place, std::string& reason) const;

    // True when the words the two signatures share (seen once in each) are
    // laid out as in a mirror image: a turn, shift and scale of the image
    // flipped left to right explains clearly more of them than one of the
    // image itself. No camera motion mirrors a place; a look-alike does.
    static bool mirrored(const Signature& current, const Signature& place);

private:
    Options _options;
};

} // namespace zelmar
