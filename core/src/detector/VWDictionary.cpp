#include "detector/VWDictionary.h"

#include <algorithm>
#include <limits>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>

namespace zelmar {

namespace {

// New words searched exhaustively before the index is rebuilt: rebuilding is
// costly, a long exhaustive tail too.
constexpr int kMaxUnindexedWords = 1000;

cv::Mat normalizedRows(const cv::Mat& descriptors)
{
    cv::Mat rows;
    descriptors.convertTo(rows, CV_32F);
    for (int r = 0; r < rows.rows; ++r) {
        cv::Mat row = rows.row(r);
        const double norm = cv::norm(row);
        if (norm > 0)
            row /= norm;
    }
    return rows;
}

} // namespace

void VWDictionary::consider(Candidate& best1, Candidate& best2, const Candidate& c)
{
    if (c.distance < best1.distance) {
        best2 = best1;
        best1 = c;
    } else if (c.distance < best2.distance) {
        best2 = c;
    }
}

VWDictionary::VWDictionary() = default;
VWDictionary::~VWDictionary()
{
    if (_building.valid())
        _building.wait();
}
VWDictionary::VWDictionary(VWDictionary&&) noexcept = default;
VWDictionary& VWDictionary::operator=(VWDictionary&&) noexcept = default;

void VWDictionary::setOptions(const Options& options)
{
    const bool reindex = options.nnStrategy != _options.nnStrategy || options.maxLeafs != _options.maxLeafs;
    _options = options;
    if (reindex) {
        _index.reset();
        _indexedRows = 0;
        rebuildIndex();
    }
}

void VWDictionary::clear()
{
    adoptBuiltIndex(true);
    _words = cv::Mat();
    _index.reset();
    _indexedRows = 0;
}

std::unique_ptr<VWDictionary::Index> VWDictionary::buildIndex(cv::Mat words, int strategy)
{
    auto built = std::make_unique<Index>();
    built->words = words;
    const int trees = strategy == kNNKdTree ? 1 : 4;
    built->index =
        std::make_unique<cv::flann::Index>(built->words, cv::flann::KDTreeIndexParams(trees), cvflann::FLANN_DIST_L2);
    return built;
}

void VWDictionary::adoptBuiltIndex(bool wait)
{
    if (!_building.valid())
        return;
    if (!wait && _building.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::unique_ptr<Index> built = _building.get();
    if (_options.nnStrategy == kNNNaive)
        return;
    _indexedRows = built->words.rows;
    _index = std::move(built);
}

void VWDictionary::rebuildIndex()
{
    adoptBuiltIndex(true);
    _index.reset();
    _indexedRows = 0;
    if (_options.nnStrategy == kNNNaive || _words.rows < 2)
        return;
    _index = buildIndex(_words.clone(), _options.nnStrategy);
    _indexedRows = _words.rows;
}

void VWDictionary::searchExhaustive(const cv::Mat& queries, int firstRow, std::vector<Candidate>& best1,
                                    std::vector<Candidate>& best2) const
{
    if (firstRow >= _words.rows)
        return;
    const cv::Mat words = _words.rowRange(firstRow, _words.rows);
    const int k = std::min(2, words.rows);
    cv::Mat dists, indices;
    cv::batchDistance(queries, words, dists, CV_32F, indices, cv::NORM_L2SQR, k);
    for (int q = 0; q < queries.rows; ++q) {
        for (int j = 0; j < k; ++j) {
            const Candidate c{dists.at<float>(q, j), indices.at<int>(q, j)};
            if (c.row < 0)
                continue;
            consider(best1[q], best2[q], {c.distance, firstRow + c.row});
        }
    }
}

std::vector<int> VWDictionary::quantize(const cv::Mat& descriptors)
{
    std::vector<int> ids(static_cast<size_t>(descriptors.rows), -1);
    if (descriptors.empty())
        return ids;
    adoptBuiltIndex(false);
    const cv::Mat queries = normalizedRows(descriptors);
    const float inf = std::numeric_limits<float>::max();
    std::vector<Candidate> best1(ids.size(), {inf, -1}), best2(ids.size(), {inf, -1});

    if (_index && _indexedRows > 0) {
        const int k = std::min(2, _indexedRows);
        cv::Mat indices(queries.rows, k, CV_32S), dists(queries.rows, k, CV_32F);
        const cv::flann::SearchParams parameters(std::max(1, _options.maxLeafs));
        // Searching the index only reads it: chunks of queries run in parallel.
        auto search = [&](int first, int last) {
            cv::Mat chunkIndices = indices.rowRange(first, last);
            cv::Mat chunkDists = dists.rowRange(first, last);
            _index->index->knnSearch(queries.rowRange(first, last), chunkIndices, chunkDists, k, parameters);
        };
        const int threads =
            _options.parallelized
                ? std::clamp(queries.rows / 50, 1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
                : 1;
        const int rowsPerThread = (queries.rows + threads - 1) / threads;
        std::vector<std::future<void>> searches;
        for (int first = rowsPerThread; first < queries.rows; first += rowsPerThread)
            searches.push_back(
                std::async(std::launch::async, search, first, std::min(queries.rows, first + rowsPerThread)));
        search(0, std::min(queries.rows, rowsPerThread));
        for (auto& s : searches)
            s.get();
        for (int q = 0; q < queries.rows; ++q) {
            for (int j = 0; j < k; ++j) {
                const Candidate c{dists.at<float>(q, j), indices.at<int>(q, j)};
                if (c.row >= 0)
                    consider(best1[q], best2[q], c);
            }
        }
    }
    searchExhaustive(queries, _indexedRows, best1, best2);

    const float ratio2 = _options.nndrRatio * _options.nndrRatio;
    const float minDist2 = _options.minDist * _options.minDist;
    std::vector<int> newRows;
    for (int q = 0; q < queries.rows; ++q) {
        // Squared distances: compare with squared thresholds.
        bool accepted = best1[q].row >= 0;
        if (accepted && _options.nndrUsed && best2[q].row >= 0)
            accepted = best1[q].distance <= ratio2 * best2[q].distance;
        if (accepted && _options.minDistUsed)
            accepted = best1[q].distance <= minDist2;
        if (accepted)
            ids[q] = best1[q].row + 1;
        else if (_options.incremental)
            newRows.push_back(q);
    }
    if (!newRows.empty()) {
        if (_words.empty())
            _words.create(0, queries.cols, CV_32F);
        for (int q : newRows) {
            _words.push_back(queries.row(q));
            ids[q] = _words.rows;
        }
        if (_options.nnStrategy != kNNNaive && _words.rows - _indexedRows > kMaxUnindexedWords && !_building.valid()) {
            if (_options.parallelized)
                _building =
                    std::async(std::launch::async, &VWDictionary::buildIndex, _words.clone(), _options.nnStrategy);
            else
                rebuildIndex();
        }
    }
    return ids;
}

bool VWDictionary::load(const std::string& path, std::string& error)
{
    cv::Mat words;
    try {
        cv::FileStorage fs(path, cv::FileStorage::READ);
        if (!fs.isOpened()) {
            error = "cannot read \"" + path + "\"";
            return false;
        }
        fs["words"] >> words;
    } catch (const cv::Exception& e) {
        error = "\"" + path + "\" is not a dictionary file (" + e.err + ")";
        return false;
    }
    if (words.empty() || words.type() != CV_32F) {
        error = "\"" + path + "\" holds no visual words";
        return false;
    }
    _words = normalizedRows(words);
    rebuildIndex();
    return true;
}

void VWDictionary::setWords(const cv::Mat& words)
{
    adoptBuiltIndex(true);
    _words = words.empty() ? cv::Mat() : normalizedRows(words);
    rebuildIndex();
}

bool VWDictionary::save(const std::string& path, std::string& error) const
{
    try {
        cv::FileStorage fs(path, cv::FileStorage::WRITE);
        if (!fs.isOpened()) {
            error = "cannot write \"" + path + "\"";
            return false;
        }
        fs << "words" << _words;
    } catch (const cv::Exception& e) {
        error = "cannot write \"" + path + "\" (" + e.err + ")";
        return false;
    }
    return true;
}

} // namespace zelmar
