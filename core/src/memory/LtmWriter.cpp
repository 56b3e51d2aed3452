/*
 * Gathers database writes from callers and commits them in batches on one background thread.
 * queue() adds tasks under _mutex; run() moves them all into _writing, frees the mutex while
 * write() encodes images, joins words and saves, then takes it back to record the outcome. Success
 * goes through noteCommitted(), failure through keepImages() and then retryLater(), which puts the
 * tasks back in front. _wake rouses the thread; _idle tells flush(), discard() and abandon() that
 * a try has ended. The thread alone changes _writing, and under _mutex, so lookups may read it
 * during a write.
 */
#include "memory/LtmWriter.h"

#include <algorithm>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <korvo/ULogger.h>
#include <korvo/UTimer.h>

#include "zelmar/core/GuardedImageDecoder.h"

namespace zelmar {

namespace {

int newPlaces(const LtmWriter::Task& task)
{
    int count = 0;
    for (const auto& place : task.places)
        count += place.made ? 1 : 0;
    return count;
}

// Takes the deque of queued tasks as well as a vector; for a single Task the call in the loop
// picks the plain overload above, so this does not recurse into itself.
template <typename Tasks>
int newPlaces(const Tasks& tasks)
{
    int count = 0;
    for (const auto& task : tasks)
        count += newPlaces(task);
    return count;
}

// The tasks' words, one block from the first: they follow each other, or
// repeat ones a failed commit lost (which never change).
bool joinWords(const std::vector<std::pair<int, cv::Mat>>& blocks, int& firstWordId, cv::Mat& words, std::string& error)
{
    if (blocks.empty())
        return true;
    int first = blocks.front().first, end = first;
    for (const auto& b : blocks) {
        first = std::min(first, b.first);
        end = std::max(end, b.first + b.second.rows);
    }
    // The first block sets the width and type, which the others must share. Blocks (5, 3 rows) and
    // (8, 2 rows) give first 5, end 10 and five rows, ids 5 to 9.
    words.create(end - first, blocks.front().second.cols, blocks.front().second.type());
    // create() leaves the rows uninitialised, so each one a block fills is marked. Blocks (5, 3
    // rows) and (9, 1 row) leave the row of id 8 unmarked, and the join fails rather than store
    // garbage.
    std::vector<bool> covered(static_cast<size_t>(end - first), false);
    for (const auto& b : blocks) {
        b.second.copyTo(words.rowRange(b.first - first, b.first - first + b.second.rows));
        std::fill(covered.begin() + (b.first - first), covered.begin() + (b.first - first + b.second.rows), true);
    }
    if (std::find(covered.begin(), covered.end(), false) != covered.end()) {
        error = "the words to save have a gap";
        return false;
    }
    firstWordId = first;
    return true;
}

} // namespace

LtmWriter::LtmWriter(LtmDatabase& db, std::mutex& dbMutex) : _db(db), _dbMutex(dbMutex)
{
    // Started in the body, not the initialiser list: run() uses members declared after _thread,
    // which must be constructed first.
    _thread = std::thread([this] { run(); });
}

// The flag is set under the mutex so that run() cannot miss it between its check and its wait. The
// join comes after the unlock because run() needs the mutex for its last try. The database and its
// mutex must still exist until then.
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
    // Nothing is woken here: a commit already gathering compares with the new limits at its next
    // wake.
    std::lock_guard<std::mutex> lock(_mutex);
    _chunkPlaces = std::max(1, places);
    _chunkWords = std::max(1, words);
}

void LtmWriter::queue(Task task)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Only the first task of an empty queue starts the clock, so later ones cannot push the
        // commit back: tasks queued at 0 and 400 ms are both due at 500 ms.
        if (_tasks.empty())
            _oldest = std::chrono::steady_clock::now();
        // Counted before the task is moved from. Places whose words are stored already do not
        // bring the chunk limit closer.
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
    if (_tasks.empty() && !_busy)
        return;
    // A try under way may have started before the last tasks came: the next one holds them.
    const long target = _tries + (_busy && !_tasks.empty() ? 2 : 1);
    // A nonzero count cuts short both the commit delay and the back-off in run(). With 5 tries
    // done, a try under way and tasks queued, the target is 7; with no try under way it is 6.
    ++_flushing;
    _wake.notify_all();
    _idle.wait(lock, [&] { return (_tasks.empty() && !_busy) || _tries >= target; });
    --_flushing;
}

void LtmWriter::discard()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _tasks.clear();
    // A try under way puts its tasks back when it fails.
    _idle.wait(lock, [this] { return !_busy; });
    _tasks.clear();
    _queuedPlaces = 0;
    _queuedWords = 0;
    _retrying = 0;
    _retryDelay = std::chrono::milliseconds(0);
    _failure.clear();
}

int LtmWriter::abandon()
{
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return !_busy; });
    // Every new place still queued goes to _lost, whether a try of it failed or none was made;
    // _retrying is cleared so that unsavedPlaces() does not count the failed ones twice.
    const int places = newPlaces(_tasks);
    _lost += places;
    _retrying = 0;
    _tasks.clear();
    _queuedPlaces = 0;
    _queuedWords = 0;
    _retryDelay = std::chrono::milliseconds(0);
    const std::string failure = std::exchange(_failure, std::string());
    lock.unlock();
    if (places > 0)
        UERROR("%d places are not saved to \"%s\": %s (%d not saved in all)", places, _db.path().c_str(),
               failure.c_str(), unsavedPlaces());
    return places;
}

std::string LtmWriter::failure() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _failure;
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
    // Newest first: _tasks holds what was queued after _writing was taken, and both are walked
    // from the back, so the first match is the latest copy.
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
    std::vector<uchar> encoded;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        const Place* found = nullptr;
        auto search = [&](const auto& tasks) {
            for (const auto& task : tasks)
                for (const auto& place : task.places)
                    if (place.signature.id == id && (!place.image.empty() || !place.encodedImage.empty()))
                        found = &place;
        };
        search(_writing);
        if (!found)
            search(_tasks);
        if (!found)
            return cv::Mat();
        // The returned Mat shares the pixels by reference count, so they outlive the place's own
        // release of the image.
        if (!found->image.empty())
            return found->image;
        // Copied under the lock, since the place may be moved or cleared once it is released;
        // decoding then runs without holding up queue().
        encoded = found->encodedImage;
    }
    std::string reason;
    return GuardedImageDecoder(cv::IMREAD_UNCHANGED).decode(encoded, reason);
}

void LtmWriter::run()
{
    std::unique_lock<std::mutex> lock(_mutex);
    bool triedWhileStopping = false;
    for (;;) {
        _wake.wait(lock, [this] { return _stopping || !_tasks.empty(); });
        // Stopping: one last try, then what failed stays failed.
        if (_tasks.empty() || (_stopping && triedWhileStopping))
            return;
        if (_retryDelay.count() > 0) {
            // New tasks do not shorten the back-off; only a flush or the stop does.
            _wake.wait_until(lock, _retryAt, [this] { return _stopping || _flushing > 0; });
        } else {
            // Others may join the commit, up to the chunk or the delay.
            _wake.wait_until(lock, _oldest + kCommitDelay, [this] {
                return _stopping || _flushing > 0 || _queuedPlaces >= _chunkPlaces || _queuedWords >= _chunkWords;
            });
        }
        // Notes whether this try began after the stop. One begun earlier does not count as the
        // last, so tasks queued during it still get theirs.
        triedWhileStopping = _stopping;
        _writing.assign(std::make_move_iterator(_tasks.begin()), std::make_move_iterator(_tasks.end()));
        _tasks.clear();
        _queuedPlaces = 0;
        _queuedWords = 0;
        _busy = true;
        lock.unlock();
        std::string error;
        std::vector<std::vector<uchar>> images;
        const bool ok = write(_writing, images, error);
        std::string report;
        lock.lock();
        if (ok) {
            report = noteCommitted();
        } else {
            // Must come before retryLater(), which moves the tasks out of _writing.
            keepImages(images);
            report = retryLater(error);
        }
        _writing.clear();
        _busy = false;
        ++_tries;
        _idle.notify_all();
        // The text is built under the mutex but logged without it, so a slow log does not block
        // callers.
        if (!report.empty()) {
            lock.unlock();
            if (ok)
                UWARN("%s", report.c_str());
            else
                UERROR("%s", report.c_str());
            lock.lock();
        }
    }
}

bool LtmWriter::write(const std::vector<Task>& tasks, std::vector<std::vector<uchar>>& images, std::string& error)
{
    UTimer timer;
    // Encoded before the transaction: readers of the database never wait for it.
    std::vector<LtmDatabase::Entry> entries;
    std::vector<std::pair<int, int>> children;
    std::vector<std::pair<int, cv::Mat>> blocks;
    bool rawDataKept = true;
    size_t count = 0;
    for (const auto& task : tasks)
        count += task.places.size();
    // Sized once for all places: the entries keep pointers into this vector, and growing it later
    // would leave them dangling.
    images.assign(count, {});
    size_t index = 0;
    for (const auto& task : tasks) {
        for (const auto& place : task.places) {
            LtmDatabase::Entry entry;
            entry.signature = &place.signature;
            entry.place = place.memory;
            entry.wordsStored = place.wordsStored;
            // Bytes kept from a failed try are used again, so an image is not encoded twice.
            if (task.rawDataKept && !place.encodedImage.empty()) {
                entry.encodedImage = &place.encodedImage;
            } else if (task.rawDataKept && !place.image.empty()) {
                images[index] = LtmDatabase::encodeImage(place.image, task.imageFormat);
                entry.encodedImage = &images[index];
            }
            entries.push_back(entry);
            ++index;
        }
        if (!task.words.empty())
            blocks.emplace_back(task.firstWordId, task.words);
        children.insert(children.end(), task.children.begin(), task.children.end());
        // Whether an image is stored follows its own task's flag; the value passed to save() is
        // that of the last task.
        rawDataKept = task.rawDataKept;
    }
    int firstWordId = 1;
    cv::Mat words;
    if (!joinWords(blocks, firstWordId, words, error))
        return false;
    {
        // Taken only after encoding and joining, and while run() has released _mutex, so the two
        // locks are not nested here.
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

void LtmWriter::keepImages(std::vector<std::vector<uchar>>& images)
{
    // The next try stores the same bytes: the raw images need not wait in RAM.
    size_t index = 0;
    for (auto& task : _writing) {
        for (auto& place : task.places) {
            if (index < images.size() && !images[index].empty()) {
                place.encodedImage = std::move(images[index]);
                place.image.release();
            }
            // Advances for places without an image too, to stay in step with the order in which
            // write() filled the slots.
            ++index;
        }
    }
}

std::string LtmWriter::retryLater(const std::string& error)
{
    for (auto& task : _writing) {
        // The flag makes a task count once in _retrying, however many tries fail.
        if (!task.failed) {
            task.failed = true;
            _retrying += newPlaces(task);
        }
    }
    _tasks.insert(_tasks.begin(), std::make_move_iterator(_writing.begin()), std::make_move_iterator(_writing.end()));
    // The waits run 250, 500, 1000, 2000, 4000 and then 8000 ms for each further failure.
    _retryDelay = _retryDelay.count() == 0 ? kFirstRetryDelay : std::min(2 * _retryDelay, kLongestRetryDelay);
    const auto now = std::chrono::steady_clock::now();
    _retryAt = now + _retryDelay;
    _failure = error;
    ++_failures;
    // The first failure since a commit is reported at once, later ones only when ten seconds have
    // passed since the last report.
    if (_failures > 1 && now - _lastReport < std::chrono::seconds(10))
        return std::string();
    _lastReport = now;
    return std::to_string(_retrying.load()) + " places not saved yet to \"" + _db.path() + "\": " + error + " (tried " +
           std::to_string(_failures) + (_failures == 1 ? " time" : " times") + ", trying again)";
}

std::string LtmWriter::noteCommitted()
{
    int recovered = 0;
    for (const auto& task : _writing) {
        const int places = newPlaces(task);
        _saved += places;
        if (task.failed)
            recovered += places;
    }
    // Only tasks marked as failed were ever added to _retrying, so only their places are taken
    // off.
    _retrying -= recovered;
    noteCommittedWords(_writing);
    std::string report;
    if (_failures > 0)
        report = "The memory database \"" + _db.path() + "\" takes writes again: " + std::to_string(recovered) +
                 " places saved after " + std::to_string(_failures) + " failed tries";
    _failures = 0;
    _retryDelay = std::chrono::milliseconds(0);
    _failure.clear();
    return report;
}

void LtmWriter::noteCommittedWords(const std::vector<Task>& tasks)
{
    // Words are handed over in id order, each block following the last one:
    // the mark only moves over a block that starts at or below it.
    int committed = _committedWords;
    // With 10 committed, a block of 5 rows from id 11 moves the mark to 15; one from id 12 leaves
    // it, since 11 is not known to be stored. A repeated block cannot lower it.
    for (const auto& task : tasks)
        if (!task.words.empty() && task.firstWordId <= committed + 1)
            committed = std::max(committed, task.firstWordId + task.words.rows - 1);
    _committedWords = committed;
}

} // namespace zelmar
