#include "detector/ChunkIndex.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

namespace zelmar {

namespace {

// The mean and spread of a node's rows are taken over its first rows (in a
// random order): enough to split on a wide feature.
constexpr int kSampledRows = 100;
// A node splits on one of its widest features, drawn at random: the trees of
// a forest differ.
constexpr int kWidestFeatures = 5;
constexpr int kMaxDepth = 48;

unsigned nextRandom(unsigned& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

} // namespace

// Per thread: the branches left to visit, and the rows a query checked
// already. A query checks a few dozen rows: they are kept in a small table
// (entries stamped with the query's number, so nothing is cleared between
// queries), not in a mark per row of the index, which every search thread
// would have to allocate and clear.
struct ChunkIndex::Scratch {
    struct Branch {
        float distance;
        int node;
        bool operator<(const Branch& other) const { return distance > other.distance; }
    };
    struct Slot {
        uint32_t query = 0;
        int row = 0;
    };
    std::vector<Branch> branches;
    std::vector<Slot> slots = std::vector<Slot>(256);
    int bits = 8;
    size_t used = 0;
    uint32_t query = 0;

    void start()
    {
        branches.clear();
        used = 0;
        if (++query == 0) {
            std::fill(slots.begin(), slots.end(), Slot());
            query = 1;
        }
    }
    size_t home(int row) const { return (static_cast<uint32_t>(row) * 2654435761u) >> (32 - bits); }
    // Marks the row checked; false when the query checked it already.
    bool firstCheck(int row)
    {
        if ((used + 1) * 2 > slots.size())
            grow();
        const size_t mask = slots.size() - 1;
        size_t at = home(row);
        for (; slots[at].query == query; at = (at + 1) & mask)
            if (slots[at].row == row)
                return false;
        slots[at] = {query, row};
        ++used;
        return true;
    }
    void grow()
    {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        ++bits;
        used = 0;
        for (const Slot& slot : old)
            if (slot.query == query)
                firstCheck(slot.row);
    }
};

ChunkIndex::ChunkIndex(const float* rows, int count, int dimension, int trees)
    : _rows(rows), _count(std::max(0, count)), _dimension(dimension)
{
    if (_count == 0)
        return;
    _nodes.reserve(static_cast<size_t>(std::max(1, trees)) * static_cast<size_t>(_count - 1));
    std::vector<int> order(static_cast<size_t>(_count));
    unsigned random = 0x9e3779b9u ^ static_cast<unsigned>(_count);
    for (int t = 0; t < std::max(1, trees); ++t) {
        std::iota(order.begin(), order.end(), 0);
        for (int i = _count - 1; i > 0; --i)
            std::swap(order[static_cast<size_t>(i)], order[nextRandom(random) % static_cast<unsigned>(i + 1)]);
        _roots.push_back(build(order, 0, _count, 0, random));
    }
}

int ChunkIndex::build(std::vector<int>& order, int first, int count, int depth, unsigned& random)
{
    if (count == 1)
        return leaf(order[static_cast<size_t>(first)]);
    const int at = static_cast<int>(_nodes.size());
    int feature = 0;
    float value = 0.0f;
    chooseSplit(order, first, count, random, feature, value);
    // Rows under the value first, then those equal to it, then the rest.
    const auto begin = order.begin() + first;
    const auto end = begin + count;
    const auto under = std::partition(begin, end, [&](int r) { return _rows[static_cast<size_t>(r) * _dimension + feature] < value; });
    const auto equal = std::partition(under, end, [&](int r) { return _rows[static_cast<size_t>(r) * _dimension + feature] <= value; });
    const int lim1 = static_cast<int>(under - begin), lim2 = static_cast<int>(equal - begin);
    // Rows equal to the value go to whichever side keeps the tree balanced;
    // all alike, it splits in the middle.
    int left = lim1 > count / 2 ? lim1 : (lim2 < count / 2 ? lim2 : count / 2);
    if (lim1 == count || lim2 == 0)
        left = count / 2;
    // Lopsided splits over and over (rows bunched on one side of each
    // mean): split at the median, so that the depth stays that of a
    // balanced tree.
    if (depth > kMaxDepth && (left < count / 4 || left > count - count / 4)) {
        left = count / 2;
        std::nth_element(begin, begin + left, end, [&](int a, int b) {
            return _rows[static_cast<size_t>(a) * _dimension + feature] < _rows[static_cast<size_t>(b) * _dimension + feature];
        });
        value = _rows[static_cast<size_t>(*(begin + left)) * _dimension + feature];
    }
    _nodes.push_back({0, 0, feature, value});
    const int child1 = build(order, first, left, depth + 1, random);
    const int child2 = build(order, first + left, count - left, depth + 1, random);
    _nodes[static_cast<size_t>(at)].child1 = child1;
    _nodes[static_cast<size_t>(at)].child2 = child2;
    return at;
}

void ChunkIndex::chooseSplit(const std::vector<int>& order, int first, int count, unsigned& random, int& feature,
                             float& value) const
{
    const int sampled = std::min(kSampledRows + 1, count);
    thread_local std::vector<double> mean, spread;
    thread_local std::vector<int> features;
    mean.assign(static_cast<size_t>(_dimension), 0.0);
    spread.assign(static_cast<size_t>(_dimension), 0.0);
    for (int i = 0; i < sampled; ++i) {
        const float* row = _rows + static_cast<size_t>(order[static_cast<size_t>(first + i)]) * _dimension;
        for (int d = 0; d < _dimension; ++d)
            mean[static_cast<size_t>(d)] += row[d];
    }
    for (double& m : mean)
        m /= sampled;
    for (int i = 0; i < sampled; ++i) {
        const float* row = _rows + static_cast<size_t>(order[static_cast<size_t>(first + i)]) * _dimension;
        for (int d = 0; d < _dimension; ++d) {
            const double diff = row[d] - mean[static_cast<size_t>(d)];
            spread[static_cast<size_t>(d)] += diff * diff;
        }
    }
    // The widest features, widest first.
    features.resize(static_cast<size_t>(_dimension));
    std::iota(features.begin(), features.end(), 0);
    const int widest = std::min(kWidestFeatures, _dimension);
    std::partial_sort(features.begin(), features.begin() + widest, features.end(), [&](int a, int b) {
        return spread[static_cast<size_t>(a)] > spread[static_cast<size_t>(b)];
    });
    feature = features[nextRandom(random) % static_cast<unsigned>(widest)];
    value = static_cast<float>(mean[static_cast<size_t>(feature)]);
}

float ChunkIndex::distance(const float* query, int row) const
{
    // Partial sums side by side: the compiler keeps them in vector lanes.
    const float* r = _rows + static_cast<size_t>(row) * _dimension;
    float sums[8] = {};
    int d = 0;
    for (; d + 8 <= _dimension; d += 8)
        for (int j = 0; j < 8; ++j) {
            const float diff = query[d + j] - r[d + j];
            sums[j] += diff * diff;
        }
    float total = 0.0f;
    for (; d < _dimension; ++d)
        total += (query[d] - r[d]) * (query[d] - r[d]);
    for (const float s : sums)
        total += s;
    return total;
}

void ChunkIndex::search(const float* queries, int count, int k, int checks, int* indices, float* distances) const
{
    thread_local Scratch scratch;
    for (int q = 0; q < count; ++q)
        searchOne(queries + static_cast<size_t>(q) * _dimension, k, checks, scratch,
                  indices + static_cast<size_t>(q) * k, distances + static_cast<size_t>(q) * k);
}

void ChunkIndex::searchOne(const float* query, int k, int checks, Scratch& scratch, int* indices,
                           float* distances) const
{
    std::fill(indices, indices + k, -1);
    std::fill(distances, distances + k, std::numeric_limits<float>::max());
    if (_count == 0 || k <= 0)
        return;
    scratch.start();
    int found = 0, checked = 0;
    const auto worst = [&] { return found < k ? std::numeric_limits<float>::max() : distances[k - 1]; };
    // Down one branch to its leaf, leaving the other sides for later, the
    // nearest of them first.
    const auto descend = [&](int node, float reach) {
        while (true) {
            if (found == k && worst() < reach)
                return;
            if (isLeaf(node)) {
                const int row = leafRow(node);
                if ((checked >= checks && found == k) || !scratch.firstCheck(row))
                    return;
                ++checked;
                const float d = distance(query, row);
                if (d < worst()) {
                    int at = found < k ? found++ : k - 1;
                    for (; at > 0 && distances[at - 1] > d; --at) {
                        distances[at] = distances[at - 1];
                        indices[at] = indices[at - 1];
                    }
                    distances[at] = d;
                    indices[at] = row;
                }
                return;
            }
            const Node& n = _nodes[static_cast<size_t>(node)];
            const float diff = query[n.feature] - n.value;
            const int nearer = diff < 0 ? n.child1 : n.child2;
            const int farther = diff < 0 ? n.child2 : n.child1;
            const float farReach = reach + diff * diff;
            if (farReach < worst() || found < k) {
                scratch.branches.push_back({farReach, farther});
                std::push_heap(scratch.branches.begin(), scratch.branches.end());
            }
            node = nearer;
        }
    };
    for (const int root : _roots)
        descend(root, 0.0f);
    while (!scratch.branches.empty() && (checked < checks || found < k)) {
        std::pop_heap(scratch.branches.begin(), scratch.branches.end());
        const Scratch::Branch branch = scratch.branches.back();
        scratch.branches.pop_back();
        descend(branch.node, branch.distance);
    }
}

} // namespace zelmar
