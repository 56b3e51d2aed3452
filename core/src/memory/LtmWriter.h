#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "detector/Signature.h"
#include "memory/LtmDatabase.h"

namespace zelmar {

// The trash thread: writes the places of the memory to the database as they
// are made and changed, so that a crash loses at most the last moments and no
// image ever waits for the disk. Writes queued within a short delay are
// committed together (one transaction, images encoded first, outside the
// database lock). A failed commit is reported at once and its new places are
// counted as not saved.
class LtmWriter {
public:
    // One place to write.
    struct Place {
        // Without its image (see image).
        Signature signature;
        LtmDatabase::Place memory = LtmDatabase::kWorking;
        // Its words are stored already: only the node and its links change.
        bool wordsStored = false;
        // To encode and store; empty when stored already or not kept.
        cv::Mat image;
    };
    // What one image changed in the memory, written in order.
    struct Task {
        std::vector<Place> places;
        // The dictionary's words of ids firstWordId.. not stored yet.
        cv::Mat words;
        int firstWordId = 1;
        // Merged place to the place it lives on in.
        std::vector<std::pair<int, int>> children;
        bool rawDataKept = true;
    };

    // Writes into db, which it uses under dbMutex only.
    LtmWriter(LtmDatabase& db, std::mutex& dbMutex);
    ~LtmWriter();
    LtmWriter(const LtmWriter&) = delete;
    LtmWriter& operator=(const LtmWriter&) = delete;

    // A commit waits for this many new places or words, or for the delay.
    void setChunk(int places, int words);
    // Never waits for the disk.
    void queue(Task task);
    // Waits until everything queued is committed or failed.
    void flush();
    // Forgets what is queued (the memory is deleted).
    void discard();
    // The newest queued copy of a place not committed yet.
    bool findPending(int id, Signature& signature) const;
    cv::Mat pendingImage(int id) const;
    // New places whose commit failed, since the start.
    int unsavedPlaces() const { return _unsaved; }
    // Counts places that could not even be queued (no database).
    void countUnsaved(int places) { _unsaved += places; }
    // The first dictionary word a failed commit lost (0 when none); the
    // words from there are to be handed over again.
    int takeLostWords() { return _lostWordsFrom.exchange(0); }
    // The highest dictionary word id committed, with every one below it.
    int committedWords() const { return _committedWords; }
    // The database holds words 1..last already (a memory opened again).
    void setCommittedWords(int last) { _committedWords = last; }

    // The longest a queued write waits for others to join its commit.
    static constexpr std::chrono::milliseconds kCommitDelay{500};

private:
    void run();
    // Encodes the images, then writes every task in one transaction.
    bool write(const std::vector<Task>& tasks, std::string& error);
    void reportFailure(const std::vector<Task>& tasks, const std::string& error);
    void noteCommittedWords(const std::vector<Task>& tasks);

    LtmDatabase& _db;
    std::mutex& _dbMutex;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Task> _tasks;
    // Taken by the thread and being written: still searched by findPending().
    std::vector<Task> _writing;
    std::chrono::steady_clock::time_point _oldest;
    int _chunkPlaces = 20;
    int _chunkWords = 4000;
    int _queuedPlaces = 0;
    int _queuedWords = 0;
    bool _flushing = false;
    bool _stopping = false;
    bool _busy = false;
    std::thread _thread;

    std::atomic<int> _unsaved{0};
    std::atomic<int> _lostWordsFrom{0};
    std::atomic<int> _committedWords{0};
    // Failures after the first are summed up now and then, not one line each.
    std::chrono::steady_clock::time_point _lastReport;
    int _failures = 0;
};

} // namespace zelmar
