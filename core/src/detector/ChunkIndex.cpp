#include "detector/ChunkIndex.h"

#include <opencv2/flann.hpp>

namespace zelmar {

struct ChunkIndex::Forest {
    cvflann::KDTreeIndex<cvflann::L2<float>> index;
    Forest(const cvflann::Matrix<float>& rows, int trees) : index(rows, cvflann::KDTreeIndexParams(trees)) {}
};

ChunkIndex::ChunkIndex(const float* rows, int count, int dimension, int trees)
{
    const cvflann::Matrix<float> matrix(const_cast<float*>(rows), static_cast<size_t>(count),
                                        static_cast<size_t>(dimension));
    _forest = std::make_unique<Forest>(matrix, trees);
    _forest->index.buildIndex();
}

ChunkIndex::~ChunkIndex() = default;

void ChunkIndex::search(const float* queries, int count, int k, int checks, int* indices, float* distances) const
{
    const size_t rows = static_cast<size_t>(count);
    const cvflann::Matrix<float> queryMatrix(const_cast<float*>(queries), rows, _forest->index.veclen());
    cvflann::Matrix<int> indexMatrix(indices, rows, static_cast<size_t>(k));
    cvflann::Matrix<float> distanceMatrix(distances, rows, static_cast<size_t>(k));
    _forest->index.knnSearch(queryMatrix, indexMatrix, distanceMatrix, k, cvflann::SearchParams(checks));
}

} // namespace zelmar
