#include "memory/LongTermMemory.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <korvo/ULogger.h>
#include <korvo/UTimer.h>

#include "detector/Memory.h"
#include "detector/VWDictionary.h"

namespace zelmar {

bool LongTermMemory::restoreWords(std::string& error)
{
    _savedWords = _db.wordsCount();
    if (_savedWords > 0 && _dictionary.options().incremental) {
        cv::Mat words;
        if (!_db.loadWords(words, error))
            return false;
        _dictionary.setWords(words);
    }
    return true;
}

int LongTermMemory::loadAll()
{
    int count = 0;
    std::string error;
    for (const LtmDatabase::Place place : {LtmDatabase::kWorking, LtmDatabase::kShortTerm}) {
        for (const int id : _db.ids(place)) {
            Signature s;
            if (!_db.load(id, s, error)) {
                UWARN("Place %d cannot be loaded: %s", id, error.c_str());
                continue;
            }
            if (_memory.putBack(std::move(s), place == LtmDatabase::kShortTerm)) {
                _lastAccess[id] = _iteration;
                ++count;
            }
        }
    }
    return count;
}

bool LongTermMemory::saveAll(std::string& error)
{
    waitSaver();
    // The images of the places in memory are encoded on all cores: one by
    // one, a long run's memory would take many seconds to save.
    std::vector<const Signature*> places;
    for (const auto& s : _memory.signatures())
        places.push_back(&s.second);
    std::vector<std::vector<uchar>> placeImages(places.size());
    if (_options.rawDataKept) {
        const size_t workers = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::future<void>> encoders;
        for (size_t w = 0; w < workers && w < places.size(); ++w)
            encoders.push_back(std::async(std::launch::async, [&, w] {
                for (size_t i = w; i < places.size(); i += workers)
                    if (!places[i]->image.empty())
                        placeImages[i] = LtmDatabase::encodeImage(places[i]->image);
            }));
        for (auto& e : encoders)
            e.get();
    }
    std::vector<LtmDatabase::Entry> entries;
    for (size_t i = 0; i < places.size(); ++i)
        entries.push_back({places[i],
                           _memory.inWorkingMemory(places[i]->id) ? LtmDatabase::kWorking : LtmDatabase::kShortTerm,
                           _options.rawDataKept && !places[i]->image.empty() ? &placeImages[i] : nullptr});
    std::vector<std::vector<uchar>> images;
    images.reserve(_trash.size());
    for (const auto& s : _trash) {
        const auto e = _encoding.find(s.first);
        images.push_back(e == _encoding.end() ? std::vector<uchar>() : e->second.get());
        entries.push_back({&s.second, LtmDatabase::kLongTerm, e == _encoding.end() ? nullptr : &images.back()});
    }
    const int words = _dictionary.size();
    const cv::Mat newWords = words > _savedWords ? _dictionary.words().rowRange(_savedWords, words) : cv::Mat();
    if (!_db.save(entries, newWords, _savedWords + 1, _options.rawDataKept, error))
        return false;
    _savedWords = std::max(_savedWords, words);
    _trash.clear();
    _encoding.clear();
    _trashWords = 0;
    return true;
}

void LongTermMemory::clear()
{
    _trash.clear();
    _encoding.clear();
    _trashWords = 0;
    _lastAccess.clear();
    _reactivated.clear();
}

void LongTermMemory::merged(int child, int parent)
{
    _lastAccess.erase(child);
    if (_db.isOpen()) {
        TrashTask task;
        task.child = child;
        task.parent = parent;
        queueSaverTask(std::move(task));
    }
}

float LongTermMemory::handOffTrash()
{
    if (_trash.empty() || !_db.isOpen())
        return 0.0f;
    if (static_cast<int>(_trash.size()) < _options.minSignaturesToSave &&
        static_cast<int>(_trashWords) < _options.minWordsToSave)
        return 0.0f;
    UTimer timer;
    timer.start();
    auto batch = std::make_shared<TrashBatch>();
    batch->places.swap(_trash);
    batch->encoding.swap(_encoding);
    _trashWords = 0;
    const int words = _dictionary.size();
    // The dictionary only appends words: these rows never change, and the
    // header keeps them alive if it moves to a larger buffer.
    if (words > _savedWords)
        batch->words = _dictionary.words().rowRange(_savedWords, words);
    batch->firstWordId = _savedWords + 1;
    _savedWords = std::max(_savedWords, words);
    batch->rawDataKept = _options.rawDataKept;
    batch->databaseCleaned = _options.databaseCleaned;
    TrashTask task;
    task.batch = std::move(batch);
    queueSaverTask(std::move(task));
    return static_cast<float>(timer.ticks() * 1000.0);
}

long long LongTermMemory::refreshDatabaseBytes()
{
    std::unique_lock<std::mutex> lock(_dbMutex, std::try_to_lock);
    if (lock.owns_lock())
        _databaseBytes = _db.sizeBytes();
    return _databaseBytes;
}

void LongTermMemory::queueSaverTask(TrashTask task)
{
    {
        std::lock_guard<std::mutex> lock(_saverMutex);
        if (task.batch)
            _unsaved.push_back(task.batch);
        _saverTasks.push_back(std::move(task));
    }
    _saverWake.notify_one();
    if (!_saver.joinable())
        _saver = std::thread([this] { saverLoop(); });
}

void LongTermMemory::saverLoop()
{
    std::unique_lock<std::mutex> lock(_saverMutex);
    for (;;) {
        _saverWake.wait(lock, [this] { return _saverStopping || !_saverTasks.empty(); });
        if (_saverTasks.empty())
            return;
        TrashTask task = std::move(_saverTasks.front());
        _saverTasks.pop_front();
        _saverBusy = true;
        lock.unlock();
        if (task.batch) {
            saveBatch(*task.batch);
        } else {
            std::lock_guard<std::mutex> dbLock(_dbMutex);
            std::string error;
            if (_db.contains(task.child) && !_db.markChild(task.child, task.parent, error))
                UWARN("Place %d merged into %d stays in the database: %s", task.child, task.parent, error.c_str());
        }
        lock.lock();
        if (task.batch)
            _unsaved.erase(std::find(_unsaved.begin(), _unsaved.end(), task.batch));
        _saverBusy = false;
        _saverIdle.notify_all();
    }
}

void LongTermMemory::saveBatch(const TrashBatch& batch)
{
    UTimer timer;
    timer.start();
    std::vector<LtmDatabase::Entry> entries;
    std::vector<std::vector<uchar>> images;
    images.reserve(batch.places.size());
    for (const auto& s : batch.places) {
        const auto e = batch.encoding.find(s.first);
        images.push_back(e == batch.encoding.end() ? std::vector<uchar>() : e->second.get());
        entries.push_back({&s.second, LtmDatabase::kLongTerm, e == batch.encoding.end() ? nullptr : &images.back()});
    }
    std::lock_guard<std::mutex> dbLock(_dbMutex);
    std::string error;
    if (!_db.save(entries, batch.words, batch.firstWordId, batch.rawDataKept, error)) {
        UERROR("Cannot save %d places to \"%s\": %s; they stay in the trash", static_cast<int>(batch.places.size()),
               _db.path().c_str(), error.c_str());
        std::lock_guard<std::mutex> lock(_saverMutex);
        for (const auto& b : _unsaved)
            if (b.get() == &batch)
                _unsavable.push_back(b);
        return;
    }
    if (batch.databaseCleaned) {
        // A place recognised later lives on in the newest place it closed a loop with.
        for (const auto& s : batch.places) {
            const auto& loops = s.second.loopClosureIds;
            if (!loops.empty() && *loops.rbegin() > s.first && !_db.markChild(s.first, *loops.rbegin(), error))
                UWARN("Place %d is kept whole: %s", s.first, error.c_str());
        }
    }
    UDEBUG("%d places saved to \"%s\" in %.1f ms", static_cast<int>(batch.places.size()), _db.path().c_str(),
           timer.ticks() * 1000.0);
}

void LongTermMemory::waitSaver()
{
    std::vector<std::shared_ptr<const TrashBatch>> failed;
    {
        std::unique_lock<std::mutex> lock(_saverMutex);
        _saverIdle.wait(lock, [this] { return _saverTasks.empty() && !_saverBusy; });
        failed.swap(_unsavable);
    }
    for (const auto& batch : failed) {
        for (const auto& s : batch->places) {
            if (_memory.signature(s.first))
                continue; // retrieved meanwhile
            _trashWords += s.second.words.size();
            _trash[s.first] = s.second;
            const auto e = batch->encoding.find(s.first);
            if (e != batch->encoding.end())
                _encoding[s.first] = e->second;
        }
        // Their words are saved again with the trash (stored ones are kept).
        _savedWords = std::min(_savedWords, batch->firstWordId - 1);
    }
}

void LongTermMemory::stopSaver()
{
    {
        std::lock_guard<std::mutex> lock(_saverMutex);
        _saverStopping = true;
    }
    _saverWake.notify_all();
    if (_saver.joinable())
        _saver.join();
}

bool LongTermMemory::findUnsaved(int id, Signature& signature) const
{
    std::lock_guard<std::mutex> lock(_saverMutex);
    for (const auto& batch : _unsaved) {
        const auto it = batch->places.find(id);
        if (it != batch->places.end()) {
            signature = it->second;
            return true;
        }
    }
    return false;
}

std::vector<int> LongTermMemory::transferable(float elapsedSeconds, int extra, const std::set<int>& keep,
                                              int lastLoopClosureId) const
{
    const std::set<int>& wm = _memory.workingMemory();
    const int size = static_cast<int>(wm.size());
    // The time grows with WM: shrink it in proportion, at least by one place
    // and by the places brought back in this iteration.
    const int wanted =
        std::max(1, size - static_cast<int>(std::floor(static_cast<float>(size) * _options.timeThr / elapsedSeconds))) +
        extra;
    const int recent =
        static_cast<int>(std::count_if(wm.begin(), wm.end(), [&](int id) { return id > lastLoopClosureId; }));
    const int kept = static_cast<int>(std::ceil(_options.recentWmRatio * static_cast<float>(recent)));
    // WM ids ascend: the last "kept" ones are the protected recent places.
    const int transferable = size - kept;
    std::vector<int> chosen;
    int index = 0;
    for (auto it = wm.begin(); it != wm.end() && index < transferable && static_cast<int>(chosen.size()) < wanted;
         ++it, ++index) {
        const auto access = _lastAccess.find(*it);
        if (keep.count(*it) || (access != _lastAccess.end() && _iteration - access->second < _options.delayRequired))
            continue;
        chosen.push_back(*it);
    }
    return chosen;
}

int LongTermMemory::transfer(float elapsedSeconds, int extra, const std::set<int>& keep, int lastLoopClosureId)
{
    if (_options.timeThr <= 0.0f || elapsedSeconds <= _options.timeThr)
        return 0;
    const std::vector<int> chosen = transferable(elapsedSeconds, extra, keep, lastLoopClosureId);
    // Images are encoded a few per thread: one thread per image would cost
    // more than the encoding when many places leave at once.
    constexpr size_t kImagesPerThread = 16;
    std::vector<int> toEncode;
    std::vector<cv::Mat> images;
    auto encodeChunk = [&] {
        if (images.empty())
            return;
        const auto chunk = std::async(std::launch::async, [chunkImages = std::move(images)] {
                               std::vector<std::vector<uchar>> encoded;
                               for (const cv::Mat& image : chunkImages)
                                   encoded.push_back(LtmDatabase::encodeImage(image));
                               return encoded;
                           }).share();
        for (size_t i = 0; i < toEncode.size(); ++i)
            _encoding[toEncode[i]] = EncodedImage{chunk, i};
        toEncode.clear();
        images.clear();
    };
    for (const int id : chosen) {
        Signature s;
        if (!_memory.takeOut(id, s))
            continue;
        _trashWords += s.words.size();
        if (_options.rawDataKept && !s.image.empty() && _db.isOpen()) {
            toEncode.push_back(id);
            images.push_back(s.image);
            if (images.size() == kImagesPerThread)
                encodeChunk();
        }
        _lastAccess.erase(id);
        _reactivated.erase(id);
        _trash[id] = std::move(s);
    }
    encodeChunk();
    return static_cast<int>(chosen.size());
}

std::set<int> LongTermMemory::linksOf(int id) const
{
    const Signature* s = _memory.signature(id);
    if (!s) {
        const auto it = _trash.find(id);
        s = it == _trash.end() ? nullptr : &it->second;
    }
    Signature unsavedPlace;
    if (!s && findUnsaved(id, unsavedPlace))
        s = &unsavedPlace;
    if (!s) {
        // While the trash thread saves, the stored links wait for a later image.
        std::unique_lock<std::mutex> lock(_dbMutex, std::try_to_lock);
        return lock.owns_lock() ? _db.linkedIds(id) : std::set<int>();
    }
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

int LongTermMemory::retrieve(int id, int depth)
{
    if (_options.maxRetrieved <= 0)
        return 0;
    int count = 0;
    std::string error;
    for (const int n : retrievable(id, depth)) {
        if (count >= _options.maxRetrieved)
            break;
        Signature s;
        const auto inTrash = _trash.find(n);
        if (inTrash != _trash.end()) {
            _trashWords -= std::min(_trashWords, inTrash->second.words.size());
            s = std::move(inTrash->second);
            _trash.erase(inTrash);
            _encoding.erase(n);
        } else if (!findUnsaved(n, s)) {
            // Not waiting for the trash thread: the hypothesis, if it stays
            // strong, retrieves the place with a later image.
            std::unique_lock<std::mutex> lock(_dbMutex, std::try_to_lock);
            if (!lock.owns_lock() || !_db.load(n, s, error))
                continue; // merged away, no database, or busy
        }
        if (_memory.putBack(std::move(s))) {
            _lastAccess[n] = _iteration;
            _reactivated.insert(n);
            ++count;
        }
    }
    return count;
}
std::string LongTermMemory::mapGraph() const
{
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
    std::map<int, int> stored = _db.places();
    for (const auto& s : _trash)
        stored[s.first] = s.second.weight;
    for (const auto& s : stored)
        if (!_memory.signature(s.first))
            ltm << s.first << " LTM " << s.second << '\n';
    return ltm.str();
}

} // namespace zelmar
