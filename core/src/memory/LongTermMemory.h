#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "detector/Signature.h"
#include "memory/LtmDatabase.h"

namespace zelmar {

class Memory;
class VWDictionary;

// The places out of the working memory: the trash of places waiting to be
// saved, the database they are saved to on a thread of their own, and the
// moves between the working memory and them (transfer and retrieval).
// Used by the processing thread; the trash thread only saves.
class LongTermMemory {
public:
    struct Options {
        float timeThr = 0.7f;
        int maxRetrieved = 2;
        int delayRequired = 10;
        float recentWmRatio = 0.2f;
        bool rawDataKept = true;
        bool databaseCleaned = true;
        int minSignaturesToSave = 20;
        int minWordsToSave = 4000;
    };

    LongTermMemory(Memory& memory, VWDictionary& dictionary) : _memory(memory), _dictionary(dictionary) {}
    ~LongTermMemory() { stopSaver(); }
    LongTermMemory(const LongTermMemory&) = delete;
    LongTermMemory& operator=(const LongTermMemory&) = delete;

    void setOptions(const Options& options) { _options = options; }
    const Options& options() const { return _options; }

    // The database; the processing thread uses it alone while the trash
    // thread is idle (after waitSaver()).
    LtmDatabase& database() { return _db; }
    const LtmDatabase& database() const { return _db; }
    const std::map<int, Signature>& trash() const { return _trash; }

    // After the database is opened: takes the saved words back into an
    // incremental dictionary; false (error set) when they cannot be read.
    bool restoreWords(std::string& error);
    // Loads the places saved in WM and STM into the memory; returns how many.
    int loadAll();
    // Saves every place of the memory and of the trash.
    bool saveAll(std::string& error);
    // Forgets the trash and the access history (the database stays).
    void clear();
    // The dictionary's words count as not saved.
    void resetSavedWords() { _savedWords = 0; }

    void nextIteration() { ++_iteration; }
    // A place entered WM in this iteration.
    void entered(int id) { _lastAccess[id] = _iteration; }
    // child was merged into parent: the database marks it when it has it.
    void merged(int child, int parent);
    bool wasReactivated(int id) const { return _reactivated.count(id) != 0; }

    // Moves the oldest transferable WM places to the trash; places newer
    // than lastLoopClosureId are the recent ones partly protected.
    int transfer(float elapsedSeconds, int extra, const std::set<int>& keep, int lastLoopClosureId);
    // Brings back the nearest places around id (up to depth links away)
    // that are out of memory.
    int retrieve(int id, int depth);
    // Hands the trash to the trash thread when it is large enough; returns
    // the ms the processing thread spent on it.
    float handOffTrash();
    // Size of the database file, the last one read when it is busy.
    long long refreshDatabaseBytes();
    long long databaseBytesRead() const { return _databaseBytes; }

    // Waits until the trash thread has done every task, then puts the places
    // it could not save back into the trash.
    void waitSaver();
    void stopSaver();

    // The map of every place and link, in the dot language.
    std::string mapGraph() const;
    // The places only in the long-term memory: "id LTM weight" lines.
    std::string dumpLongTerm() const;

private:
    // The image of a forgotten place, encoded on another thread with others.
    struct EncodedImage {
        std::shared_future<std::vector<std::vector<uchar>>> chunk;
        size_t index = 0;
        const std::vector<uchar>& get() const { return chunk.get()[index]; }
    };

    // Places out of WM handed to the trash thread, saved in one transaction.
    // Read-only once handed over: both threads may read it.
    struct TrashBatch {
        std::map<int, Signature> places;
        std::map<int, EncodedImage> encoding;
        // The dictionary's words not yet saved, from firstWordId on.
        cv::Mat words;
        int firstWordId = 1;
        bool rawDataKept = true;
        bool databaseCleaned = true;
    };

    // A job of the trash thread: a batch to save, or a merged place to mark as
    // the child of the place it was merged into.
    struct TrashTask {
        std::shared_ptr<const TrashBatch> batch;
        int child = 0;
        int parent = 0;
    };

    void queueSaverTask(TrashTask task);
    void saverLoop();
    void saveBatch(const TrashBatch& batch);
    // A place of a batch not saved yet, copied; false when there is none.
    bool findUnsaved(int id, Signature& signature) const;
    std::vector<int> transferable(float elapsedSeconds, int extra, const std::set<int>& keep,
                                  int lastLoopClosureId) const;
    std::vector<int> retrievable(int id, int depth) const;
    std::set<int> linksOf(int id) const;

    Memory& _memory;
    VWDictionary& _dictionary;
    Options _options;

    LtmDatabase _db;
    // Places out of WM waiting to be saved in a chunk, still retrievable.
    std::map<int, Signature> _trash;
    size_t _trashWords = 0;
    // Images of the trash being encoded on other threads, out of the time
    // of the images processed meanwhile.
    std::map<int, EncodedImage> _encoding;
    // Dictionary words already in the database or handed to the trash thread.
    int _savedWords = 0;

    // The trash thread. The processing thread uses _db under _dbMutex, except
    // while the trash thread is idle (waitSaver()), when it alone uses it.
    mutable std::mutex _dbMutex;
    std::thread _saver;
    // _saverMutex guards the fields up to _saverIdle.
    mutable std::mutex _saverMutex;
    std::condition_variable _saverWake;
    std::deque<TrashTask> _saverTasks;
    // Batches handed over and not saved yet (the one being saved included):
    // their places are still retrievable.
    std::deque<std::shared_ptr<const TrashBatch>> _unsaved;
    // Batches the trash thread could not save; they go back to the trash.
    std::vector<std::shared_ptr<const TrashBatch>> _unsavable;
    bool _saverBusy = false;
    bool _saverStopping = false;
    std::condition_variable _saverIdle;
    // Last size of the database read, for the images processed while it is busy.
    long long _databaseBytes = 0;

    int _iteration = 0;
    // WM place to the iteration it entered WM or came back from the database.
    std::map<int, int> _lastAccess;
    // Places that came back from the long-term memory.
    std::set<int> _reactivated;
};

} // namespace zelmar
