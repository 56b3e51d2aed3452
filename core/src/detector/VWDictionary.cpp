#include "detector/VWDictionary.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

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
    _rowIds.clear();
    _idRows.clear();
    _nextId = 1;
    _index.reset();
    _indexedRows = 0;
}

std::unique_ptr<VWDictionary::Index> VWDictionary::buildIndex(cv::Mat words, std::vector<int> ids, int strategy)
{
    auto built = std::make_unique<Index>();
    built->words = words;
    built->ids = std::move(ids);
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
    if (std::exchange(_returnFreedMemory, false))
        returnFreedMemory();
}

void VWDictionary::rebuildIndex()
{
    adoptBuiltIndex(true);
    _index.reset();
    _indexedRows = 0;
    if (_options.nnStrategy == kNNNaive || _words.rows < 2)
        return;
    _index = buildIndex(_words.clone(), _rowIds, _options.nnStrategy);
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

std::vector<int> VWDictionary::quantize(const cv::Mat& descriptors, std::vector<Nearest>* nearest)
{
    std::vector<int> ids(static_cast<size_t>(descriptors.rows), -1);
    if (nearest)
        nearest->assign(ids.size(), Nearest());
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
                const Candidate c{dists.at<float>(q, j), rowOfIndexRow(indices.at<int>(q, j))};
                if (c.row >= 0)
                    consider(best1[q], best2[q], c);
            }
        }
    }
    searchExhaustive(queries, _indexedRows, best1, best2);
    if (nearest) {
        for (int q = 0; q < queries.rows; ++q) {
            Nearest& n = (*nearest)[static_cast<size_t>(q)];
            if (best1[q].row >= 0)
                n = {_rowIds[static_cast<size_t>(best1[q].row)], best1[q].distance, 0, 0.0f};
            if (best2[q].row >= 0) {
                n.word2 = _rowIds[static_cast<size_t>(best2[q].row)];
                n.distance2 = best2[q].distance;
            }
        }
    }

    const float ratio2 = _options.nndrRatio * _options.nndrRatio;
    const float minDist2 = _options.minDist * _options.minDist;
    std::vector<int> newRows;
    for (int q = 0; q < queries.rows; ++q) {
        // Squared distances: compare with squared thresholds.
        bool accepted = best1[q].row >= 0;
        // The ratio test needs a second neighbour: while a growing dictionary
        // has one word, that word would otherwise swallow every descriptor.
        if (accepted && _options.nndrUsed && best2[q].row < 0 && _options.incremental && !_options.minDistUsed)
            accepted = false;
        if (accepted && _options.nndrUsed && best2[q].row >= 0)
            accepted = best1[q].distance <= ratio2 * best2[q].distance;
        if (accepted && _options.minDistUsed)
            accepted = best1[q].distance <= minDist2;
        if (accepted)
            ids[q] = _rowIds[static_cast<size_t>(best1[q].row)];
        else if (_options.incremental)
            newRows.push_back(q);
    }
    if (!newRows.empty()) {
        if (_words.empty())
            _words.create(0, queries.cols, CV_32F);
        for (int q : newRows) {
            _words.push_back(queries.row(q));
            _idRows[_nextId] = _words.rows - 1;
            _rowIds.push_back(_nextId);
            ids[q] = _nextId++;
        }
        indexWhenManyUnindexed();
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
    clear();
    _words = normalizedRows(words);
    numberRows();
    rebuildIndex();
    return true;
}

void VWDictionary::setWords(const cv::Mat& words)
{
    clear();
    _words = words.empty() ? cv::Mat() : normalizedRows(words);
    numberRows();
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

void VWDictionary::numberRows()
{
    _rowIds.resize(static_cast<size_t>(_words.rows));
    for (int r = 0; r < _words.rows; ++r)
        _rowIds[static_cast<size_t>(r)] = r + 1;
    mapIdsToRows();
    _nextId = _words.rows + 1;
}

void VWDictionary::mapIdsToRows()
{
    _idRows.clear();
    for (size_t r = 0; r < _rowIds.size(); ++r)
        _idRows[_rowIds[r]] = static_cast<int>(r);
}

void VWDictionary::reserveIds(int lastId)
{
    _nextId = std::max(_nextId, lastId + 1);
}

int VWDictionary::rowOfIndexRow(int indexRow) const
{
    if (indexRow < 0 || indexRow >= static_cast<int>(_index->ids.size()))
        return -1;
    const auto it = _idRows.find(_index->ids[static_cast<size_t>(indexRow)]);
    return it == _idRows.end() ? -1 : it->second;
}

void VWDictionary::indexWhenManyUnindexed()
{
    if (_options.nnStrategy != kNNNaive && _words.rows - _indexedRows > kMaxUnindexedWords && !_building.valid())
        startIndexing();
}

void VWDictionary::startIndexing()
{
    if (_options.parallelized)
        _building =
            std::async(std::launch::async, &VWDictionary::buildIndex, _words.clone(), _rowIds, _options.nnStrategy);
    else
        rebuildIndex();
}

cv::Mat VWDictionary::wordsFrom(int firstId) const
{
    cv::Mat rows(0, _words.cols, CV_32F);
    for (int id = std::max(1, firstId); id < _nextId; ++id) {
        const auto it = _idRows.find(id);
        if (it == _idRows.end())
            break;
        rows.push_back(_words.row(it->second));
    }
    return rows;
}

int VWDictionary::removeWords(const std::vector<int>& ids)
{
    // The index being built holds the rows as they were: it must be adopted
    // before the rows move.
    adoptBuiltIndex(true);
    std::vector<char> leaving(static_cast<size_t>(_words.rows), 0);
    int count = 0;
    for (const int id : ids) {
        const auto it = _idRows.find(id);
        if (it == _idRows.end() || leaving[static_cast<size_t>(it->second)])
            continue;
        leaving[static_cast<size_t>(it->second)] = 1;
        ++count;
    }
    if (count == 0)
        return 0;
    // The rows keep their order: the live rows of the index stay the first ones.
    cv::Mat kept(_words.rows - count, _words.cols, CV_32F);
    std::vector<int> keptIds;
    keptIds.reserve(static_cast<size_t>(kept.rows));
    int indexedKept = 0;
    for (int r = 0; r < _words.rows; ++r) {
        if (leaving[static_cast<size_t>(r)])
            continue;
        _words.row(r).copyTo(kept.row(static_cast<int>(keptIds.size())));
        keptIds.push_back(_rowIds[static_cast<size_t>(r)]);
        if (r < _indexedRows)
            ++indexedKept;
    }
    _words = kept;
    _rowIds.swap(keptIds);
    mapIdsToRows();
    _indexedRows = indexedKept;
    _returnFreedMemory = true;
    // The old index answers (the words gone skipped) until the new one is ready.
    if (_options.nnStrategy != kNNNaive && _words.rows >= 2)
        startIndexing();
    else if (_words.rows < 2)
        rebuildIndex();
    return count;
}

int VWDictionary::addWords(const std::vector<int>& ids, const cv::Mat& rows)
{
    if (rows.rows != static_cast<int>(ids.size()) || rows.empty() || (!_words.empty() && rows.cols != _words.cols))
        return 0;
    const cv::Mat normalized = normalizedRows(rows);
    if (_words.empty())
        _words.create(0, normalized.cols, CV_32F);
    int count = 0;
    for (int r = 0; r < normalized.rows; ++r) {
        const int id = ids[static_cast<size_t>(r)];
        if (id <= 0 || _idRows.count(id))
            continue;
        _words.push_back(normalized.row(r));
        _idRows[id] = _words.rows - 1;
        _rowIds.push_back(id);
        _nextId = std::max(_nextId, id + 1);
        ++count;
    }
    if (count > 0)
        indexWhenManyUnindexed();
    return count;
}

void VWDictionary::returnFreedMemory()
{
#ifdef __GLIBC__
    // The words and indexes gone were freed on several threads' heaps,
    // which keep freed pages: hand them back, or the process keeps the
    // size of the largest dictionary it ever held.
    malloc_trim(0);
#endif
}

} // namespace zelmar
