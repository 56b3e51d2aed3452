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
// database lock). A failed commit is reported at once and stays queued, in
// order, ahead of what comes next: it is tried again, waiting longer after
// each failure, until it commits or the memory closes. Its new places count
// as not saved while they wait and no longer once they committed.
class LtmWriter {
public:
    // One place to write.
    struct Place {
        // Without its image (see image).
        Signature signature;
        LtmDatabase::Place memory = LtmDatabase::kWorking;
        // Its words are stored already: only the node and its links change.
        bool wordsStored = false;
        // Made by this image: the write that stores it for the first time
        // (what "places not saved" counts).
        bool made = false;
        // To encode and store; empty when stored already or not kept.
        cv::Mat image;
        // The image encoded by the first try, kept for the next ones (the
        // raw image is then let go).
        std::vector<uchar> encodedImage;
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
        LtmDatabase::ImageFormat imageFormat = LtmDatabase::kJpeg;
        // A commit holding it failed: its new places count as not saved.
        bool failed = false;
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
    // Tries everything queued now, without waiting for the back-off, and
    // waits for that try: on return nothing is queued unless it failed.
    void flush();
    // Forgets what is queued (the memory is deleted).
    void discard();
    // Gives up on what is still queued (the memory closes): its new places
    // stay counted as not saved. Returns how many they are.
    int abandon();
    // The newest queued copy of a place not committed yet.
    bool findPending(int id, Signature& signature) const;
    cv::Mat pendingImage(int id) const;
    // New places not saved at this moment: waiting for a retry, given up
    // or made without a database, since the start.
    int unsavedPlaces() const { return _retrying + _lost; }
    // Counts places that could not even be queued (no database), or that a
    // failed write-back of a database in RAM lost.
    void countUnsaved(int places) { _lost += places; }
    // The last failure's reason while commits fail; empty once one commits.
    std::string failure() const;
    // New places committed since the start.
    int savedPlaces() const { return _saved; }
    // The highest dictionary word id committed, with every one below it.
    int committedWords() const { return _committedWords; }
    // The database holds words 1..last already (a memory opened again).
    void setCommittedWords(int last) { _committedWords = last; }

    // The longest a queued write waits for others to join its commit.
    static constexpr std::chrono::milliseconds kCommitDelay{500};
    // After a failure, the wait before the next try, doubled by each one up
    // to the longest (each try also waits the database's busy timeout).
    static constexpr std::chrono::milliseconds kFirstRetryDelay{250};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{8000};

private:
    void run();
    // Encodes the images (into images, one per place, empty when stored
    // already or none), then writes every task in one transaction.
    bool write(const std::vector<Task>& tasks, std::vector<std::vector<uchar>>& images, std::string& error);
    // Under _mutex, after a try of _writing: what to log, if anything.
    std::string retryLater(const std::string& error);
    std::string noteCommitted();
    void keepImages(std::vector<std::vector<uchar>>& images);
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
    int _flushing = 0;
    bool _stopping = false;
    bool _busy = false;
    // Tries done, for flush().
    long _tries = 0;
    std::chrono::steady_clock::time_point _retryAt;
    std::chrono::milliseconds _retryDelay{0};
    std::string _failure;
    std::thread _thread;

    // New places of the failed tasks queued, and those given up for good.
    std::atomic<int> _retrying{0};
    std::atomic<int> _lost{0};
    std::atomic<int> _saved{0};
    std::atomic<int> _committedWords{0};
    // Failures after the first are summed up now and then, not one line each.
    std::chrono::steady_clock::time_point _lastReport;
    int _failures = 0;
};

} // namespace zelmar
