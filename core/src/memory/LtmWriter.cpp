/*
 * Queued changes to the memory are gathered into batches, and one background thread commits each
 * batch to the database in a single transaction. Callers add tasks under one mutex. The thread
 * moves them all to a second list, releases that mutex, encodes and writes, then clears the list
 * and wakes whoever waits for it to be idle. Lookups search both lists, so a place stays findable
 * until its commit has ended. The database has its own mutex, taken only around the save. A failed
 * batch is not retried here: its new places are counted and its lowest word id is kept for the
 * caller to fetch.
 */
#include "memory/LtmWriter.h"

#include <algorithm>

#include <opencv2/core.hpp>

#include <korvo/ULogger.h>
#include <korvo/UTimer.h>

namespace zelmar {

namespace {

// Places whose words are stored already have a row, so a failed update of them is not a lost
// place: three places with one such count as 2.
int newPlaces(const std::vector<LtmWriter::Task>& tasks)
{
    int count = 0;
    for (const auto& task : tasks)
        for (const auto& place : task.places)
            count += place.wordsStored ? 0 : 1;
    return count;
}

// The tasks' words, one block from the first: they follow each other, or
// repeat ones a failed commit lost (which never change).
bool joinWords(const std::vector<std::pair<int, cv::Mat>>& blocks, int& firstWordId, cv::Mat& words, std::string& error)
{
    if (blocks.empty())
        return true;
    // The end is one past the last id: blocks of 5 rows from 11 and 3 rows from 16 give first 11,
    // end 19 and 8 rows.
    int first = blocks.front().first, end = first;
    for (const auto& b : blocks) {
        first = std::min(first, b.first);
        end = std::max(end, b.first + b.second.rows);
    }
    words.create(end - first, blocks.front().second.cols, blocks.front().second.type());
    std::vector<bool> covered(static_cast<size_t>(end - first), false);
    for (const auto& b : blocks) {
        b.second.copyTo(words.rowRange(b.first - first, b.first - first + b.second.rows));
        std::fill(covered.begin() + (b.first - first), covered.begin() + (b.first - first + b.second.rows), true);
    }
    // With 5 rows from 11 and the next block from 18, ids 16 and 17 are in no block; their rows
    // would hold undefined values, so the batch fails before the database is touched.
    if (std::find(covered.begin(), covered.end(), false) != covered.end()) {
        error = "the words to save have a gap";
        return false;
    }
    firstWordId = first;
    return true;
}

} // namespace

// The thread starts in the body, once every member is initialised, since it uses them at once. The
// database and its mutex must outlive this object.
LtmWriter::LtmWriter(LtmDatabase& db, std::mutex& dbMutex) : _db(db), _dbMutex(dbMutex)
{
    _thread = std::thread([this] { run(); });
}

// Tasks still queued are written before the join returns: the loop ends only when it finds the
// queue empty.
LtmWriter::~LtmWriter()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    _thread.join();
}

void LtmWriter::setChunk(int places, int words)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _chunkPlaces = std::max(1, places);
    _chunkWords = std::max(1, words);
}

void LtmWriter::queue(Task task)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Only the first task of a batch sets the time, so later ones cannot push its commit back.
        if (_tasks.empty())
            _oldest = std::chrono::steady_clock::now();
        for (const auto& place : task.places) {
            if (!place.wordsStored) {
                ++_queuedPlaces;
                _queuedWords += static_cast<int>(place.signature.words.size());
            }
        }
        _tasks.push_back(std::move(task));
    }
    _wake.notify_all();
}

void LtmWriter::flush()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _flushing = true;
    _wake.notify_all();
    // An empty queue is not enough: the thread may have taken the tasks and still be writing them.
    _idle.wait(lock, [this] { return _tasks.empty() && !_busy; });
    _flushing = false;
}

void LtmWriter::discard()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _tasks.clear();
    _queuedPlaces = 0;
    _queuedWords = 0;
    // A batch already taken is not called back; waiting for it means that it cannot reach the
    // database after the return.
    _idle.wait(lock, [this] { return !_busy; });
}

bool LtmWriter::findPending(int id, Signature& signature) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto search = [&](const Task& task) {
        for (auto place = task.places.rbegin(); place != task.places.rend(); ++place) {
            if (place->signature.id == id) {
                signature = place->signature;
                return true;
            }
        }
        return false;
    };
    // Newest first: the queue from its back, then the batch being written, which is older. When
    // nothing matches, the signature is left as it was.
    for (auto task = _tasks.rbegin(); task != _tasks.rend(); ++task)
        if (search(*task))
            return true;
    for (auto task = _writing.rbegin(); task != _writing.rend(); ++task)
        if (search(*task))
            return true;
    return false;
}

cv::Mat LtmWriter::pendingImage(int id) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Copies without an image are passed over, as a later update of a place may carry none.
    auto search = [&](const auto& tasks) {
        for (const auto& task : tasks)
            for (const auto& place : task.places)
                if (place.signature.id == id && !place.image.empty())
                    return place.image;
        return cv::Mat();
    };
    const cv::Mat writing = search(_writing);
    return writing.empty() ? search(_tasks) : writing;
}

void LtmWriter::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
        if (_tasks.empty())
            return;
        // Others may join the commit, up to the chunk or the delay.
        _wake.wait_until(lock, _oldest + kCommitDelay, [this] {
            return _stopping || _flushing || _queuedPlaces >= _chunkPlaces || _queuedWords >= _chunkWords;
        });
        // Moved under the same lock that empties the queue, so a lookup never falls between the
        // two lists. The thread then reads this list unlocked, as it alone changes it.
        _writing.assign(std::make_move_iterator(_tasks.begin()), std::make_move_iterator(_tasks.end()));
        _tasks.clear();
        _queuedPlaces = 0;
        _queuedWords = 0;
        _busy = true;
        lock.unlock();
        std::string error;
        if (write(_writing, error))
            noteCommittedWords(_writing);
        else
            reportFailure(_writing, error);
        lock.lock();
        _writing.clear();
        _busy = false;
        _idle.notify_all();
    }
}

bool LtmWriter::write(const std::vector<Task>& tasks, std::string& error)
{
    UTimer timer;
    // Encoded before the transaction: readers of the database never wait for it.
    std::vector<std::vector<uchar>> images;
    std::vector<LtmDatabase::Entry> entries;
    std::vector<std::pair<int, int>> children;
    std::vector<std::pair<int, cv::Mat>> blocks;
    bool rawDataKept = true;
    size_t count = 0;
    for (const auto& task : tasks)
        count += task.places.size();
    // Entries point at elements of this vector; without the reserve, growth would move them and
    // leave those pointers dangling.
    images.reserve(count);
    for (const auto& task : tasks) {
        for (const auto& place : task.places) {
            LtmDatabase::Entry entry;
            entry.signature = &place.signature;
            entry.place = place.memory;
            entry.wordsStored = place.wordsStored;
            if (task.rawDataKept && !place.image.empty()) {
                images.push_back(LtmDatabase::encodeImage(place.image));
                entry.encodedImage = &images.back();
            }
            entries.push_back(entry);
        }
        if (!task.words.empty())
            blocks.emplace_back(task.firstWordId, task.words);
        children.insert(children.end(), task.children.begin(), task.children.end());
        rawDataKept = task.rawDataKept;
    }
    int firstWordId = 1;
    cv::Mat words;
    if (!joinWords(blocks, firstWordId, words, error))
        return false;
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        if (!_db.isOpen()) {
            error = "the database is not open";
            return false;
        }
        if (!_db.save(entries, words, firstWordId, rawDataKept, error, children))
            return false;
    }
    UDEBUG("%d places written in %.1f ms", static_cast<int>(entries.size()), timer.ticks() * 1000.0);
    return true;
}

void LtmWriter::reportFailure(const std::vector<Task>& tasks, const std::string& error)
{
    const int places = newPlaces(tasks);
    _unsaved += places;
    for (const auto& task : tasks) {
        // The lowest lost id is kept, 0 standing for none: failures from 40 and then 25 leave 25,
        // so handing over from there covers both.
        const int lost = _lostWordsFrom;
        if (!task.words.empty() && (lost == 0 || task.firstWordId < lost))
            _lostWordsFrom = task.firstWordId;
    }
    ++_failures;
    const auto now = std::chrono::steady_clock::now();
    // The first failure is logged at once, later ones only when more than ten seconds have passed
    // since the last report; the running total covers those left out.
    if (_failures == 1 || now - _lastReport > std::chrono::seconds(10)) {
        _lastReport = now;
        UERROR("%d places not saved to \"%s\": %s (%d not saved so far)", places, _db.path().c_str(), error.c_str(),
               _unsaved.load());
    }
}

void LtmWriter::noteCommittedWords(const std::vector<Task>& tasks)
{
    // Words are handed over in id order, each block following the last one
    // unless a failure sent some again: the mark only moves over a block that
    // starts at or below it.
    int committed = _committedWords;
    // With 100 committed, 20 rows from 101 move the mark to 120, while a block from 130 leaves it
    // there, as 121 to 129 are not known to be stored. A repeated block never lowers it.
    for (const auto& task : tasks)
        if (!task.words.empty() && task.firstWordId <= committed + 1)
            committed = std::max(committed, task.firstWordId + task.words.rows - 1);
    _committedWords = committed;
}

} // namespace zelmar
