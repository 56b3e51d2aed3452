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
    // Rows whose feature is under value go to child1. A child is a node's
    // index, or a leaf: one row, stored as the reference itself (see leaf()),
    // so that leaves, half of a tree, cost no node.
    struct Node {
        int child1;
        int child2;
        int feature;
        float value;
    };
    struct Scratch;

    static int leaf(int row) { return -row - 1; }
    static bool isLeaf(int reference) { return reference < 0; }
    static int leafRow(int reference) { return -reference - 1; }

    // Builds the tree over order[first, first + count); returns its reference.
    int build(std::vector<int>& order, int first, int count, int depth, unsigned& random);
    void chooseSplit(const std::vector<int>& order, int first, int count, unsigned& random, int& feature,
                     float& value) const;
    void searchOne(const float* query, int k, int checks, Scratch& scratch, int* indices, float* distances) const;
    float distance(const float* query, int row) const;

    const float* _rows;
    int _count;
    int _dimension;
    // The inner nodes of every tree, and where each tree starts (a leaf for a single row).
    std::vector<Node> _nodes;
    std::vector<int> _roots;
};

} // namespace zelmar
