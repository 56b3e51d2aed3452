#pragma once

#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace cv::flann {
class Index;
}

namespace zelmar {

// The visual vocabulary: quantizes descriptors to word ids (from 1), adding
// new words when incremental. Words added since the last indexing are
// searched exhaustively until enough accumulate to rebuild the index.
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

    // The words in RAM (normalised); row r holds word wordIdOfRow(r).
    const cv::Mat& words() const { return _words; }
    int wordIdOfRow(int row) const { return _rowIds[static_cast<size_t>(row)]; }
    // Replaces the words by rows of floats, e.g. those of a saved memory.
    void setWords(const cv::Mat& words);

    void clear();
    // Words in RAM.
    int size() const { return _words.rows; }
    // Length of a descriptor; 0 while empty.
    int dimension() const { return _words.cols; }

    // The highest word id given so far, in RAM or not.
    int lastId() const { return _nextId - 1; }
    // Ids below it are not given again (the words of a saved memory that stay on disk).
    void reserveIds(int lastId);
    bool contains(int id) const { return _idRows.count(id) != 0; }
    // The words of ids firstId..lastId() in id order, as far as they are in RAM.
    cv::Mat wordsFrom(int firstId) const;
    // Takes words out of RAM (they live on elsewhere); the index is rebuilt
    // without them. Returns how many were in RAM.
    int removeWords(const std::vector<int>& ids);
    // Brings back words taken out, row r holding ids[r]; those in RAM are skipped.
    // Returns how many came back.
    int addWords(const std::vector<int>& ids, const cv::Mat& rows);

private:
    struct Index {
        // The index keeps pointing at its features: rows that never move.
        cv::Mat words;
        // Word id of each row.
        std::vector<int> ids;
        std::unique_ptr<cv::flann::Index> index;
    };
    static std::unique_ptr<Index> buildIndex(cv::Mat words, std::vector<int> ids, int strategy);
    // The row of _words holding the word of an index row; -1 when it left RAM.
    int rowOfIndexRow(int indexRow) const;
    // Starts an index of the words as they are now, on another thread when parallelized.
    void startIndexing();
    // Starts one when many words are not in the index yet.
    void indexWhenManyUnindexed();
    void rebuildIndex();
    void adoptBuiltIndex(bool wait);
    // Numbers the rows 1..n.
    void numberRows();
    // _idRows from _rowIds.
    void mapIdsToRows();
    // Gives the pages of words and indexes freed back to the system.
    static void returnFreedMemory();
    struct Candidate {
        float distance;
        int row;
    };
    static void consider(Candidate& best1, Candidate& best2, const Candidate& c);
    void searchExhaustive(const cv::Mat& queries, int firstRow, std::vector<Candidate>& best1,
                          std::vector<Candidate>& best2) const;

    Options _options;
    // Row r holds word _rowIds[r]; _idRows maps back.
    cv::Mat _words;
    std::vector<int> _rowIds;
    std::unordered_map<int, int> _idRows;
    int _nextId = 1;
    // Words left: the memory of the index they were in goes back once it is replaced.
    bool _returnFreedMemory = false;
    // Rows below this one are in the index.
    int _indexedRows = 0;
    std::unique_ptr<Index> _index;
    std::future<std::unique_ptr<Index>> _building;
};

} // namespace zelmar
