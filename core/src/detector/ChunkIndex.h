#pragma once

#include <memory>

namespace zelmar {

// A forest of randomised KD-trees over rows of floats that it reads where
// they are: the rows must neither move nor change while it lives. Searches
// may run on several threads at once.
class ChunkIndex {
public:
    ChunkIndex(const float* rows, int count, int dimension, int trees);
    ~ChunkIndex();
    ChunkIndex(const ChunkIndex&) = delete;
    ChunkIndex& operator=(const ChunkIndex&) = delete;

    // The k nearest rows of each of count queries (squared distances), in
    // row-major k-wide arrays; a search checks at most checks leaves.
    void search(const float* queries, int count, int k, int checks, int* indices, float* distances) const;

private:
    struct Forest;
    std::unique_ptr<Forest> _forest;
};

} // namespace zelmar
