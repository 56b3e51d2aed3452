#include "detector/VWDictionary.h"

#include "detector/ChunkIndex.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <opencv2/core.hpp>

namespace zelmar {

namespace {

// New rows of a chunk searched exhaustively before the chunk is indexed
// again: indexing costs, a long exhaustive tail too.
constexpr int kMaxUnindexedWords = 1000;
// Neighbours asked of an index holding words that left: enough that the two
// nearest words still in RAM are among them (a chunk is compacted before half
// of its words have left).
constexpr int kMaxNeighbours = 8;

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

void returnFreedMemory()
{
#ifdef __GLIBC__
    // Indexes are built on other threads, whose heaps keep the pages freed
    // there: hand them back, or the process keeps the size of the largest
    // dictionary it ever held.
    malloc_trim(0);
#endif
}

} // namespace

// TEMPORARY measurement: ZELMAR_DICTIONARY_TRACE=N prints counters every N quantize calls.
struct VWDictionary::Trace {
    int every = 1000;
    long calls = 0, queries = 0, indexSearches = 0, exhaustiveRows = 0, builds = 0, builtRows = 0;
    long removals = 0, removed = 0, additions = 0, added = 0, compactions = 0, copiedRows = 0;
    double indexMs = 0, exhaustiveMs = 0, waitMs = 0, compactMs = 0, appendMs = 0, quantizeMs = 0;
    std::atomic<long> buildUs{0};
    static double now()
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

struct VWDictionary::Chunk {
    Chunk(int capacity, int dimension) : rows(capacity, dimension, CV_32F), ids(static_cast<size_t>(capacity), 0) {}
    int capacity() const { return rows.rows; }
    bool full() const { return used == capacity(); }

    // Allocated once: a row keeps its address while the chunk lives.
    cv::Mat rows;
    // Word id of each row; 0 once the word left.
    std::vector<int> ids;
    int used = 0;
    int live = 0;
    // Rows below this one are in the index; deadIndexed of them left.
    int indexedRows = 0;
    int deadIndexed = 0;
    std::unique_ptr<ChunkIndex> index;
};

// Work done off the image's path: indexes to build, and what the last ones
// replaced, freed on the same thread.
struct VWDictionary::Job {
    struct Build {
        Chunk* chunk;
        int rows;
        std::unique_ptr<ChunkIndex> index;
    };
    std::vector<Build> builds;
    int trees = 4;
    // Chunks replacing those of the slots replaced once their indexes are built.
    std::vector<std::unique_ptr<Chunk>> merged;
    std::vector<int> replaced;
    std::vector<std::unique_ptr<Chunk>> freedChunks;
    std::vector<std::unique_ptr<ChunkIndex>> freedIndexes;
    double buildMs = 0;

    bool empty() const { return builds.empty() && merged.empty() && freedChunks.empty() && freedIndexes.empty(); }
    void run()
    {
        const double t0 = Trace::now();
        for (Build& b : builds) {
            b.index = std::make_unique<ChunkIndex>(b.chunk->rows.ptr<float>(), b.rows, b.chunk->rows.cols, trees);
        }
        buildMs = Trace::now() - t0;
        const bool freed = !freedChunks.empty() || !freedIndexes.empty();
        freedChunks.clear();
        freedIndexes.clear();
        if (freed)
            returnFreedMemory();
    }
};

void VWDictionary::consider(Candidate& best1, Candidate& best2, const Candidate& c)
{
    if (c.distance < best1.distance) {
        best2 = best1;
        best1 = c;
    } else if (c.distance < best2.distance) {
        best2 = c;
    }
}

VWDictionary::VWDictionary()
{
    if (const char* every = std::getenv("ZELMAR_DICTIONARY_TRACE")) {
        _trace = std::make_unique<Trace>();
        _trace->every = std::max(1, std::atoi(every));
    }
}
VWDictionary::~VWDictionary()
{
    if (_building.valid())
        _building.wait();
}
VWDictionary::VWDictionary(VWDictionary&&) noexcept = default;
VWDictionary& VWDictionary::operator=(VWDictionary&& other) noexcept
{
    if (this == &other)
        return *this;
    // A job reads this dictionary's chunks: it ends before they go.
    if (_building.valid())
        _building.wait();
    _building = std::move(other._building);
    _job = std::move(other._job);
    _options = other._options;
    _dimension = other._dimension;
    _chunks = std::move(other._chunks);
    _tail = other._tail;
    _idRows = std::move(other._idRows);
    _nextId = other._nextId;
    _leftovers = std::move(other._leftovers);
    _trace = std::move(other._trace);
    return *this;
}

void VWDictionary::setOptions(const Options& options)
{
    Options accepted = options;
    accepted.rowsPerChunk = std::clamp(accepted.rowsPerChunk, 2, 1 << 20);
    const bool restore = accepted.rowsPerChunk != _options.rowsPerChunk;
    const bool reindex = restore || options.nnStrategy != _options.nnStrategy || options.maxLeafs != _options.maxLeafs;
    if (restore) {
        // Stored again in chunks of the new size, under the same ids.
        adoptBuiltIndex(true);
        std::vector<std::pair<int, int>> byLocation(_idRows.begin(), _idRows.end());
        std::sort(byLocation.begin(), byLocation.end(),
                  [](const auto& a, const auto& b) { return a.second < b.second; });
        const cv::Mat rows = words();
        const int nextId = _nextId;
        const int dimension = _dimension;
        clear();
        _options = accepted;
        _dimension = dimension;
        for (size_t i = 0; i < byLocation.size(); ++i)
            append(rows.ptr<float>(static_cast<int>(i)), byLocation[i].first);
        _nextId = nextId;
    }
    _options = accepted;
    if (reindex)
        rebuildIndex();
}

void VWDictionary::clear()
{
    adoptBuiltIndex(true);
    _chunks.clear();
    _tail = -1;
    _dimension = 0;
    _idRows.clear();
    _nextId = 1;
    _leftovers.reset();
    returnFreedMemory();
}

int VWDictionary::location(int slot, int row) const
{
    return slot * _options.rowsPerChunk + row;
}

int VWDictionary::idAt(int location) const
{
    const Chunk& c = *_chunks[static_cast<size_t>(location / _options.rowsPerChunk)];
    return c.ids[static_cast<size_t>(location % _options.rowsPerChunk)];
}

void VWDictionary::append(const float* row, int id)
{
    if (_tail < 0 || _chunks[static_cast<size_t>(_tail)]->full()) {
        const auto freeSlot = std::find(_chunks.begin(), _chunks.end(), nullptr);
        _tail = static_cast<int>(freeSlot - _chunks.begin());
        auto chunk = std::make_unique<Chunk>(_options.rowsPerChunk, _dimension);
        if (freeSlot == _chunks.end())
            _chunks.push_back(std::move(chunk));
        else
            *freeSlot = std::move(chunk);
    }
    Chunk& c = *_chunks[static_cast<size_t>(_tail)];
    std::memcpy(c.rows.ptr<float>(c.used), row, sizeof(float) * static_cast<size_t>(_dimension));
    c.ids[static_cast<size_t>(c.used)] = id;
    _idRows[id] = location(_tail, c.used);
    ++c.used;
    ++c.live;
    _nextId = std::max(_nextId, id + 1);
}

void VWDictionary::startJob(std::unique_ptr<Job> job)
{
    job->trees = _options.nnStrategy == kNNKdTree ? 1 : 4;
    if (_leftovers) {
        job->freedChunks = std::move(leftovers().freedChunks);
        job->freedIndexes = std::move(leftovers().freedIndexes);
        _leftovers.reset();
    }
    if (job->empty())
        return;
    _job = std::move(job);
    if (_options.parallelized) {
        // The job reads rows below those it indexes; quantize only writes rows after them.
        Job* running = _job.get();
        _building = std::async(std::launch::async, [running] { running->run(); });
    } else {
        _job->run();
        std::unique_ptr<Job> done = std::move(_job);
        applyJob(*done);
    }
}

void VWDictionary::scheduleIndexing()
{
    if (_building.valid())
        return;
    auto job = std::make_unique<Job>();
    if (_options.nnStrategy != kNNNaive) {
        for (const auto& c : _chunks) {
            if (!c || c->used < 2 || c->used == c->indexedRows)
                continue;
            if (c->full() || c->used - c->indexedRows > kMaxUnindexedWords) {
                job->builds.push_back({c.get(), c->used, nullptr});
                break;
            }
        }
    }
    startJob(std::move(job));
}

bool VWDictionary::adoptBuiltIndex(bool wait)
{
    if (!_building.valid())
        return false;
    if (!wait && _building.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    _building.get();
    std::unique_ptr<Job> done = std::move(_job);
    applyJob(*done);
    return true;
}

VWDictionary::Job& VWDictionary::leftovers()
{
    if (!_leftovers)
        _leftovers = std::make_unique<Job>();
    return *_leftovers;
}

void VWDictionary::applyJob(Job& job)
{
    if (_trace) {
        _trace->buildUs += static_cast<long>(job.buildMs * 1000);
        _trace->builds += static_cast<long>(job.builds.size());
        for (const Job::Build& b : job.builds)
            _trace->builtRows += b.rows;
    }
    for (Job::Build& b : job.builds) {
        Chunk& c = *b.chunk;
        if (c.index)
            leftovers().freedIndexes.push_back(std::move(c.index));
        c.index = std::move(b.index);
        c.indexedRows = b.rows;
        c.deadIndexed = static_cast<int>(std::count(c.ids.begin(), c.ids.begin() + b.rows, 0));
    }
    for (const int slot : job.replaced)
        leftovers().freedChunks.push_back(std::move(_chunks[static_cast<size_t>(slot)]));
    for (auto& chunk : job.merged) {
        const auto freeSlot = std::find(_chunks.begin(), _chunks.end(), nullptr);
        const int slot = static_cast<int>(freeSlot - _chunks.begin());
        for (int r = 0; r < chunk->used; ++r)
            if (const int id = chunk->ids[static_cast<size_t>(r)])
                _idRows[id] = location(slot, r);
        if (freeSlot == _chunks.end())
            _chunks.push_back(std::move(chunk));
        else
            *freeSlot = std::move(chunk);
    }
}

void VWDictionary::rebuildIndex()
{
    adoptBuiltIndex(true);
    auto job = std::make_unique<Job>();
    for (const auto& c : _chunks) {
        if (!c)
            continue;
        if (c->index)
            leftovers().freedIndexes.push_back(std::move(c->index));
        c->indexedRows = 0;
        c->deadIndexed = 0;
        if (_options.nnStrategy != kNNNaive && c->used >= 2)
            job->builds.push_back({c.get(), c->used, nullptr});
    }
    // In line: the answers that follow come from the new indexes.
    const bool parallelized = std::exchange(_options.parallelized, false);
    startJob(std::move(job));
    _options.parallelized = parallelized;
}

void VWDictionary::searchIndexes(const cv::Mat& queries, int first, int last, std::vector<Candidate>& best1,
                                 std::vector<Candidate>& best2) const
{
    const int checks = std::max(1, _options.maxLeafs);
    const int count = last - first;
    std::vector<int> indices;
    std::vector<float> dists;
    for (size_t slot = 0; slot < _chunks.size(); ++slot) {
        const Chunk* c = _chunks[slot].get();
        if (!c || !c->index || c->indexedRows == 0)
            continue;
        // Words that left are skipped: ask for more neighbours when some did.
        const int k = std::min(c->indexedRows, std::min(kMaxNeighbours, 2 + c->deadIndexed));
        indices.assign(static_cast<size_t>(count) * static_cast<size_t>(k), -1);
        dists.assign(indices.size(), 0.0f);
        c->index->search(queries.ptr<float>(first), count, k, checks, indices.data(), dists.data());
        for (int q = 0; q < count; ++q) {
            for (int j = 0; j < k; ++j) {
                const size_t at = static_cast<size_t>(q) * static_cast<size_t>(k) + static_cast<size_t>(j);
                const int row = indices[at];
                if (row < 0 || row >= c->indexedRows || c->ids[static_cast<size_t>(row)] == 0)
                    continue;
                const size_t query = static_cast<size_t>(first + q);
                consider(best1[query], best2[query], {dists[at], location(static_cast<int>(slot), row)});
            }
        }
    }
}

void VWDictionary::searchExhaustive(const cv::Mat& queries, std::vector<Candidate>& best1,
                                    std::vector<Candidate>& best2) const
{
    // By blocks of rows: a block holding words that left has all its
    // distances looked at, which must stay small.
    constexpr int kBlockRows = 2048;
    for (size_t slot = 0; slot < _chunks.size(); ++slot) {
        const Chunk* c = _chunks[slot].get();
        if (!c)
            continue;
        for (int first = c->indexedRows; first < c->used; first += kBlockRows) {
            const int last = std::min(c->used, first + kBlockRows);
            const cv::Mat words = c->rows.rowRange(first, last);
            const bool dead = std::count(c->ids.begin() + first, c->ids.begin() + last, 0) > 0;
            const int k = dead ? 0 : std::min(2, words.rows);
            cv::Mat dists, indices;
            if (k > 0)
                cv::batchDistance(queries, words, dists, CV_32F, indices, cv::NORM_L2SQR, k);
            else
                cv::batchDistance(queries, words, dists, CV_32F, cv::noArray(), cv::NORM_L2SQR);
            const int columns = k > 0 ? k : words.rows;
            for (int q = 0; q < queries.rows; ++q) {
                for (int j = 0; j < columns; ++j) {
                    const int offset = k > 0 ? indices.at<int>(q, j) : j;
                    if (offset < 0 || c->ids[static_cast<size_t>(first + offset)] == 0)
                        continue;
                    consider(best1[q], best2[q], {dists.at<float>(q, j), location(static_cast<int>(slot), first + offset)});
                }
            }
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
    // What the new indexes replaced is freed at once, the next index started.
    if (adoptBuiltIndex(false))
        scheduleIndexing();
    const cv::Mat queries = normalizedRows(descriptors);
    if (_dimension > 0 && queries.cols != _dimension)
        return ids;
    const float inf = std::numeric_limits<float>::max();
    std::vector<Candidate> best1(ids.size(), {inf, -1}), best2(ids.size(), {inf, -1});

    // Searching the indexes only reads them: chunks of queries run in parallel.
    const int threads =
        _options.parallelized
            ? std::clamp(queries.rows / 50, 1, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
            : 1;
    const bool indexed = std::any_of(_chunks.begin(), _chunks.end(), [](const auto& c) { return c && c->index; });
    const double t0 = Trace::now();
    const int rowsPerThread = indexed ? (queries.rows + threads - 1) / threads : queries.rows;
    std::vector<std::future<void>> searches;
    for (int first = rowsPerThread; indexed && first < queries.rows; first += rowsPerThread)
        searches.push_back(std::async(std::launch::async, &VWDictionary::searchIndexes, this, std::cref(queries),
                                      first, std::min(queries.rows, first + rowsPerThread), std::ref(best1),
                                      std::ref(best2)));
    if (indexed)
        searchIndexes(queries, 0, std::min(queries.rows, rowsPerThread), best1, best2);
    for (auto& s : searches)
        s.get();
    const double t1 = Trace::now();
    searchExhaustive(queries, best1, best2);
    if (_trace) {
        _trace->indexMs += t1 - t0;
        _trace->exhaustiveMs += Trace::now() - t1;
        _trace->queries += queries.rows;
        for (const auto& c : _chunks) {
            if (!c)
                continue;
            if (c->index && c->indexedRows > 0)
                _trace->indexSearches += queries.rows;
            _trace->exhaustiveRows += static_cast<long>(queries.rows) * (c->used - c->indexedRows);
        }
    }
    if (nearest) {
        for (int q = 0; q < queries.rows; ++q) {
            Nearest& n = (*nearest)[static_cast<size_t>(q)];
            if (best1[q].location >= 0)
                n = {idAt(best1[q].location), best1[q].distance, 0, 0.0f};
            if (best2[q].location >= 0) {
                n.word2 = idAt(best2[q].location);
                n.distance2 = best2[q].distance;
            }
        }
    }

    const float ratio2 = _options.nndrRatio * _options.nndrRatio;
    const float minDist2 = _options.minDist * _options.minDist;
    std::vector<int> newRows;
    for (int q = 0; q < queries.rows; ++q) {
        // Squared distances: compare with squared thresholds.
        bool accepted = best1[q].location >= 0;
        // The ratio test needs a second neighbour: while a growing dictionary
        // has one word, that word would otherwise swallow every descriptor.
        if (accepted && _options.nndrUsed && best2[q].location < 0 && _options.incremental && !_options.minDistUsed)
            accepted = false;
        if (accepted && _options.nndrUsed && best2[q].location >= 0)
            accepted = best1[q].distance <= ratio2 * best2[q].distance;
        if (accepted && _options.minDistUsed)
            accepted = best1[q].distance <= minDist2;
        if (accepted)
            ids[q] = idAt(best1[q].location);
        else if (_options.incremental)
            newRows.push_back(q);
    }
    if (!newRows.empty()) {
        _dimension = queries.cols;
        for (int q : newRows) {
            ids[q] = _nextId;
            append(queries.ptr<float>(q), _nextId);
        }
        scheduleIndexing();
    }
    if (_trace) {
        _trace->quantizeMs += Trace::now() - t0;
        if (++_trace->calls % _trace->every == 0)
            printTrace();
    }
    return ids;
}

void VWDictionary::printTrace()
{
    Trace& t = *_trace;
    int chunks = 0, indexed = 0;
    long used = 0, live = 0, deadIndexed = 0, unindexed = 0, maxUnindexed = 0;
    std::string sizes;
    for (size_t slot = 0; slot < _chunks.size(); ++slot) {
        const Chunk* c = _chunks[slot].get();
        if (!c)
            continue;
        ++chunks;
        indexed += c->index ? 1 : 0;
        used += c->used;
        live += c->live;
        deadIndexed += c->deadIndexed;
        unindexed += c->used - c->indexedRows;
        maxUnindexed = std::max<long>(maxUnindexed, c->used - c->indexedRows);
        sizes += " " + std::to_string(c->live) + "/" + std::to_string(c->used) + "/" + std::to_string(c->capacity()) +
                 (static_cast<int>(slot) == _tail ? "T" : "");
    }
    const double q = std::max(1L, t.queries);
    std::fprintf(stderr,
                 "dict %ld: words %d chunks %d indexed %d used %ld live %ld deadIdx %ld unidx %ld (max %ld) | per query: "
                 "idx %.2f exh rows %.0f | ms/call: quant %.2f idx %.2f exh %.2f wait %.2f compact %.2f append %.2f | "
                 "builds %ld rows %ld build ms %.0f | removals %ld (%ld words) additions %ld (%ld) compactions %ld copied %ld |%s\n",
                 t.calls, size(), chunks, indexed, used, live, deadIndexed, unindexed, maxUnindexed, t.indexSearches / q,
                 t.exhaustiveRows / q, t.quantizeMs / t.every, t.indexMs / t.every, t.exhaustiveMs / t.every,
                 t.waitMs / t.every, t.compactMs / t.every, t.appendMs / t.every, t.builds, t.builtRows,
                 t.buildUs.load() / 1000.0, t.removals, t.removed, t.additions, t.added, t.compactions, t.copiedRows,
                 sizes.c_str());
    const long calls = t.calls;
    const int every = t.every;
    _trace = std::make_unique<Trace>();
    _trace->calls = calls;
    _trace->every = every;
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
    setWords(words);
    return true;
}

void VWDictionary::setWords(const cv::Mat& words)
{
    clear();
    if (!words.empty()) {
        const cv::Mat rows = normalizedRows(words);
        _dimension = rows.cols;
        for (int r = 0; r < rows.rows; ++r)
            append(rows.ptr<float>(r), r + 1);
    }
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
        fs << "words" << words();
    } catch (const cv::Exception& e) {
        error = "cannot write \"" + path + "\" (" + e.err + ")";
        return false;
    }
    return true;
}

cv::Mat VWDictionary::words() const
{
    cv::Mat rows(0, _dimension, CV_32F);
    if (_dimension == 0)
        return cv::Mat();
    rows.reserve(static_cast<size_t>(size()));
    for (const auto& c : _chunks) {
        if (!c)
            continue;
        for (int r = 0; r < c->used; ++r)
            if (c->ids[static_cast<size_t>(r)])
                rows.push_back(c->rows.row(r));
    }
    return rows;
}

void VWDictionary::reserveIds(int lastId)
{
    _nextId = std::max(_nextId, lastId + 1);
}

cv::Mat VWDictionary::wordsFrom(int firstId) const
{
    cv::Mat rows(0, _dimension, CV_32F);
    for (int id = std::max(1, firstId); id < _nextId; ++id) {
        const auto it = _idRows.find(id);
        if (it == _idRows.end())
            break;
        const Chunk& c = *_chunks[static_cast<size_t>(it->second / _options.rowsPerChunk)];
        rows.push_back(c.rows.row(it->second % _options.rowsPerChunk));
    }
    return rows;
}

int VWDictionary::removeWords(const std::vector<int>& ids)
{
    // A job may be copying rows of the chunks these words are in.
    const double t0 = Trace::now();
    adoptBuiltIndex(true);
    if (_trace) {
        _trace->waitMs += Trace::now() - t0;
        ++_trace->removals;
    }
    int count = 0;
    for (const int id : ids) {
        const auto it = _idRows.find(id);
        if (it == _idRows.end())
            continue;
        Chunk& c = *_chunks[static_cast<size_t>(it->second / _options.rowsPerChunk)];
        const int row = it->second % _options.rowsPerChunk;
        c.ids[static_cast<size_t>(row)] = 0;
        --c.live;
        if (row < c.indexedRows)
            ++c.deadIndexed;
        _idRows.erase(it);
        ++count;
    }
    if (_trace)
        _trace->removed += count;
    const double t1 = Trace::now();
    if (count > 0)
        compactChunks();
    if (_trace)
        _trace->compactMs += Trace::now() - t1;
    return count;
}

void VWDictionary::compactChunks()
{
    // Chunks that are not filled any more and hold at most half their rows.
    std::vector<int> sparse;
    int rows = 0;
    for (size_t slot = 0; slot < _chunks.size(); ++slot) {
        Chunk* c = _chunks[slot].get();
        if (!c || static_cast<int>(slot) == _tail)
            continue;
        if (c->live == 0)
            leftovers().freedChunks.push_back(std::move(_chunks[slot]));
        else if (c->live * 2 <= c->capacity()) {
            sparse.push_back(static_cast<int>(slot));
            rows += c->live;
        }
    }
    auto job = std::make_unique<Job>();
    if (!sparse.empty()) {
        const size_t bytes = sizeof(float) * static_cast<size_t>(_dimension);
        for (const int slot : sparse) {
            const Chunk& from = *_chunks[static_cast<size_t>(slot)];
            for (int r = 0; r < from.used; ++r) {
                const int id = from.ids[static_cast<size_t>(r)];
                if (!id)
                    continue;
                if (job->merged.empty() || job->merged.back()->full()) {
                    const int capacity = std::min(_options.rowsPerChunk, rows);
                    job->merged.push_back(std::make_unique<Chunk>(capacity, _dimension));
                    rows -= capacity;
                }
                Chunk& to = *job->merged.back();
                std::memcpy(to.rows.ptr<float>(to.used), from.rows.ptr<float>(r), bytes);
                to.ids[static_cast<size_t>(to.used++)] = id;
                ++to.live;
            }
        }
        job->replaced = sparse;
        if (_trace) {
            ++_trace->compactions;
            for (const auto& m : job->merged)
                _trace->copiedRows += m->used;
        }
        if (_options.nnStrategy != kNNNaive)
            for (auto& chunk : job->merged)
                if (chunk->used >= 2)
                    job->builds.push_back({chunk.get(), chunk->used, nullptr});
    }
    // The old chunks answer, words gone skipped, until the new ones are indexed.
    startJob(std::move(job));
}

int VWDictionary::addWords(const std::vector<int>& ids, const cv::Mat& rows)
{
    if (rows.rows != static_cast<int>(ids.size()) || rows.empty() || (_dimension > 0 && rows.cols != _dimension))
        return 0;
    const double t0 = Trace::now();
    const cv::Mat normalized = normalizedRows(rows);
    _dimension = normalized.cols;
    int count = 0;
    for (int r = 0; r < normalized.rows; ++r) {
        const int id = ids[static_cast<size_t>(r)];
        if (id <= 0 || _idRows.count(id))
            continue;
        append(normalized.ptr<float>(r), id);
        ++count;
    }
    if (count > 0)
        scheduleIndexing();
    if (_trace) {
        _trace->appendMs += Trace::now() - t0;
        ++_trace->additions;
        _trace->added += count;
    }
    return count;
}

} // namespace zelmar
