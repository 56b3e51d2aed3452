#include "memory/WorkingMemoryCeiling.h"

#include <algorithm>

namespace zelmar {

namespace {

// An image counts at most this many times the limit: one spike moves the
// mean little, a core slow image after image a lot.
constexpr float kMostCounted = 3.0f;
// Cuts save this share of what they would in proportion to WM at least, or
// they did not help.
constexpr float kUsefulShare = 0.33f;
// Windows before cutting is tried again after cuts that did not help (twice
// as many after each useless retry, up to the longest hold). A smaller WM
// can even be slower: its places leave and come back, their words with them.
constexpr int kHoldWindows = 10;
// Cuts made before they are judged: the time shows a smaller WM late.
constexpr int kCutsJudged = 2;
constexpr int kLongestHold = 80;
// Ceiling steps per window: a fifth of WM down at most (a busy spell costs
// little of the memory), a tenth up.
constexpr float kLargestCut = 0.8f;
constexpr float kSmallestCut = 0.95f;
constexpr float kLargestRise = 1.1f;
constexpr float kLowestShare = 0.5f;
constexpr size_t kWindowsInTime = 2;

} // namespace

void WorkingMemoryCeiling::setOptions(const Options& options)
{
    _options = options;
    _options.window = std::max(1, options.window);
}

void WorkingMemoryCeiling::reset()
{
    const Options options = _options;
    *this = WorkingMemoryCeiling();
    _options = options;
}

int WorkingMemoryCeiling::ceiling() const
{
    if (_timeCeiling > 0 && _wordsCeiling > 0)
        return std::min(_timeCeiling, _wordsCeiling);
    return std::max(_timeCeiling, _wordsCeiling);
}

void WorkingMemoryCeiling::add(float seconds, int size, int words)
{
    // The words the places hold are known at once: a place too many goes
    // with the next image.
    if (_options.maxWords > 0 && words > _options.maxWords && size > 0)
        _wordsCeiling = std::max({1, _options.floor,
                                  static_cast<int>(static_cast<double>(size) * _options.maxWords / words)});
    else
        _wordsCeiling = 0;
    if (_options.limit <= 0.0f)
        return;
    if (_settling > 0) {
        --_settling;
        return;
    }
    _window.push_back(std::min(seconds, kMostCounted * _options.limit));
    if (static_cast<int>(_window.size()) < _options.window)
        return;
    float total = 0.0f;
    for (const float s : _window)
        total += s;
    _window.clear();
    decide(total / static_cast<float>(_options.window), size);
}

void WorkingMemoryCeiling::decide(float mean, int size)
{
    const float limit = _options.limit;
    if (_holding > 0)
        --_holding;
    if (mean <= limit) {
        // Under the aim the next excess starts afresh; between the aim and
        // the limit the cuts are still judged.
        if (mean < _options.aimedShare * limit)
            _streakSize = 0;
        // A size is known to meet the limit once two more windows did: the
        // time shows a larger WM late.
        _inTime.push_back(size);
        if (_inTime.size() > kWindowsInTime) {
            _largestInTime = std::max(_largestInTime, _inTime.front());
            _inTime.pop_front();
        }
        const bool atCeiling = _timeCeiling == 0 || size * 20 >= _timeCeiling * 19;
        if (atCeiling && mean <= 0.5f * (1.0f + _options.aimedShare) * limit)
            _largestMet = std::max(_largestMet, size);
        // Time to spare at the ceiling: it rises towards the aim, a tenth
        // at most; the next excess brings it back.
        if (_timeCeiling > 0 && size >= _timeCeiling - 1 && mean < _options.risingShare * limit) {
            const float toAim = mean > 0.0f ? _options.aimedShare * limit / mean : kLargestRise;
            const int target = static_cast<int>(static_cast<float>(size) * std::min(toAim, kLargestRise));
            _timeCeiling = std::max(_timeCeiling + 1, target);
        }
        return;
    }
    _inTime.clear();
    // A window late at a size that met the time before: the machine or
    // the route changed, that size is no guide any more.
    if (_largestMet > 0 && size <= _largestMet)
        _largestMet = 0;
    // The cuts since the time passed the limit, judged together (one
    // window's time is noisy, and shows WM late): against the slowest
    // window since, they save a part of what they would in proportion to
    // WM, or the time is not WM's.
    if (_holding > 0)
        return;
    if (_streakSize == 0) {
        _streakSize = size;
        _streakMean = mean;
        _streakCuts = 0;
        _streakWaits = 0;
    }
    _streakMean = std::max(_streakMean, mean);
    if (_streakCuts >= (_nextHold > 0 ? 1 : kCutsJudged)) {
        // The last cut shows after a window more.
        if (_streakWaits++ < 1)
            return;
        const float expected =
            _streakMean * std::max(0.0f, 1.0f - static_cast<float>(size) / static_cast<float>(_streakSize));
        if (_streakMean - mean < kUsefulShare * expected) {
            // The places given up bought nothing: they may come back, and
            // the ceiling holds there. After a hold, a useless retry holds
            // again, longer.
            _timeCeiling = std::max(_timeCeiling, _streakSize);
            _holding = _nextHold > 0 ? _nextHold : kHoldWindows;
            _nextHold = std::min(kLongestHold, 2 * _holding);
            _streakSize = 0;
            return;
        }
        // The time follows WM: full steps again, judged again later.
        _nextHold = 0;
        _streakCuts = 0;
        _streakWaits = 0;
    }
    cut(mean, size);
    ++_streakCuts;
}

void WorkingMemoryCeiling::cut(float mean, int size)
{
    // In proportion: the size that would take the aimed time if the time
    // grew with WM alone (it has a part that does not, hence the bounds).
    // A retry after useless cuts takes the smallest step.
    const float share = _nextHold > 0 ? kSmallestCut
                                      : std::clamp(_options.aimedShare * _options.limit / mean, kLargestCut, kSmallestCut);
    const int from = _timeCeiling > 0 ? std::min(_timeCeiling, size) : size;
    int target = static_cast<int>(static_cast<float>(from) * share);
    if (_largestMet > target && _largestMet < from)
        target = _largestMet;
    // A slower machine or a cost WM does not make can look like WM's for a
    // while: whatever the time, WM keeps half of the largest one that met it.
    target = std::max(target, static_cast<int>(kLowestShare * static_cast<float>(_largestInTime)));
    _timeCeiling = std::max({1, _options.floor, target});
    // The smaller memory shows in the time once its places and their
    // words are gone: the next window starts after one window more.
    _settling = _options.window;
}

} // namespace zelmar
