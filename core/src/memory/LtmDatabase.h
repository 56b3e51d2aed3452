#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "detector/Signature.h"

struct sqlite3;

namespace zelmar {

// The long-term memory: signatures, their links, raw images and the visual
// words of the dictionary in the SQLite database of DatabaseSchema.h. Every
// statement binds its values. A file that is not a memory database of this
// schema version is refused and left as it is.
class LtmDatabase {
public:
    // Node.memory values: where a place was when it was saved.
    enum Place { kLongTerm = 0, kWorking = 1, kShortTerm = 2 };

    struct Options {
        // Works on a copy in RAM, read from the file on open and written back on close.
        bool inMemory = false;
        int cacheSize = 2000;
        // Index of DELETE, TRUNCATE, PERSIST, MEMORY, OFF: the journal of the
        // file from the open on.
        int journalMode = 0;
        // How long a lock held by another connection is waited for.
        int busyTimeoutMs = 3000;
        // Only reads an existing file another connection writes: no check, no
        // schema, the journal left as it is.
        bool reader = false;
    };

    struct Entry {
        const Signature* signature = nullptr;
        Place place = kLongTerm;
        // The image already encoded (see encodeImage()); encoded as PNG on save when null.
        const std::vector<uchar>* encodedImage = nullptr;
        // Its words and image are stored already: only the node (weight,
        // memory) and its links change, and only when the node is stored.
        bool wordsStored = false;
    };

    // How a raw image is stored: JPEG keeps a week of images in a few GB,
    // PNG keeps every pixel at about five times the size.
    enum ImageFormat { kJpeg = 0, kPng = 1 };
    // The bytes stored for an image; PNG for what JPEG cannot hold (more
    // than 8 bits, an alpha channel).
    static std::vector<uchar> encodeImage(const cv::Mat& image, ImageFormat format);

    // The dictionary the stored words come from (Admin).
    struct DictionaryIdentity {
        // Stored at all: memories made before it was have none.
        bool known = false;
        bool incremental = true;
        // Length of a descriptor; 0 while no word is stored.
        int dimension = 0;
        std::string checksum;
    };
    // Longest descriptor a stored word may have: a longer one is a damaged row.
    static constexpr int kMaxDescriptorSize = 1024;
    // Files up to this size get the page check at every open (see bench_ltm
    // for its cost); larger ones only after a session that did not close,
    // and writing stops at the first page found corrupt.
    static constexpr long long kQuickCheckBytes = 1LL << 30;

    struct Link {
        int from = 0;
        int to = 0;
        int type = 0; // db::LinkType
    };

    LtmDatabase() = default;
    LtmDatabase(const LtmDatabase&) = delete;
    LtmDatabase& operator=(const LtmDatabase&) = delete;
    ~LtmDatabase();

    // Opens or creates the database; false with a reason, nothing written.
    bool open(const std::string& path, const Options& options, std::string& error);
    // In memory, writes the copy back to the file first; false with a reason
    // when that failed (the database is closed all the same).
    bool close(std::string* error = nullptr);
    bool isOpen() const { return _db != nullptr; }
    const std::string& path() const { return _path; }
    const Options& options() const { return _options; }
    bool setPragmas(int cacheSize, int journalMode, std::string& error);

    // One transaction: the signatures (replacing stored ones, their words,
    // links and, when rawDataKept, images) and the dictionary's words of ids
    // firstWordId.. (row r of words is word firstWordId + r), already stored
    // ones kept. Nothing is written when it fails.
    // children (child to parent) are marked in the same transaction, after
    // the entries: a child keeps its row and image, loses its words, and its
    // links go to the parent.
    bool save(const std::vector<Entry>& entries, const cv::Mat& words, int firstWordId, bool rawDataKept,
              std::string& error, const std::vector<std::pair<int, int>>& children = {});
    // Loads a stored place that is not a child; false when there is none.
    bool load(int id, Signature& signature, std::string& error, bool withImage = true) const;
    // The raw image of a place (children included); empty when there is none.
    cv::Mat loadImage(int id) const;
    // Ids of the stored places (children excluded) saved at that place.
    std::vector<int> ids(Place place) const;
    // Every stored place (children excluded), to its weight.
    std::map<int, int> places() const;
    std::vector<Link> links() const;
    // The highest node id, children included; 0 when empty.
    int lastId() const;
    int wordsCount() const;
    // The highest stored word id; 0 when none.
    int lastWordId() const;
    // The stored words of these ids: ids found and their rows, in the order asked.
    bool loadWords(const std::vector<int>& ids, std::vector<int>& found, cv::Mat& rows, std::string& error) const;
    // For each word, the places saved in the long-term memory holding it
    // (children excluded), at most limit + 1 of them: enough to tell a
    // common word.
    bool longTermPostings(const std::vector<int>& words, int limit, std::vector<std::vector<int>>& postings,
                          std::string& error) const;
    // Places saved in the long-term memory (children excluded).
    int longTermCount() const;

    bool dictionaryIdentity(DictionaryIdentity& identity, std::string& error) const;
    bool setDictionaryIdentity(const DictionaryIdentity& identity, std::string& error);
    // The length every stored word has (Admin's, or the first word's); 0 when none.
    int wordDimension() const { return _dimension; }

    // Bytes used by the database (pages times page size).
    long long sizeBytes() const;

private:
    bool exec(const char* sql, std::string& error);
    bool setJournalMode(const std::string& mode, std::string& error);
    // The copy in RAM to the file, through a temporary file renamed over it.
    bool writeBack(std::string* error);
    // Runs work in one transaction: commits when it returns true, rolls back
    // otherwise. The error is the one work gives, or the database's.
    bool saveEntries(const std::vector<Entry>& entries, bool rawDataKept, std::string& error);
    bool saveWords(const cv::Mat& words, int firstWordId);
    bool markChildren(const std::vector<std::pair<int, int>>& children);
    bool transaction(std::string& error, const std::function<bool(std::string& workError)>& work);
    // Tells a file that is no memory database of this version, or damaged.
    bool check(sqlite3* db, bool closedCleanly, std::string& error) const;
    bool quickCheck(sqlite3* db, std::string& error) const;
    // The second connection of Options::reader, to _path.
    bool openReader(std::string& error);

    // Adds the dictionary columns to the Admin of an older file.
    bool upgradeAdmin(std::string& error);
    bool readDimension(std::string& error);
    bool checkWords(std::string& error) const;

    sqlite3* _db = nullptr;
    std::string _path;
    int _dimension = 0;
    bool _corrupt = false;
    Options _options;
};

} // namespace zelmar
