#include "memory/LongTermMemory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <tuple>
#include <utility>

#include <korvo/ULogger.h>
#include <korvo/UTimer.h>

#include "detector/Memory.h"
#include "detector/VWDictionary.h"

namespace zelmar {

LongTermMemory::LongTermMemory(Memory& memory, VWDictionary& dictionary) : _memory(memory), _dictionary(dictionary) {}

LongTermMemory::~LongTermMemory()
{
    waitSaver();
}

void LongTermMemory::setOptions(const Options& options)
{
    _options = options;
    _writer.setChunk(options.minSignaturesToSave, options.minWordsToSave);
    WorkingMemoryCeiling::Options ceiling;
    ceiling.limit = options.timeThr;
    ceiling.aimedShare = kAimedShare;
    ceiling.floor = options.minWorkingMemory;
    ceiling.window = static_cast<int>(kRecentImages);
    ceiling.maxWords = options.maxWordsInMemory;
    _ceiling.setOptions(ceiling);
}

bool LongTermMemory::open(const std::string& path, const LtmDatabase::Options& options, std::string& error)
{
    close();
    std::lock_guard<std::mutex> lock(_dbMutex);
    if (!_lock.acquire(path, error))
        return false;
    if (!_db.open(path, options, error)) {
        _lock.release();
        return false;
    }
    _savedAtOpen = _writer.savedPlaces();
    if (!options.inMemory) {
        LtmDatabase::Options reading = options;
        reading.reader = true;
        // The processing thread reads through it and never waits for a lock
        // long: a read that finds the file busy is tried with a later image.
        reading.busyTimeoutMs = std::min(options.busyTimeoutMs, kReaderWaitMs);
        if (!_reader.open(path, reading, error)) {
            _db.close();
            _lock.release();
            return false;
        }
    }
    return true;
}

bool LongTermMemory::close(std::string* error)
{
    waitSaver();
    // The run ends: what still fails to commit is not saved.
    const int abandoned = _writer.abandon();
    // The reader first: the last connection takes the file out of its log.
    _reader.close();
    std::lock_guard<std::mutex> lock(_dbMutex);
    const bool inMemory = _db.isOpen() && _db.options().inMemory;
    std::string closeError;
    const bool closed = _db.close(&closeError);
    _lock.release();
    // The file keeps what it held before: the places of this session are lost.
    const int lost = !closed && inMemory ? _writer.savedPlaces() - _savedAtOpen : 0;
    if (lost > 0)
        _writer.countUnsaved(lost);
    if (error && (abandoned > 0 || !closed)) {
        *error = closed ? std::string() : closeError;
        if (abandoned + lost > 0)
            *error += (error->empty() ? "" : "; ") + std::to_string(abandoned + lost) + " places not saved";
    }
    return closed && abandoned == 0;
}

bool LongTermMemory::restoreWords(std::string& error)
{
    std::lock_guard<std::mutex> lock(_dbMutex);
    _savedWords = _db.wordsCount();
    if (_savedWords > 0 && _dictionary.options().incremental) {
        // Only the words of the places loaded come to RAM (loadAll()); the
        // others wait in the database for a place that holds them.
        if (_db.lastWordId() != _savedWords) {
            error = "the words of \"" + _db.path() + "\" do not follow each other";
            return false;
        }
        _dictionary.clear();
        _dictionary.reserveIds(_savedWords);
        _restoreRecentWords = true;
    }
    _writer.setCommittedWords(_savedWords);
    return true;
}

int LongTermMemory::loadAll()
{
    waitSaver();
    std::lock_guard<std::mutex> lock(_dbMutex);
    int count = 0;
    std::string error;
    for (const LtmDatabase::Place place : {LtmDatabase::kWorking, LtmDatabase::kShortTerm}) {
        for (const int id : _db.ids(place)) {
            Signature s;
            if (!_db.load(id, s, error, false)) {
                UWARN("Place %d cannot be loaded: %s", id, error.c_str());
                continue;
            }
            if (_memory.putBack(std::move(s), place == LtmDatabase::kShortTerm)) {
                _lastAccess[id] = _iteration;
                ++count;
            }
        }
    }
    // The words of the places loaded, and the newest ones as far as RAM
    // keeps words, as the session left them.
    std::vector<int> words;
    if (std::exchange(_restoreRecentWords, false))
        for (int id = std::max(1, _savedWords - _options.wordsKeptInRam + 1); id <= _savedWords; ++id)
            words.push_back(id);
    for (const auto& s : _memory.signatures())
        for (const auto& word : s.second.wordCounts)
            if (!_dictionary.contains(word.first))
                words.push_back(word.first);
    _longTermCount = _db.longTermCount();
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    addStoredWords(_db, words);
    return count;
}

LtmDatabase::Place LongTermMemory::placeOf(int id) const
{
    return _memory.inWorkingMemory(id) ? LtmDatabase::kWorking : LtmDatabase::kShortTerm;
}

bool LongTermMemory::saveAll(std::string& error)
{
    if (!_db.isOpen()) {
        error = "the database is not open";
        return false;
    }
    // The places are stored as they are made: only where each one is now
    // changes. Queued behind the writes still waiting, so that it never
    // reaches a place before its first write.
    handOffTrash(0, cv::Mat());
    LtmWriter::Task task;
    for (const auto& s : _memory.signatures()) {
        LtmWriter::Place place;
        place.signature = s.second;
        place.memory = placeOf(s.first);
        place.wordsStored = true;
        task.places.push_back(std::move(place));
    }
    const int words = _dictionary.lastId();
    if (words > _savedWords)
        task.words = _dictionary.wordsFrom(_savedWords + 1);
    task.firstWordId = _savedWords + 1;
    _savedWords = std::max(_savedWords, words);
    task.rawDataKept = _options.rawDataKept;
    task.imageFormat = _options.imageFormat;
    _writer.queue(std::move(task));
    waitSaver();
    const std::string failure = _writer.failure();
    if (failure.empty())
        return true;
    error = std::to_string(_writer.unsavedPlaces()) + " places not saved yet: " + failure;
    return false;
}

void LongTermMemory::clear()
{
    _writer.discard();
    _task = LtmWriter::Task();
    _trash.clear();
    _images.clear();
    _shownImages.clear();
    _lastAccess.clear();
    _reactivated.clear();
    _longTermPostings.clear();
    _indexed.clear();
    _wordsLeaving.clear();
    _longTermCount = 0;
    _recentProcessing.clear();
    _ceiling.reset();
}

void LongTermMemory::merged(int child, int parent)
{
    _lastAccess.erase(child);
    _images.erase(child);
    if (_db.isOpen())
        _task.children.emplace_back(child, parent);
}

void LongTermMemory::folded(int child, int parent, const WordKeypoints& replaced)
{
    merged(child, parent);
    _reactivated.erase(child);
    if (!_memory.signature(parent) || !_db.isOpen())
        return;
    queueUpdate(parent, false);
    for (const auto& word : replaced)
        if (!_memory.holdsWord(word.first))
            _wordsLeaving.push_back(word.first);
}

void LongTermMemory::queueUpdate(int id, bool wordsStored)
{
    const Signature* s = _memory.signature(id);
    if (!s)
        return;
    LtmWriter::Place place;
    place.signature = *s;
    place.memory = placeOf(id);
    place.wordsStored = wordsStored;
    _task.places.push_back(std::move(place));
}

float LongTermMemory::handOffTrash(int currentId, const cv::Mat& image)
{
    UTimer timer;
    const Signature* current = currentId > 0 ? _memory.signature(currentId) : nullptr;
    if (!_db.isOpen()) {
        if (current) {
            _writer.countUnsaved(1);
            if (!image.empty())
                _images[currentId] = image;
        }
        _task = LtmWriter::Task();
        return static_cast<float>(timer.ticks() * 1000.0);
    }
    if (current) {
        LtmWriter::Place place;
        place.signature = *current;
        place.memory = placeOf(currentId);
        place.made = true;
        if (_options.rawDataKept)
            place.image = image;
        // The new place goes first: the links of the others reach it.
        _task.places.insert(_task.places.begin(), std::move(place));
        // The places it links to link back to it now.
        for (const int n : current->neighbors)
            queueUpdate(n);
        for (const int l : current->loopClosureIds)
            queueUpdate(l);
    }
    if (_task.places.empty() && _task.children.empty())
        return 0.0f;
    const int words = _dictionary.lastId();
    if (words > _savedWords)
        _task.words = _dictionary.wordsFrom(_savedWords + 1);
    _task.firstWordId = _savedWords + 1;
    _savedWords = std::max(_savedWords, words);
    _task.rawDataKept = _options.rawDataKept;
    _task.imageFormat = _options.imageFormat;
    _writer.queue(std::move(_task));
    _task = LtmWriter::Task();
    return static_cast<float>(timer.ticks() * 1000.0);
}

cv::Mat LongTermMemory::placeImage(int id) const
{
    if (id <= 0)
        return cv::Mat();
    const auto shown = std::find_if(_shownImages.begin(), _shownImages.end(),
                                    [id](const std::pair<int, cv::Mat>& entry) { return entry.first == id; });
    if (shown != _shownImages.end()) {
        // Kept among the newest.
        std::rotate(_shownImages.begin(), shown, shown + 1);
        return _shownImages.front().second;
    }
    cv::Mat image;
    const auto inRam = _images.find(id);
    if (inRam != _images.end()) {
        image = inRam->second;
    } else {
        image = _writer.pendingImage(id);
        if (image.empty() && _reader.isOpen()) {
            image = _reader.loadImage(id);
        } else if (image.empty()) {
            std::unique_lock<std::mutex> lock(_dbMutex, std::try_to_lock);
            if (lock.owns_lock())
                image = _db.loadImage(id);
        }
    }
    if (!image.empty()) {
        _shownImages.emplace_front(id, image);
        if (_shownImages.size() > kShownImages)
            _shownImages.pop_back();
    }
    return image;
}

long long LongTermMemory::refreshDatabaseBytes()
{
    if (_reader.isOpen()) {
        _databaseBytes = _reader.sizeBytes();
        return _databaseBytes;
    }
    std::unique_lock<std::mutex> lock(_dbMutex, std::try_to_lock);
    if (lock.owns_lock())
        _databaseBytes = _db.sizeBytes();
    return _databaseBytes;
}

void LongTermMemory::waitSaver()
{
    _writer.flush();
}

float LongTermMemory::recentAverageTime() const
{
    // Too few images yet to tell the core from one image.
    if (_recentProcessing.size() < kRecentImages)
        return 0.0f;
    float total = 0.0f;
    for (const float seconds : _recentProcessing)
        total += seconds;
    return total / static_cast<float>(_recentProcessing.size());
}

int LongTermMemory::transferCount(const ImageTime& time, int extra, float average) const
{
    // Above the ceiling WM shrinks by this share of its excess per image:
    // the places leave over a few images, not all with one.
    constexpr float kShrinkImages = 8.0f;
    const int size = static_cast<int>(_memory.workingMemory().size());
    const int ceiling = _ceiling.ceiling();
    // Time to spare, or a time that smaller memories did not lower: WM may
    // grow back to its ceiling.
    const bool timeToSpare = (average > 0.0f && average < kAimedShare * _options.timeThr) ||
                             (_ceiling.timeNotFromMemory() && size < ceiling);
    int wanted = 0;
    // A slow image takes out at least what it brought in (its own place and
    // those retrieved for it) unless the last images have time to spare:
    // WM does not grow with slow images, whatever made them slow.
    if (time.processing > _options.timeThr && !timeToSpare)
        wanted = 1 + extra;
    // Late for its wait in the queue: two places leave (WM gains one per
    // image), image after image until the core keeps up with its source,
    // but only while WM takes the larger part of the processing. A core
    // slowed by anything else would lose its memory for nothing.
    else if (time.processing + time.waited > _options.timeThr && time.workingMemory > 0.5f * time.processing &&
             !timeToSpare)
        wanted = 2 + extra;
    // Between the aimed time and the limit WM holds its size.
    if (average >= kAimedShare * _options.timeThr && !timeToSpare)
        wanted = std::max(wanted, 1 + extra);
    // Past the largest memory the time and the words allow, WM goes back under it.
    if (ceiling > 0 && size > ceiling)
        wanted = std::max(wanted, 1 + extra) + static_cast<int>(std::ceil(static_cast<float>(size - ceiling) / kShrinkImages));
    // Below the floor the detector could not tell places apart any more.
    return std::max(0, std::min(wanted, size - _options.minWorkingMemory));
}

std::vector<int> LongTermMemory::transferable(int wanted, const std::set<int>& keep, int lastLoopClosureId) const
{
    const std::set<int>& wm = _memory.workingMemory();
    const int size = static_cast<int>(wm.size());
    const int recent =
        static_cast<int>(std::count_if(wm.begin(), wm.end(), [&](int id) { return id > lastLoopClosureId; }));
    const int kept = static_cast<int>(std::ceil(_options.recentWmRatio * static_cast<float>(recent)));
    // WM ids ascend: the last "kept" ones are the protected recent places.
    const int transferable = size - kept;
    std::vector<int> ids(wm.begin(), wm.end()), weights;
    std::vector<char> eligible;
    for (size_t index = 0; index < ids.size(); ++index) {
        const int id = ids[index];
        const auto access = _lastAccess.find(id);
        weights.push_back(_memory.signature(id)->weight);
        eligible.push_back(static_cast<int>(index) < transferable && !keep.count(id) &&
                           (access == _lastAccess.end() || _iteration - access->second >= _options.delayRequired));
    }
    // Lightest first: places seen again (merged views, recognised revisits)
    // stay to be recognised on the next lap. Among equal weights, the place
    // whose leaving opens the smallest gap between its WM neighbours goes,
    // then the oldest: a stretch of places thins out evenly, every other
    // place first, and an old stretch keeps a sparse memory, not none.
    std::vector<int> chosen;
    while (static_cast<int>(chosen.size()) < wanted) {
        constexpr long long kEnd = std::numeric_limits<int>::max();
        std::tuple<int, long long, int> best{std::numeric_limits<int>::max(), 0, 0};
        size_t bestIndex = ids.size();
        for (size_t i = 0; i < ids.size(); ++i) {
            if (!eligible[i])
                continue;
            const long long before = i > 0 ? ids[i] - ids[i - 1] : kEnd;
            const long long after = i + 1 < ids.size() ? ids[i + 1] - ids[i] : kEnd;
            const std::tuple<int, long long, int> rank{weights[i], before + after, ids[i]};
            if (bestIndex == ids.size() || rank < best) {
                best = rank;
                bestIndex = i;
            }
        }
        if (bestIndex == ids.size())
            break;
        chosen.push_back(ids[bestIndex]);
        const long at = static_cast<long>(bestIndex);
        ids.erase(ids.begin() + at);
        weights.erase(weights.begin() + at);
        eligible.erase(eligible.begin() + at);
    }
    return chosen;
}

int LongTermMemory::transfer(const ImageTime& time, int extra, const std::set<int>& keep, int lastLoopClosureId)
{
    // An image counts at most a few times the limit in the average: one
    // spike moves it little, a core slow image after image a lot.
    constexpr float kMostCounted = 4.0f;
    _recentProcessing.push_back(std::min(time.processing, kMostCounted * _options.timeThr));
    if (_recentProcessing.size() > kRecentImages)
        _recentProcessing.pop_front();
    if (_options.timeThr <= 0.0f)
        return 0;
    const int wanted = transferCount(time, extra, recentAverageTime());
    const std::vector<int> chosen = wanted > 0 ? transferable(wanted, keep, lastLoopClosureId) : std::vector<int>();
    for (const int id : chosen) {
        Signature s;
        if (!_memory.takeOut(id, s))
            continue;
        _lastAccess.erase(id);
        _reactivated.erase(id);
        if (!_db.isOpen()) {
            indexWords(s);
            _trash[id] = std::move(s);
            continue;
        }
        ++_longTermCount;
        for (const auto& word : s.wordCounts)
            if (!_memory.holdsWord(word.first))
                _wordsLeaving.push_back(word.first);
        // A place recognised later lives on in the newest place it closed a loop with.
        const auto& loops = s.loopClosureIds;
        if (_options.databaseCleaned && !loops.empty() && *loops.rbegin() > id)
            _task.children.emplace_back(id, *loops.rbegin());
        LtmWriter::Place place;
        place.signature = std::move(s);
        place.memory = LtmDatabase::kLongTerm;
        place.wordsStored = true;
        _task.places.push_back(std::move(place));
    }
    releaseWords();
    _ceiling.add(time.processing, static_cast<int>(_memory.workingMemory().size()), _memory.wordsHeld());
    return static_cast<int>(chosen.size());
}

bool LongTermMemory::loadStored(int id, Signature& signature) const
{
    std::string error;
    if (_reader.isOpen())
        return _reader.load(id, signature, error, false);
    // Not waiting for the trash thread: the hypothesis, if it stays
    // strong, retrieves the place with a later image.
    std::unique_lock<std::mutex> lock(_dbMutex, std::try_to_lock);
    return lock.owns_lock() && _db.load(id, signature, error, false);
}

std::set<int> LongTermMemory::linksOf(int id) const
{
    const Signature* s = _memory.signature(id);
    if (!s) {
        const auto it = _trash.find(id);
        s = it == _trash.end() ? nullptr : &it->second;
    }
    Signature stored;
    if (!s && (_writer.findPending(id, stored) || loadStored(id, stored)))
        s = &stored;
    if (!s)
        return {};
    std::set<int> links = s->neighbors;
    links.insert(s->loopClosureIds.begin(), s->loopClosureIds.end());
    return links;
}

std::vector<int> LongTermMemory::retrievable(int id, int depth) const
{
    // Nearest first, as far as the prediction reaches.
    std::vector<int> frontier{id}, wanted;
    std::set<int> seen{id};
    for (int distance = 1; distance <= depth && !frontier.empty(); ++distance) {
        std::vector<int> next;
        for (const int current : frontier) {
            for (const int n : linksOf(current)) {
                if (!seen.insert(n).second)
                    continue;
                if (!_memory.signature(n))
                    wanted.push_back(n);
                next.push_back(n);
            }
        }
        frontier.swap(next);
        if (static_cast<int>(wanted.size()) >= _options.maxRetrieved)
            break;
    }
    return wanted;
}

int LongTermMemory::retrieve(int id, int depth, int budget)
{
    return retrieveIds(retrievable(id, depth), budget);
}

void LongTermMemory::keepAround(int id, int depth)
{
    if (!_memory.inWorkingMemory(id))
        return;
    std::vector<int> frontier{id};
    std::set<int> seen{id};
    _lastAccess[id] = _iteration;
    for (int distance = 1; distance <= depth && !frontier.empty(); ++distance) {
        std::vector<int> next;
        for (const int current : frontier) {
            const Signature* s = _memory.signature(current);
            if (!s)
                continue;
            std::vector<int> links(s->neighbors.begin(), s->neighbors.end());
            links.insert(links.end(), s->loopClosureIds.begin(), s->loopClosureIds.end());
            for (const int n : links) {
                if (!seen.insert(n).second || !_memory.inWorkingMemory(n))
                    continue;
                _lastAccess[n] = _iteration;
                next.push_back(n);
            }
        }
        frontier.swap(next);
    }
}

void LongTermMemory::indexWords(const Signature& s)
{
    if (!_indexed.insert(s.id).second)
        return;
    for (const auto& word : s.wordCounts)
        _longTermPostings[word.first].push_back(s.id);
}

int LongTermMemory::revisitedPlace(const Signature& current) const
{
    // Words seen in many places tell nothing of which one this is.
    constexpr size_t kCommonWord = 64;
    // A revisit shares a good part of the image's words; a few shared by
    // chance bring back nothing useful.
    constexpr float kSharedRatio = 0.15f;
    constexpr int kSharedMin = 8;
    std::vector<int> words;
    words.reserve(current.wordCounts.size());
    for (const auto& word : current.wordCounts)
        words.push_back(word.first);
    std::vector<std::vector<int>> postings;
    if (!longTermPostings(words, static_cast<int>(kCommonWord), postings))
        return 0;
    const float places = static_cast<float>(_db.isOpen() ? _longTermCount : static_cast<int>(_indexed.size()));
    std::unordered_map<int, std::pair<float, int>> votes; // place to idf sum, shared words
    for (const auto& posting : postings) {
        if (posting.empty() || posting.size() > kCommonWord)
            continue;
        const float idf = std::log((places + 1.0f) / static_cast<float>(posting.size()));
        for (const int id : posting) {
            auto& vote = votes[id];
            vote.first += idf;
            ++vote.second;
        }
    }
    const int needed = std::max(kSharedMin, static_cast<int>(kSharedRatio * static_cast<float>(current.wordCounts.size())));
    int best = 0;
    float bestScore = 0.0f;
    for (const auto& v : votes) {
        if (v.second.second < needed || v.second.first <= bestScore || _memory.signature(v.first))
            continue;
        best = v.first;
        bestScore = v.second.first;
    }
    return best;
}

int LongTermMemory::retrieveRevisited(const Signature& current, int depth, int budget, int& place)
{
    place = 0;
    if (_options.maxRetrieved <= 0 || budget <= 0 || (_db.isOpen() ? _longTermCount <= 0 : _longTermPostings.empty()))
        return 0;
    const int found = revisitedPlace(current);
    if (!found)
        return 0;
    std::vector<int> ids{found};
    for (const int n : retrievable(found, depth))
        ids.push_back(n);
    const int count = retrieveIds(ids, budget);
    if (count > 0)
        place = found;
    return count;
}

int LongTermMemory::retrieveIds(const std::vector<int>& ids, int budget)
{
    int count = 0;
    for (const int n : ids) {
        if (count >= std::min(budget, _options.maxRetrieved))
            break;
        if (_memory.signature(n))
            continue;
        Signature s;
        const auto inTrash = _trash.find(n);
        if (inTrash != _trash.end()) {
            s = std::move(inTrash->second);
            _trash.erase(inTrash);
        } else if (!_writer.findPending(n, s) && !loadStored(n, s)) {
            continue; // merged away, no database, or busy
        }
        if (_memory.putBack(std::move(s))) {
            _lastAccess[n] = _iteration;
            _reactivated.insert(n);
            if (_db.isOpen()) {
                --_longTermCount;
                queueUpdate(n);
                reloadWords(n);
            }
            ++count;
        }
    }
    return count;
}

std::string LongTermMemory::mapGraph() const
{
    std::unique_lock<std::mutex> lock(_dbMutex);
    // Place to its memory: 0 long-term, 1 working, 2 short-term.
    std::map<int, int> places;
    std::map<int, int> weights = _db.places();
    for (const auto& p : weights)
        places[p.first] = 0;
    std::set<std::pair<int, int>> neighbors, loops;
    auto addLink = [&](int a, int b, int type) {
        (type == 1 ? loops : neighbors).insert({std::min(a, b), std::max(a, b)});
    };
    for (const LtmDatabase::Link& l : _db.links())
        addLink(l.from, l.to, l.type);
    lock.unlock();
    auto addSignature = [&](const Signature& s, int where) {
        places[s.id] = where;
        weights[s.id] = s.weight;
        for (const int n : s.neighbors)
            addLink(s.id, n, 0);
        for (const int l : s.loopClosureIds)
            addLink(s.id, l, 1);
    };
    for (const auto& s : _trash)
        addSignature(s.second, 0);
    for (const auto& s : _memory.signatures())
        addSignature(s.second, _memory.inWorkingMemory(s.first) ? 1 : 2);

    std::ostringstream out;
    out << "graph places {\n";
    for (const auto& p : places) {
        out << "  " << p.first << " [label=\"" << p.first << "\\nweight " << weights[p.first] << "\"";
        if (p.second == 0)
            out << ", style=filled, fillcolor=lightgrey";
        else if (p.second == 2)
            out << ", shape=box";
        out << "];\n";
    }
    // Links to places merged away are left out.
    for (const auto& l : neighbors)
        if (places.count(l.first) && places.count(l.second))
            out << "  " << l.first << " -- " << l.second << ";\n";
    for (const auto& l : loops)
        if (places.count(l.first) && places.count(l.second))
            out << "  " << l.first << " -- " << l.second << " [color=red, style=dashed];\n";
    out << "}\n";
    return out.str();
}

std::string LongTermMemory::dumpLongTerm() const
{
    std::ostringstream ltm;
    ltm << "# long-term memory: id weight\n";
    std::map<int, int> stored;
    {
        std::lock_guard<std::mutex> lock(_dbMutex);
        stored = _db.places();
    }
    for (const auto& s : _trash)
        stored[s.first] = s.second.weight;
    for (const auto& s : stored)
        if (!_memory.signature(s.first))
            ltm << s.first << " LTM " << s.second << '\n';
    return ltm.str();
}

bool LongTermMemory::longTermPostings(const std::vector<int>& words, int limit,
                                      std::vector<std::vector<int>>& postings) const
{
    postings.assign(words.size(), {});
    if (!_db.isOpen()) {
        for (size_t i = 0; i < words.size(); ++i) {
            const auto posting = _longTermPostings.find(words[i]);
            if (posting != _longTermPostings.end())
                postings[i] = posting->second;
        }
        return true;
    }
    std::string error;
    if (_reader.isOpen())
        return _reader.longTermPostings(words, limit, postings, error);
    std::unique_lock<std::mutex> lock(_dbMutex, std::try_to_lock);
    return lock.owns_lock() && _db.longTermPostings(words, limit, postings, error);
}

void LongTermMemory::releaseWords()
{
    // Each release passes over the dictionary, waits for the index being
    // built and starts a new one: the words leave by batches of an eighth of
    // the dictionary at least, so that the cost per word stays the same
    // however large it is, and as many as RAM keeps at least, so that a
    // small memory whose places come and go does not wait for an index
    // every few images; and only past the words kept in RAM, so that a
    // place visited again finds the recent long-term places by its words.
    constexpr int kMinBatch = 2000;
    const int kept = std::max(0, _options.wordsKeptInRam);
    const int excess = _dictionary.size() - kept;
    const int batch = std::max({kMinBatch, kept, _dictionary.size() / 8});
    if (excess < batch || static_cast<int>(_wordsLeaving.size()) < batch)
        return;
    // Only words committed leave (a write that failed is tried again).
    if (!_db.isOpen() || !_dictionary.options().incremental) {
        _wordsLeaving.clear();
        return;
    }
    const int committed = _writer.committedWords();
    // The oldest first: they left the memory first.
    std::vector<int> leaving, waiting;
    for (const int word : _wordsLeaving) {
        if (_memory.holdsWord(word) || !_dictionary.contains(word))
            continue; // a place came back with it, or it left already
        if (static_cast<int>(leaving.size()) < excess && word <= committed)
            leaving.push_back(word);
        else
            waiting.push_back(word);
    }
    _dictionary.removeWords(leaving);
    _wordsLeaving.swap(waiting);
}

void LongTermMemory::reloadWords(int id)
{
    const Signature* s = _memory.signature(id);
    if (!s || !_dictionary.options().incremental)
        return;
    std::vector<int> missing;
    for (const auto& word : s->wordCounts)
        if (!_dictionary.contains(word.first))
            missing.push_back(word.first);
    if (missing.empty())
        return;
    if (_reader.isOpen()) {
        addStoredWords(_reader, missing);
        return;
    }
    std::unique_lock<std::mutex> lock(_dbMutex, std::try_to_lock);
    if (lock.owns_lock())
        addStoredWords(_db, missing);
}

void LongTermMemory::addStoredWords(const LtmDatabase& db, const std::vector<int>& ids)
{
    if (ids.empty() || !_dictionary.options().incremental)
        return;
    std::vector<int> found;
    cv::Mat rows;
    std::string error;
    if (!db.loadWords(ids, found, rows, error))
        UWARN("The words of a place cannot be read back: %s", error.c_str());
    else if (!found.empty())
        _dictionary.addWords(found, rows);
}

} // namespace zelmar
