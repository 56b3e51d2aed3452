#pragma once

#include <future>
#include <memory>
#include <string>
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

    // One word id per descriptor row; -1 when no word matches and the
    // dictionary is fixed. Rows are L2-normalised before the search.
    std::vector<int> quantize(const cv::Mat& descriptors);

    // Replaces the words by those of a file written by save(); false with a
    // reason on failure, the dictionary unchanged.
    bool load(const std::string& path, std::string& error);
    bool save(const std::string& path, std::string& error) const;

    // The words, row r holding word r + 1 (normalised).
    const cv::Mat& words() const { return _words; }
    // Replaces the words by rows of floats, e.g. those of a saved memory.
    void setWords(const cv::Mat& words);

    void clear();
    int size() const { return _words.rows; }
    // Length of a descriptor; 0 while empty.
    int dimension() const { return _words.cols; }

private:
    struct Index {
        // The index keeps pointing at its features: rows that never move.
        cv::Mat words;
        std::unique_ptr<cv::flann::Index> index;
    };
    static std::unique_ptr<Index> buildIndex(cv::Mat words, int strategy);
    void rebuildIndex();
    void adoptBuiltIndex(bool wait);
    struct Candidate {
        float distance;
        int row;
    };
    static void consider(Candidate& best1, Candidate& best2, const Candidate& c);
    void searchExhaustive(const cv::Mat& queries, int firstRow, std::vector<Candidate>& best1,
                          std::vector<Candidate>& best2) const;

    Options _options;
    // Row r holds word r + 1.
    cv::Mat _words;
    // Rows below this one are in the index.
    int _indexedRows = 0;
    std::unique_ptr<Index> _index;
    std::future<std::unique_ptr<Index>> _building;
};

} // namespace zelmar
