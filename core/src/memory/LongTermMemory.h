#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "detector/Signature.h"
#include "memory/LtmDatabase.h"
#include "memory/LtmWriter.h"
#include "memory/MemoryLock.h"
#include "memory/WorkingMemoryCeiling.h"

namespace zelmar {

class Memory;
class VWDictionary;

// The places out of the working memory and the database that keeps every
// place: each new place, its words, links and image are handed to the trash
// thread (LtmWriter) as soon as the image is processed, and so are the
// changes of the places in memory; places leaving WM (transfer) then live
// only in the database, places coming back (retrieval) are read from it.
// What the memory keeps in RAM of a place is its words and links, never its
// image, which is read back when it is shown. Used by the processing thread;
// the trash thread only writes.
class LongTermMemory {
public:
    struct Options {
        float timeThr = 0.7f;
        int maxRetrieved = 2;
        int delayRequired = 10;
        float recentWmRatio = 0.2f;
        bool rawDataKept = true;
        LtmDatabase::ImageFormat imageFormat = LtmDatabase::kJpeg;
        bool databaseCleaned = true;
        int minSignaturesToSave = 20;
        int minWordsToSave = 4000;
        // Dictionary words kept in RAM although only long-term places hold
        // them (words of places in memory always are): the places that left
        // WM last stay findable by their words. An image brings a hundred
        // words or more, a word costs most of a KB of RAM: a revisit a lap
        // later is found through the sparse places WM keeps, not these.
        int wordsKeptInRam = 20000;
        // Transfers never shrink WM below this many places.
        int minWorkingMemory = 0;
        // Words the places in memory may hold together (with their places,
        // index and copies up to about 1 KB of the process' RSS each:
        // 200,000 held 200-320 MB in all through a 20,000-image run): WM
        // stays under the number of places that hold them, whatever the
        // time allows. 0: no bound.
        int maxWordsInMemory = 200000;
    };

    LongTermMemory(Memory& memory, VWDictionary& dictionary);
    ~LongTermMemory();
    LongTermMemory(const LongTermMemory&) = delete;
    LongTermMemory& operator=(const LongTermMemory&) = delete;

    void setOptions(const Options& options);
    const Options& options() const { return _options; }

    // Opens the database and, for a file, a second connection that reads
    // what is committed while the trash thread writes.
    bool open(const std::string& path, const LtmDatabase::Options& options, std::string& error);
    // Closes both connections, giving up on writes that still fail; false
    // (error set) when places were not saved.
    bool close(std::string* error = nullptr);
    // The database; the processing thread uses it alone while the trash
    // thread is idle (after waitSaver()).
    LtmDatabase& database() { return _db; }
    const LtmDatabase& database() const { return _db; }
    // Places out of WM kept in RAM: only while there is no database.
    const std::map<int, Signature>& trash() const { return _trash; }

    // After the database is opened: takes the saved words back into an
    // incremental dictionary; false (error set) when they cannot be read.
    bool restoreWords(std::string& error);
    // Loads the places saved in WM and STM into the memory; returns how many.
    int loadAll();
    // Saves where every place of the memory is, after the writes still
    // queued; false (error set) while they fail (they stay queued).
    bool saveAll(std::string& error);
    // Forgets the trash, the writes not done and the access history (the
    // database stays).
    void clear();
    // The dictionary's words count as not saved.
    void resetSavedWords()
    {
        _savedWords = 0;
        _writer.setCommittedWords(0);
        _wordsLeaving.clear();
    }

    void nextIteration() { ++_iteration; }
    // A place entered WM in this iteration.
    void entered(int id) { _lastAccess[id] = _iteration; }
    // child was merged into parent: the database marks it when it has it.
    void merged(int child, int parent);
    // child, a place entering WM, was folded into parent, the older place
    // it was recognised as: the database marks it and saves the parent's new
    // words; the words the parent held before leave the dictionary when no
    // place holds them.
    void folded(int child, int parent, const WordKeypoints& replaced);
    bool wasReactivated(int id) const { return _reactivated.count(id) != 0; }

    // The time an image took, in seconds.
    struct ImageTime {
        float processing = 0.0f;
        // In the queue, before its processing.
        float waited = 0.0f;
        // The part of processing that grows with WM (likelihood, posterior).
        float workingMemory = 0.0f;
    };
    // Moves the lightest transferable WM places out of the memory, among
    // equal weights the ones with the nearest WM neighbour in time first,
    // then the oldest: each long stretch of the route keeps a few places to
    // be recognised on the next visit. WM stays under a ceiling set by the
    // mean time of the images (WorkingMemoryCeiling) and by the words its
    // places hold; between 0.8 of "Zelmar/TimeThr" and the limit on average
    // it holds its size. A slow image (the limit passed by its processing,
    // or by its wait when WM takes most of the processing) moves out as
    // many as it brought in, unless the last images have time to spare.
    // Never below minWorkingMemory places; places newer than
    // lastLoopClosureId are the recent ones partly protected.
    int transfer(const ImageTime& time, int extra, const std::set<int>& keep, int lastLoopClosureId);
    // Brings back the nearest places around id (up to depth links away)
    // that are out of memory.
    int retrieve(int id, int depth, int budget);
    // The WM places up to depth links from id count as just used: they do
    // not leave while the hypothesis stays among them (what was retrieved
    // for it would otherwise leave and come back image after image).
    void keepAround(int id, int depth);
    // Brings back the long-term place that shares the most of the current
    // image's rarer words, and its nearest places, within budget places: a
    // revisited place working memory no longer holds (no place in it links
    // to the old lap). Returns the places brought back; place is the one found.
    int retrieveRevisited(const Signature& current, int depth, int budget, int& place);
    // Hands what this image changed to the trash thread: the new place
    // currentId (0 when none) with its image, the places linked to it, and
    // the transfers, retrievals and merges of the image. Returns the ms the
    // processing thread spent on it.
    float handOffTrash(int currentId, const cv::Mat& image);
    // The raw image of a place, wherever it is; empty when there is none.
    cv::Mat placeImage(int id) const;
    // Size of the database file, the last one read when it is busy.
    long long refreshDatabaseBytes();
    long long databaseBytesRead() const { return _databaseBytes; }
    // Places not saved at this moment, each failure logged at once.
    int unsavedPlaces() const { return _writer.unsavedPlaces(); }

    // Waits until the trash thread has written everything handed to it.
    void waitSaver();
    void stopSaver() { waitSaver(); }

    // The map of every place and link, in the dot language.
    std::string mapGraph() const;
    // The places only in the long-term memory: "id LTM weight" lines.
    std::string dumpLongTerm() const;

private:
    // How many places leave WM.
    int transferCount(const ImageTime& time, int extra, float average) const;
    // The mean processing time of the last images, in seconds; 0 until
    // there are enough of them.
    float recentAverageTime() const;
    std::vector<int> transferable(int wanted, const std::set<int>& keep, int lastLoopClosureId) const;
    std::vector<int> retrievable(int id, int depth) const;
    // Brings the places back in order, at most budget of them.
    int retrieveIds(const std::vector<int>& ids, int budget);
    // The long-term place sharing the most of the words, 0 when none shares enough.
    int revisitedPlace(const Signature& current) const;
    void indexWords(const Signature& s);
    // For each word, the long-term places holding it (at most limit + 1);
    // false when the database is busy.
    bool longTermPostings(const std::vector<int>& words, int limit, std::vector<std::vector<int>>& postings) const;
    // Takes out of the dictionary the words only long-term places hold, once
    // enough of them are committed to the database.
    void releaseWords();
    // Brings back the words of a retrieved place that left the dictionary.
    void reloadWords(int id);
    void addStoredWords(const LtmDatabase& db, const std::vector<int>& ids);
    std::set<int> linksOf(int id) const;
    // A place of the database (without its image); false when there is
    // none, or when the only connection is busy writing.
    bool loadStored(int id, Signature& signature) const;
    LtmDatabase::Place placeOf(int id) const;
    // Saves the place again; its words with it unless the database has them.
    void queueUpdate(int id, bool wordsStored = true);

    Memory& _memory;
    VWDictionary& _dictionary;
    Options _options;

    // The longest the reading connection waits for a lock (another
    // program's, or the trash thread's commit).
    static constexpr int kReaderWaitMs = 50;
    // Written by the trash thread under _dbMutex; the processing thread
    // reads committed places through _reader (a file) or, with the database
    // in RAM, through _db when the trash thread does not hold it.
    // Held while _db is open: a second process is refused the memory.
    MemoryLock _lock;
    LtmDatabase _db;
    LtmDatabase _reader;
    mutable std::mutex _dbMutex;
    LtmWriter _writer{_db, _dbMutex};
    // What the current image changed, handed over by handOffTrash().
    LtmWriter::Task _task;
    // Dictionary words already in the database or handed to the trash thread.
    int _savedWords = 0;
    // The writer's places saved when the database opened.
    int _savedAtOpen = 0;

    // Without a database: the places out of WM and the images stay in RAM.
    std::map<int, Signature> _trash;
    std::map<int, cv::Mat> _images;

    // The last images read back, newest first: the records show the same
    // few places over and over (a hypothesis, its neighbours, the closure),
    // each read and decoded once while it stays among them.
    static constexpr size_t kShownImages = 4;
    mutable std::deque<std::pair<int, cv::Mat>> _shownImages;
    // Last size of the database read, for the images processed while it is busy.
    long long _databaseBytes = 0;

    // The processing times of the last images (seconds, each one at most a
    // few times the limit), newest last.
    static constexpr size_t kRecentImages = 30;
    std::deque<float> _recentProcessing;
    // The mean time WM is kept at, as a share of the limit: under it, so
    // that the memory settles between the two instead of swinging around
    // the limit.
    static constexpr float kAimedShare = 0.8f;
    WorkingMemoryCeiling _ceiling;

    int _iteration = 0;
    // WM place to the iteration it entered WM or came back from the database.
    std::map<int, int> _lastAccess;
    // Places that came back from the long-term memory.
    std::set<int> _reactivated;
    // Without a database: word to the places transferred with it (a place
    // once), for revisitedPlace(); places back in WM are skipped there. With
    // one, the database answers.
    std::unordered_map<int, std::vector<int>> _longTermPostings;
    std::set<int> _indexed;
    // Places in the database's long-term memory.
    int _longTermCount = 0;
    // Words no place in memory holds any more, to leave the dictionary.
    std::vector<int> _wordsLeaving;
    // The dictionary was emptied for a memory opened again: loadAll() brings back its words.
    bool _restoreRecentWords = false;
};

} // namespace zelmar
