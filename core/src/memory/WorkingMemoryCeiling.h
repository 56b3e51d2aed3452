#pragma once

#include <deque>
#include <vector>

namespace zelmar {

// The largest working memory the core can afford, from the time its images
// take and the words its places hold. The time of an image follows WM late
// (the dictionary's words leave after their places), so the ceiling moves
// once per window of images at most, in proportion to the excess, and waits
// a window more after a cut for the smaller memory to show; between the
// aimed time and the limit it holds. Cuts that did not bring the time down
// (a busy machine, a cost WM does not make) are given back and not tried
// again for a while: the memory is not given up for nothing, nor ever more
// than half of the largest one that met the time.
class WorkingMemoryCeiling {
public:
    struct Options {
        // Seconds an image may take on average.
        float limit = 0.7f;
        // The share of the limit the mean time is brought to.
        float aimedShare = 0.8f;
        // Below this share of the limit, the ceiling rises.
        float risingShare = 0.65f;
        int floor = 0;
        // Images per decision.
        int window = 30;
        // Words the places in memory may hold together, 0 for no bound.
        int maxWords = 0;
    };

    void setOptions(const Options& options);
    const Options& options() const { return _options; }
    void reset();

    // One image processed: its time in seconds, then the WM size and the
    // words the memory holds.
    void add(float seconds, int size, int words);
    // The largest WM allowed now; 0 while nothing bounds it.
    int ceiling() const;
    // Cuts did not bring the time down lately: slow images are not WM's doing.
    bool timeNotFromMemory() const { return _holding > 0; }

private:
    void decide(float mean, int size);
    void cut(float mean, int size);

    Options _options;
    std::vector<float> _window;
    // Images to let pass before the next window counts (after a cut).
    int _settling = 0;
    int _timeCeiling = 0;
    int _wordsCeiling = 0;
    // The largest WM whose window met the time: a cut goes back to it
    // rather than further, until a window at that size is late too.
    int _largestMet = 0;
    // The largest WM a window met the limit at, ever: the ceiling stays
    // above half of it.
    int _largestInTime = 0;
    // WM at the last windows in time, the oldest first.
    std::deque<int> _inTime;
    // Since the time passed the limit: WM then, the slowest window since,
    // the cuts made and the windows waited for the last one to show.
    int _streakSize = 0;
    float _streakMean = 0.0f;
    int _streakCuts = 0;
    int _streakWaits = 0;
    // Windows left before cutting is tried again after useless cuts, and
    // the hold after the next useless retry (0: no retry under way).
    int _holding = 0;
    int _nextHold = 0;
};

} // namespace zelmar
