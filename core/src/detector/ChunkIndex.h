#pragma once

#include <vector>

namespace zelmar {

// A forest of randomised KD-trees over rows of floats that it reads where
// they are: the rows must neither move nor change while it lives. Searches
// may run on several threads at once; each keeps its scratch space per
// thread, so that a search costs what it visits, not the size of the index.
class ChunkIndex {
public:
    ChunkIndex(const float* rows, int count, int dimension, int trees);
    ChunkIndex(const ChunkIndex&) = delete;
    ChunkIndex& operator=(const ChunkIndex&) = delete;

    // The k nearest rows of each of count queries (squared distances, the
    // nearest first; -1 where fewer were found), in row-major k-wide arrays;
    // a search checks at most checks rows once it has k.
    void search(const float* queries, int count, int k, int checks, int* indices, float* distances) const;

private:
    // A leaf holds one row (child1 < 0, feature is the row); else rows whose
    // feature is under value go to child1.
    struct Node {
        int child1;
        int child2;
        int feature;
        float value;
    };
    struct Scratch;

    int build(std::vector<int>& order, int first, int count, int depth, unsigned& random);
    void chooseSplit(const std::vector<int>& order, int first, int count, unsigned& random, int& feature,
                     float& value) const;
    void searchOne(const float* query, int k, int checks, Scratch& scratch, int* indices, float* distances) const;
    float distance(const float* query, int row) const;

    const float* _rows;
    int _count;
    int _dimension;
    // The nodes of every tree, and where each tree starts.
    std::vector<Node> _nodes;
    std::vector<int> _roots;
};

} // namespace zelmar
