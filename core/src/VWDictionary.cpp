/*
 * Maps descriptors to the ids of visual words and, in incremental mode, adds those that match none
 * as new words. A word is a unit-length row of _words and its id is the row number plus 1, so rows
 * must never be reordered. The first _indexedRows rows are searched through a FLANN k-d tree index
 * and the rest exhaustively; quantize() merges both into the two nearest words before it decides.
 * rebuildIndex() moves the boundary between the two parts.
 */
#include "VWDictionary.h"

#include <algorithm>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>

namespace zelmar {

namespace {

// New words searched exhaustively before the index is rebuilt: rebuilding is
// costly, a long exhaustive tail too.
constexpr int kMaxUnindexedWords = 1000;

// Works on a converted copy, so the caller's descriptors stay as they are. A row (3, 4) becomes
// (0.6, 0.8); an all-zero row is left at zero to avoid dividing by zero.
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

VWDictionary::VWDictionary() = default;
VWDictionary::~VWDictionary() = default;
VWDictionary::VWDictionary(VWDictionary&&) noexcept = default;
VWDictionary& VWDictionary::operator=(VWDictionary&&) noexcept = default;

void VWDictionary::setOptions(const Options& options)
{
    // The matching thresholds are read anew by each quantize(), so changing them needs no new
    // index.
    const bool reindex = options.nnStrategy != _options.nnStrategy || options.maxLeafs != _options.maxLeafs;
    _options = options;
    if (reindex) {
        _index.reset();
        _indexedRows = 0;
        rebuildIndex();
    }
}

// The options stay. Ids start again from 1, so ids handed out earlier no longer fit the
// dictionary.
void VWDictionary::clear()
{
    _words = cv::Mat();
    _index.reset();
    _indexedRows = 0;
}

void VWDictionary::rebuildIndex()
{
    _index.reset();
    _indexedRows = 0;
    // Without an index _indexedRows stays 0, which makes quantize() search all words exhaustively.
    if (_options.nnStrategy == kNNNaive || _words.rows < 2)
        return;
    const int trees = _options.nnStrategy == kNNKdTree ? 1 : 4;
    // The index keeps pointing at its features: give it rows that never move.
    _indexedWordsCopy = _words.clone();
    _index = std::make_unique<cv::flann::Index>(_indexedWordsCopy, cv::flann::KDTreeIndexParams(trees),
                                                cvflann::FLANN_DIST_L2);
    // Set after the index is built: if building throws, the count still says that nothing is
    // indexed.
    _indexedRows = _words.rows;
}

// Improves on the candidates already in best1 and best2 instead of starting afresh. firstRow must
// be the first row not searched yet, or a word could fill both places and spoil the ratio test.
void VWDictionary::searchExhaustive(const cv::Mat& queries, int firstRow, std::vector<Candidate>& best1,
                                    std::vector<Candidate>& best2) const
{
    if (firstRow >= _words.rows)
        return;
    cv::Mat dots;
    // Multiplies the queries by the transposed words, so row q, column c holds the dot product of
    // query q and word firstRow + c.
    cv::gemm(queries, _words.rowRange(firstRow, _words.rows), 1.0, cv::noArray(), 0.0, dots, cv::GEMM_2_T);
    for (int q = 0; q < dots.rows; ++q) {
        const float* row = dots.ptr<float>(q);
        for (int c = 0; c < dots.cols; ++c) {
            // Both vectors have unit length: |a-b|^2 = 2 - 2 a.b
            const float d = std::max(0.0f, 2.0f - 2.0f * row[c]);
            // The old best moves down before it is replaced. Distances 0.5, 0.2, 0.3 in turn end
            // with 0.2 as best and 0.3 as second.
            if (d < best1[q].distance) {
                best2[q] = best1[q];
                best1[q] = {d, firstRow + c};
            } else if (d < best2[q].distance) {
                best2[q] = {d, firstRow + c};
            }
        }
    }
}

// Returns one id per descriptor row, in order; -1 marks a descriptor without a matching word when
// the dictionary is not incremental.
std::vector<int> VWDictionary::quantize(const cv::Mat& descriptors)
{
    std::vector<int> ids(static_cast<size_t>(descriptors.rows), -1);
    if (descriptors.empty())
        return ids;
    const cv::Mat queries = normalizedRows(descriptors);
    const float inf = std::numeric_limits<float>::max();
    std::vector<Candidate> best1(ids.size(), {inf, -1}), best2(ids.size(), {inf, -1});

    if (_index && _indexedRows > 0) {
        cv::Mat indices, dists;
        const int k = std::min(2, _indexedRows);
        // The search is approximate: maxLeafs bounds how many leaves it visits. Its L2 distances
        // are squared, like those of searchExhaustive(), so the two can be compared directly.
        _index->knnSearch(queries, indices, dists, k, cv::flann::SearchParams(std::max(1, _options.maxLeafs)));
        for (int q = 0; q < queries.rows; ++q) {
            for (int j = 0; j < k; ++j) {
                const Candidate c{dists.at<float>(q, j), indices.at<int>(q, j)};
                if (c.row < 0)
                    continue;
                if (c.distance < best1[q].distance) {
                    best2[q] = best1[q];
                    best1[q] = c;
                } else if (c.distance < best2[q].distance) {
                    best2[q] = c;
                }
            }
        }
    }
    searchExhaustive(queries, _indexedRows, best1, best2);

    // With nndrRatio 0.8 the factor is 0.64: against a second distance of 0.5, a best of 0.3
    // passes (limit 0.32) and 0.33 does not.
    const float ratio2 = _options.nndrRatio * _options.nndrRatio;
    const float minDist2 = _options.minDist * _options.minDist;
    // New words are added after all decisions, so descriptors of one call are not matched with
    // each other: two identical unmatched rows become two words.
    std::vector<int> newRows;
    for (int q = 0; q < queries.rows; ++q) {
        // Squared distances: compare with squared thresholds.
        bool accepted = best1[q].row >= 0;
        // With a single word known there is no second distance, and the ratio test is skipped.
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
        // Gives the empty matrix its width and type before rows are appended.
        if (_words.empty())
            _words.create(0, queries.cols, CV_32F);
        for (int q : newRows) {
            _words.push_back(queries.row(q));
            // The row count after the push is the new row's number plus 1: with 10 words present,
            // the next gets id 11.
            ids[q] = _words.rows;
        }
        // With 5000 rows indexed, the rebuild comes once there are 6001 words. Ids do not change,
        // since rows keep their places.
        if (_options.nnStrategy != kNNNaive && _words.rows - _indexedRows > kMaxUnindexedWords)
            rebuildIndex();
    }
    return ids;
}

bool VWDictionary::load(const std::string& path, std::string& error)
{
    // Read into a local matrix, so a failed load leaves the current words and index untouched.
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
    // Normalized again because the distance formula relies on unit length, whatever the file
    // holds.
    _words = normalizedRows(words);
    rebuildIndex();
    return true;
}

// Writes the words alone: options are not stored and load() builds the index anew. The file of an
// empty dictionary is refused by load().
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
