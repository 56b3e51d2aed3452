#pragma once

#include <array>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace zelmar {

// The visual vocabulary: quantizes descriptors to word ids (from 1), adding
// new words when incremental. Words are stored once, in chunks of rows; a
// chunk's indexes point at its rows: a main one, and a small one over the
// newest rows, built again often. Rows added since are searched
// exhaustively until enough accumulate to index them.
class VWDictionary {
public:
    enum NNStrategy { kNNNaive = 0, kNNKdTree = 1, kNNKdForest = 2 };

    struct Options {
        int nnStrategy = kNNKdForest;
        bool nndrUsed = true;
        float nndrRatio = 0.8f;
        bool minDistUsed = false;
        float minDist = 0.05f;
        int maxLeafs = 64;
        bool incremental = true;
        // Rebuilds the index on another thread while searching the old one.
        bool parallelized = true;
        // Words per chunk: a chunk is indexed and searched as one, and a full
        // one is not indexed again. Each chunk's search costs about what one
        // over all the words did: chunks are large.
        int rowsPerChunk = 1 << 18;
    };

    VWDictionary();
    ~VWDictionary();
    VWDictionary(VWDictionary&&) noexcept;
    VWDictionary& operator=(VWDictionary&&) noexcept;

    void setOptions(const Options& options);
    const Options& options() const { return _options; }

    // The two existing words closest to a descriptor, as the search found
    // them before any new word was added; id 0 where there was none.
    // Distances are squared, between L2-normalised rows (0..4).
    struct Nearest {
        int word1 = 0;
        float distance1 = 0.0f;
        int word2 = 0;
        float distance2 = 0.0f;
    };

    // One word id per descriptor row; -1 when no word matches and the
    // dictionary is fixed. Rows are L2-normalised before the search. When
    // nearest is given it receives, per row, the existing words closest to it,
    // also for rows that became new words.
    std::vector<int> quantize(const cv::Mat& descriptors, std::vector<Nearest>* nearest = nullptr);

    // Replaces the words by those of a file written by save(); false with a
    // reason on failure, the dictionary unchanged.
    bool load(const std::string& path, std::string& error);
    bool save(const std::string& path, std::string& error) const;

    // Copies of the words in RAM (normalised), in the order of their ids.
    cv::Mat words() const;
    // Replaces the words by rows of floats, e.g. those of a saved memory.
    void setWords(const cv::Mat& words);

    void clear();
    // Words in RAM.
    int size() const { return static_cast<int>(_idRows.size()); }
    // Length of a descriptor; 0 while empty.
    int dimension() const { return _dimension; }

    // The highest word id given so far, in RAM or not.
    int lastId() const { return _nextId - 1; }
    // Ids below it are not given again (the words of a saved memory that stay on disk).
    void reserveIds(int lastId);
    bool contains(int id) const { return _idRows.count(id) != 0; }
    // The words of ids firstId..lastId() in id order, as far as they are in RAM.
    cv::Mat wordsFrom(int firstId) const;
    // Takes words out of RAM (they live on elsewhere); searches skip them at
    // once, and chunks left half empty are copied into fewer ones. Returns how
    // many were in RAM.
    int removeWords(const std::vector<int>& ids);
    // Brings back words taken out, row r holding ids[r]; those in RAM are skipped.
    // Returns how many came back.
    int addWords(const std::vector<int>& ids, const cv::Mat& rows);

private:
    // Words live in chunks of rows that never move while the chunk lives, each
    // searched through its own index over the chunk's own rows.
    struct Chunk;
    struct Job;
    struct SearchThreads;
    struct Candidate {
        float distance;
        // Where the word is (see location()); -1 for none.
        int location;
    };
    int location(int slot, int row) const;
    int idAt(int location) const;
    // Stores a normalised row as word id in the chunk being filled.
    void append(const float* row, int id);
    // Starts an index of a chunk with many unindexed rows, or frees what
    // indexes and chunks left behind, on another thread when parallelized.
    void scheduleIndexing();
    // Main indexes, copies of sparse chunks and what they free go one after
    // the other on one lane; the small indexes of the newest rows on another,
    // so that they never wait for a large build.
    enum Lane { kMainLane = 0, kSideLane = 1 };
    // A job is taken in by the search adoptionDelay() searches later, waiting
    // for it if need be; now runs and takes it in at once.
    void startJob(std::unique_ptr<Job> job, Lane lane, bool now = false);
    static long adoptionDelay(const Job& job);
    bool busy(Lane lane) const;
    // True when the chunk being filled has a share of its rows in use and
    // half of them hold words gone: copied away, not indexed again.
    static bool wornOut(const Chunk& tail);
    // True while the main lane copies the chunk's words into new chunks.
    bool beingReplaced(const Chunk* chunk) const;
    // True when a job was taken in: one due by the search count, or any
    // when wait.
    bool adoptBuiltIndex(bool wait);
    void applyJob(Job& job, Lane lane);
    Job& leftovers();
    // Builds every chunk's index in line.
    void rebuildIndex();
    // Frees chunks whose words all left and copies the rows left in sparse
    // chunks into fewer ones.
    void compactChunks();
    static void consider(Candidate& best1, Candidate& best2, const Candidate& c);
    void searchIndexes(const cv::Mat& queries, int first, int last, std::vector<Candidate>& best1,
                       std::vector<Candidate>& best2) const;
    void searchExhaustive(const cv::Mat& queries, int first, int last, std::vector<Candidate>& best1,
                          std::vector<Candidate>& best2) const;

    Options _options;
    int _dimension = 0;
    // Free slots are null; the chunk being filled is _chunks[_tail].
    std::vector<std::unique_ptr<Chunk>> _chunks;
    int _tail = -1;
    // Location of each word in RAM.
    std::unordered_map<int, int> _idRows;
    int _nextId = 1;
    // Created for the first search split over threads.
    std::unique_ptr<SearchThreads> _searchThreads;
    std::array<std::unique_ptr<Job>, 2> _jobs;
    std::array<std::future<void>, 2> _running;
    // Searches so far, and the search each lane's job is taken in at.
    long _searches = 0;
    std::array<long, 2> _dueAt{};
    // Rows an index build covers in about the time of one search.
    static constexpr long kRowsIndexedPerSearch = 2048;
    // The chunk the side lane indexes rows of: not freed meanwhile.
    const Chunk* _sideChunk = nullptr;
    // Chunks and indexes replaced, freed by the next job on its thread.
    std::unique_ptr<Job> _leftovers;
    // Words removed while a job ran, and whether chunks wait to be compacted after it.
    std::unordered_set<int> _removedWhileBuilding;
    bool _compactionWanted = false;
};

} // namespace zelmar
