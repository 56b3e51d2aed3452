#include "detector/VWDictionary.h"

#include "detector/ChunkIndex.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <opencv2/core.hpp>

namespace zelmar {

namespace {

// New rows of a chunk searched exhaustively before they are indexed: one
// search through an index costs about what a few thousand rows searched
// exhaustively do, and each index built costs too.
int maxUnindexedRows(int rowsPerChunk)
{
    return std::clamp(rowsPerChunk / 64, 1, 4096);
}
// The newest rows of a chunk are indexed apart, in a small index built again
// in a moment, up to this many; then the chunk's main index is built again
// over all its rows. The chunk's rows are indexed a few times over while it
// fills, not once per thousand new words.
int maxSideRows(int rowsPerChunk)
{
    return std::max(1, rowsPerChunk / 8);
}
// Neighbours asked of an index holding words that left: enough that the two
// nearest words still in RAM are among them (a chunk is compacted before half
// of its words have left).
constexpr int kMaxNeighbours = 8;
// Queries a search thread takes at least: fewer cost more in waking the
// threads than they save.
constexpr int kQueriesPerThread = 24;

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

// Chunks, indexes and their copies are megabytes each, built on one thread
// and freed on another. Past the first such block freed, the allocator's
// moving threshold puts blocks of up to 32 MB in the heaps of the threads
// that asked for them, where the holes they leave stay resident: the
// process grew by a third over a long run at a flat word count. A fixed
// threshold maps every large block apart and unmaps it when freed.
void mapLargeBlocksApart()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
#endif
}

} // namespace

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
    // Rows first..end-1 in an index, dead of them left.
    struct Indexed {
        std::unique_ptr<ChunkIndex> index;
        int first = 0;
        int end = 0;
        int dead = 0;
    };
    // The main index covers the rows from 0, the side one the newest rows
    // after it; rows past both are searched exhaustively.
    Indexed main;
    Indexed side;
    int searchedFrom() const { return side.index ? std::max(side.end, main.end) : main.end; }
};

// Work done off the image's path: indexes to build, and what the last ones
// replaced, freed on the same thread.
struct VWDictionary::Job {
    struct Build {
        Chunk* chunk;
        // Rows first..end-1; from 0 for the main index, else the side one.
        int first;
        int end;
        std::unique_ptr<ChunkIndex> index;
    };
    std::vector<Build> builds;
    int trees = 4;
    // Chunks replacing those of the slots replaced once their indexes are built.
    std::vector<std::unique_ptr<Chunk>> merged;
    std::vector<int> replaced;
    std::vector<std::unique_ptr<Chunk>> freedChunks;
    std::vector<std::unique_ptr<ChunkIndex>> freedIndexes;

    bool empty() const { return builds.empty() && merged.empty() && freedChunks.empty() && freedIndexes.empty(); }
    void run()
    {
        for (Build& b : builds) {
            b.index = std::make_unique<ChunkIndex>(b.chunk->rows.ptr<float>(b.first), b.end - b.first,
                                                   b.chunk->rows.cols, trees);
        }
        const bool freed = !freedChunks.empty() || !freedIndexes.empty();
        freedChunks.clear();
        freedIndexes.clear();
        if (freed)
            returnFreedMemory();
    }
};

// Threads kept for the searches of every image: a thread started per image
// cost its start, a heap of the allocator's, and the per-thread data
// OpenCV's functions keep for each thread that called them, never freed
// (about 1 KB per thread, i.e. per image, for as long as the process runs).
// Not OpenCV's pool (TBB here): the thread sanitizer the threaded suites run
// under does not see its synchronisation and reports each result written on
// its threads as a race, as it does for the feature extraction's loops.
struct VWDictionary::SearchThreads {
    ~SearchThreads()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : threads)
            t.join();
    }
    // Runs task(i) for every i in [0, count): 0 on the calling thread, the
    // others on the kept threads; returns when all have ended, throwing
    // what one of them threw.
    void run(int count, const std::function<void(int)>& task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            while (static_cast<int>(threads.size()) < count - 1)
                threads.emplace_back([this] { work(); });
            current = &task;
            next = 1;
            end = count;
            pending = count - 1;
            failure = nullptr;
        }
        wake.notify_all();
        std::exception_ptr own;
        try {
            task(0);
        } catch (...) {
            own = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return pending == 0; });
        current = nullptr;
        if (!own)
            own = failure;
        lock.unlock();
        if (own)
            std::rethrow_exception(own);
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            wake.wait(lock, [this] { return stopping || (current && next < end); });
            if (stopping)
                return;
            const int index = next++;
            const std::function<void(int)>& task = *current;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                task(index);
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            if (thrown && !failure)
                failure = thrown;
            if (--pending == 0)
                done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> threads;
    // The tasks of the current run: indices next..end-1 not taken yet,
    // pending not ended.
    const std::function<void(int)>* current = nullptr;
    int next = 0;
    int end = 0;
    int pending = 0;
    std::exception_ptr failure;
    bool stopping = false;
};

void VWDictionary::consider(Candidate& best1, Candidate& best2, const Candidate& c)
{
    // The side index may cover rows of the main one for a while.
    if (c.location == best1.location || c.location == best2.location)
        return;
    if (c.distance < best1.distance) {
        best2 = best1;
        best1 = c;
    } else if (c.distance < best2.distance) {
        best2 = c;
    }
}

VWDictionary::VWDictionary()
{
    mapLargeBlocksApart();
}
VWDictionary::~VWDictionary()
{
    for (auto& running : _running)
        if (running.valid())
            running.wait();
}
VWDictionary::VWDictionary(VWDictionary&&) noexcept = default;
VWDictionary& VWDictionary::operator=(VWDictionary&& other) noexcept
{
    if (this == &other)
        return *this;
    // A job reads this dictionary's chunks: it ends before they go.
    for (size_t lane = 0; lane < _running.size(); ++lane) {
        if (_running[lane].valid())
            _running[lane].wait();
        _running[lane] = std::move(other._running[lane]);
        _jobs[lane] = std::move(other._jobs[lane]);
        _dueAt[lane] = other._dueAt[lane];
    }
    _searches = other._searches;
    _searchThreads = std::move(other._searchThreads);
    _sideChunk = other._sideChunk;
    _options = other._options;
    _dimension = other._dimension;
    _chunks = std::move(other._chunks);
    _tail = other._tail;
    _idRows = std::move(other._idRows);
    _nextId = other._nextId;
    _leftovers = std::move(other._leftovers);
    _removedWhileBuilding = std::move(other._removedWhileBuilding);
    _compactionWanted = other._compactionWanted;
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
        std::vector<std::pair<int, int>> byId(_idRows.begin(), _idRows.end());
        std::sort(byId.begin(), byId.end());
        const cv::Mat rows = words();
        const int nextId = _nextId;
        const int dimension = _dimension;
        clear();
        _options = accepted;
        _dimension = dimension;
        for (size_t i = 0; i < byId.size(); ++i)
            append(rows.ptr<float>(static_cast<int>(i)), byId[i].first);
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
    _removedWhileBuilding.clear();
    _compactionWanted = false;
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

void VWDictionary::startJob(std::unique_ptr<Job> job, Lane lane, bool now)
{
    job->trees = _options.nnStrategy == kNNKdTree ? 1 : 4;
    if (_leftovers && lane == kMainLane) {
        // A chunk copied away while the side lane indexes its rows waits for it.
        std::vector<std::unique_ptr<Chunk>> kept;
        for (auto& chunk : leftovers().freedChunks)
            (chunk.get() == _sideChunk ? kept : job->freedChunks).push_back(std::move(chunk));
        job->freedIndexes = std::move(leftovers().freedIndexes);
        _leftovers.reset();
        if (!kept.empty())
            leftovers().freedChunks = std::move(kept);
    }
    if (job->empty())
        return;
    if (now) {
        job->run();
        applyJob(*job, lane);
        return;
    }
    if (lane == kSideLane)
        _sideChunk = job->builds.front().chunk;
    // Taken in after a number of searches fixed by its size, whether it ran
    // here or on its own thread, however fast the machine: the same images
    // get the same words run after run.
    _dueAt[lane] = _searches + adoptionDelay(*job);
    _jobs[lane] = std::move(job);
    Job* pending = _jobs[lane].get();
    if (_options.parallelized)
        // The job reads rows below those it indexes; quantize only writes rows after them.
        _running[lane] = std::async(std::launch::async, [pending] { pending->run(); });
    else
        pending->run();
}

long VWDictionary::adoptionDelay(const Job& job)
{
    // About what a build takes, in images of a core that keeps up: a
    // search rarely waits for it, and the rows searched exhaustively
    // meanwhile stay few.
    long rows = 0;
    for (const Job::Build& b : job.builds)
        rows += b.end - b.first;
    return 2 + rows / kRowsIndexedPerSearch;
}

bool VWDictionary::wornOut(const Chunk& tail)
{
    return tail.used >= tail.capacity() / 8 && tail.live * 2 <= tail.used;
}

bool VWDictionary::busy(Lane lane) const
{
    return _jobs[lane] != nullptr;
}

bool VWDictionary::beingReplaced(const Chunk* chunk) const
{
    // Freed once the copy is taken in, maybe while the side lane still reads it.
    const Job* job = _jobs[kMainLane].get();
    return job && std::any_of(job->replaced.begin(), job->replaced.end(),
                              [&](int slot) { return _chunks[static_cast<size_t>(slot)].get() == chunk; });
}

void VWDictionary::scheduleIndexing()
{
    // Words gone from the chunk being filled are copied away before its
    // index is built again over them.
    const bool tailWornOut = _tail >= 0 && wornOut(*_chunks[static_cast<size_t>(_tail)]);
    if (!busy(kMainLane) && (std::exchange(_compactionWanted, false) || tailWornOut))
        compactChunks();
    const int unindexed = maxUnindexedRows(_options.rowsPerChunk);
    if (!busy(kMainLane)) {
        auto job = std::make_unique<Job>();
        for (const auto& c : _chunks) {
            if (_options.nnStrategy == kNNNaive || !c || c->used < 2 || c->used == c->main.end)
                continue;
            // A full chunk is indexed as one, once; a chunk being filled
            // again when its side index has grown large.
            if (c->full() || (c->main.end < 2 && c->used - c->main.end > unindexed) ||
                c->used - c->main.end > maxSideRows(_options.rowsPerChunk)) {
                job->builds.push_back({c.get(), 0, c->used, nullptr});
                break;
            }
        }
        startJob(std::move(job), kMainLane);
    }
    // The newest rows meanwhile, however long the main lane is busy: the
    // rows searched exhaustively stay few. A chunk with no index yet (a new
    // one while the main lane indexes the one filled before) gets its first
    // one there.
    if (!busy(kSideLane) && _options.nnStrategy != kNNNaive) {
        const Job* mainJob = _jobs[kMainLane].get();
        for (const auto& c : _chunks) {
            if (!c || c->used < 2 || c->used - c->searchedFrom() <= unindexed || beingReplaced(c.get()))
                continue;
            const bool indexedByMain =
                mainJob && std::any_of(mainJob->builds.begin(), mainJob->builds.end(),
                                       [&](const Job::Build& b) { return b.chunk == c.get(); });
            if (c->main.end < 2 && indexedByMain)
                continue;
            auto job = std::make_unique<Job>();
            job->builds.push_back({c.get(), c->main.end < 2 ? 0 : c->main.end, c->used, nullptr});
            startJob(std::move(job), kSideLane);
            break;
        }
    }
}

bool VWDictionary::adoptBuiltIndex(bool wait)
{
    bool adopted = false;
    for (const Lane lane : {kMainLane, kSideLane}) {
        if (!busy(lane) || (!wait && _searches < _dueAt[lane]))
            continue;
        if (_running[lane].valid())
            _running[lane].get();
        std::unique_ptr<Job> done = std::move(_jobs[lane]);
        applyJob(*done, lane);
        if (lane == kSideLane)
            _sideChunk = nullptr;
        adopted = true;
    }
    return adopted;
}

VWDictionary::Job& VWDictionary::leftovers()
{
    if (!_leftovers)
        _leftovers = std::make_unique<Job>();
    return *_leftovers;
}

void VWDictionary::applyJob(Job& job, Lane lane)
{
    // Words removed while the job copied them into its chunks are gone there too.
    for (auto& chunk : job.merged) {
        for (int r = 0; r < chunk->used && !_removedWhileBuilding.empty(); ++r) {
            int& id = chunk->ids[static_cast<size_t>(r)];
            if (id && _removedWhileBuilding.count(id)) {
                id = 0;
                --chunk->live;
            }
        }
    }
    // They were counted while the main lane ran: a side job ending meanwhile keeps them.
    if (lane == kMainLane)
        _removedWhileBuilding.clear();
    for (Job::Build& b : job.builds) {
        Chunk& c = *b.chunk;
        // A main index older than the one in place, or a side one covering
        // no row past those the indexes cover, is of no use; a side index
        // may overlap the main one (the search takes each row once), not
        // leave a gap after it.
        const bool useless = b.first == 0 ? b.end <= c.main.end : b.end <= c.searchedFrom() || b.first > c.main.end;
        if (useless) {
            leftovers().freedIndexes.push_back(std::move(b.index));
            continue;
        }
        // A new main index covering the side one's rows replaces it too; one
        // built while the side one grew past it keeps it until the next.
        Chunk::Indexed& to = b.first == 0 ? c.main : c.side;
        const bool sideCovered = b.first == 0 && c.side.index && c.side.end <= b.end;
        for (Chunk::Indexed* old : {&to, sideCovered ? &c.side : nullptr}) {
            if (old && old->index)
                leftovers().freedIndexes.push_back(std::move(old->index));
            if (old)
                *old = Chunk::Indexed();
        }
        to.index = std::move(b.index);
        to.first = b.first;
        to.end = b.end;
        to.dead = static_cast<int>(std::count(c.ids.begin() + b.first, c.ids.begin() + b.end, 0));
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
        for (Chunk::Indexed* indexed : {&c->main, &c->side}) {
            if (indexed->index)
                leftovers().freedIndexes.push_back(std::move(indexed->index));
            *indexed = Chunk::Indexed();
        }
        if (_options.nnStrategy != kNNNaive && c->used >= 2)
            job->builds.push_back({c.get(), 0, c->used, nullptr});
    }
    // In line: the answers that follow come from the new indexes.
    startJob(std::move(job), kMainLane, true);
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
        if (!c)
            continue;
        for (const Chunk::Indexed* indexed : {&c->main, &c->side}) {
            const int rows = indexed->end - indexed->first;
            if (!indexed->index || rows <= 0)
                continue;
            // Words that left are skipped: ask for more neighbours when some did.
            const int k = std::min(rows, std::min(kMaxNeighbours, 2 + indexed->dead));
            indices.assign(static_cast<size_t>(count) * static_cast<size_t>(k), -1);
            dists.assign(indices.size(), 0.0f);
            indexed->index->search(queries.ptr<float>(first), count, k, checks, indices.data(), dists.data());
            for (int q = 0; q < count; ++q) {
                for (int j = 0; j < k; ++j) {
                    const size_t at = static_cast<size_t>(q) * static_cast<size_t>(k) + static_cast<size_t>(j);
                    const int row = indexed->first + indices[at];
                    if (indices[at] < 0 || row >= indexed->end || c->ids[static_cast<size_t>(row)] == 0)
                        continue;
                    const size_t query = static_cast<size_t>(first + q);
                    consider(best1[query], best2[query], {dists[at], location(static_cast<int>(slot), row)});
                }
            }
        }
    }
}

void VWDictionary::searchExhaustive(const cv::Mat& allQueries, int firstQuery, int lastQuery,
                                    std::vector<Candidate>& best1, std::vector<Candidate>& best2) const
{
    const cv::Mat queries = allQueries.rowRange(firstQuery, lastQuery);
    // By blocks of rows: a block holding words that left has all its
    // distances looked at, which must stay small.
    constexpr int kBlockRows = 2048;
    for (size_t slot = 0; slot < _chunks.size(); ++slot) {
        const Chunk* c = _chunks[slot].get();
        if (!c)
            continue;
        for (int first = c->searchedFrom(); first < c->used; first += kBlockRows) {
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
                const size_t query = static_cast<size_t>(firstQuery + q);
                for (int j = 0; j < columns; ++j) {
                    const int offset = k > 0 ? indices.at<int>(q, j) : j;
                    if (offset < 0 || c->ids[static_cast<size_t>(first + offset)] == 0)
                        continue;
                    consider(best1[query], best2[query],
                             {dists.at<float>(q, j), location(static_cast<int>(slot), first + offset)});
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
    // What the new indexes replaced is freed at once, the next index started.
    ++_searches;
    if (adoptBuiltIndex(false))
        scheduleIndexing();
    if (descriptors.empty())
        return ids;
    const cv::Mat queries = normalizedRows(descriptors);
    if (_dimension > 0 && queries.cols != _dimension)
        return ids;
    const float inf = std::numeric_limits<float>::max();
    std::vector<Candidate> best1(ids.size(), {inf, -1}), best2(ids.size(), {inf, -1});

    // A search only reads the words: ranges of queries run in parallel,
    // each through the indexes and the rows past them.
    const int threads = _options.parallelized
                            ? std::clamp(queries.rows / kQueriesPerThread, 1,
                                         static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
                            : 1;
    const int rowsPerThread = (queries.rows + threads - 1) / threads;
    const int ranges = (queries.rows + rowsPerThread - 1) / rowsPerThread;
    if (ranges > 1 && !_searchThreads)
        _searchThreads = std::make_unique<SearchThreads>();
    const auto searchRange = [&](int range) {
        const int first = range * rowsPerThread;
        const int last = std::min(queries.rows, first + rowsPerThread);
        searchIndexes(queries, first, last, best1, best2);
        searchExhaustive(queries, first, last, best1, best2);
    };
    if (ranges > 1)
        _searchThreads->run(ranges, searchRange);
    else
        searchRange(0);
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
    // Copies move words between chunks: the order of their ids stays.
    std::vector<std::pair<int, int>> byId(_idRows.begin(), _idRows.end());
    std::sort(byId.begin(), byId.end());
    rows.reserve(byId.size());
    for (const auto& word : byId) {
        const Chunk& c = *_chunks[static_cast<size_t>(word.second / _options.rowsPerChunk)];
        rows.push_back(c.rows.row(word.second % _options.rowsPerChunk));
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
    // Not waiting for a job: it reads rows only, and the chunks it copied
    // the words into lose them when it is taken in.
    const bool building = busy(kMainLane);
    int count = 0;
    for (const int id : ids) {
        const auto it = _idRows.find(id);
        if (it == _idRows.end())
            continue;
        Chunk& c = *_chunks[static_cast<size_t>(it->second / _options.rowsPerChunk)];
        const int row = it->second % _options.rowsPerChunk;
        c.ids[static_cast<size_t>(row)] = 0;
        --c.live;
        for (Chunk::Indexed* indexed : {&c.main, &c.side})
            if (indexed->index && row >= indexed->first && row < indexed->end)
                ++indexed->dead;
        _idRows.erase(it);
        if (building)
            _removedWhileBuilding.insert(id);
        ++count;
    }
    if (count > 0 && building)
        _compactionWanted = true;
    else if (count > 0)
        compactChunks();
    return count;
}

void VWDictionary::compactChunks()
{
    // Copied into fewer chunks: those not filled any more that hold at most
    // half their rows, and the chunk being filled once an eighth of it is
    // used and half of that left (words that came back with a place and
    // left again; new words then go to a new one), else their indexes hold
    // more words gone than the neighbours asked of them; with them, or two
    // at least, chunks holding less than half a chunk, so that a search
    // meets few indexes however the words came and went.
    std::vector<int> sparse;
    int rows = 0;
    int emptied = 0, small = 0;
    for (size_t slot = 0; slot < _chunks.size(); ++slot) {
        Chunk* c = _chunks[slot].get();
        if (!c)
            continue;
        const bool tail = static_cast<int>(slot) == _tail;
        if (tail && !wornOut(*c))
            continue;
        if (tail)
            _tail = -1;
        if (c->live == 0) {
            leftovers().freedChunks.push_back(std::move(_chunks[slot]));
        } else if (tail || c->live * 2 <= c->capacity() || c->live * 2 <= _options.rowsPerChunk) {
            sparse.push_back(static_cast<int>(slot));
            rows += c->live;
            if (tail || c->live * 2 <= c->capacity())
                ++emptied;
            else
                ++small;
        }
    }
    auto job = std::make_unique<Job>();
    if (emptied > 0 || small > 1) {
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
        if (_options.nnStrategy != kNNNaive)
            for (auto& chunk : job->merged)
                if (chunk->used >= 2)
                    job->builds.push_back({chunk.get(), 0, chunk->used, nullptr});
    }
    // The old chunks answer, words gone skipped, until the new ones are indexed.
    startJob(std::move(job), kMainLane);
}

int VWDictionary::addWords(const std::vector<int>& ids, const cv::Mat& rows)
{
    if (rows.rows != static_cast<int>(ids.size()) || rows.empty() || (_dimension > 0 && rows.cols != _dimension))
        return 0;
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
    return count;
}

} // namespace zelmar
