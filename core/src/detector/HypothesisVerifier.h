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

    // How the words the two signatures share (seen once in each) lie: the
    // most of them one turn, shift and scale maps onto their places in the
    // place, as seen (direct) and with the image flipped left to right.
    struct Layout {
        int pairs = 0;
        int direct = 0;
        int flipped = 0;
        // False when the words of either signature all lie at one point:
        // they carry no layout.
        bool measured = false;

        // A mirror image explains more of them, four at least, than the image
        // itself. No camera motion mirrors a place; a look-alike does.
        bool mirrored() const;
        // Enough pairs to show a view's layout, yet they fit the place no
        // better as seen than mirrored: they are shared by chance, as the
        // repeated patterns of a look-alike are.
        bool chance() const;
        // Enough of them lie as in the place to rule out chance (true when
        // not measured: nothing tells).
        bool shown() const;
        // Measured, enough of them lie as in the place and over twice as
        // many as in its mirror image: a view of the place itself, however
        // few of its words a change of light or a blur left.
        bool clearlyShown() const;
    };
    static Layout layout(const Signature& current, const Signature& place);

private:
    Options _options;
};

} // namespace zelmar
