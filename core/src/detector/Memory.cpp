#include "detector/Memory.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <sstream>
#include <vector>

namespace zelmar {

namespace {

// Weights come from the database too: a sum stops at the largest int.
int saturatedSum(int a, int b)
{
    const long long sum = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

float signatureSimilarity(const Signature& a, const Signature& b)
{
    const size_t largest = std::max(a.wordCounts.size(), b.wordCounts.size());
    if (largest == 0)
        return 0.0f;
    size_t common = 0;
    auto i = a.wordCounts.begin();
    auto j = b.wordCounts.begin();
    while (i != a.wordCounts.end() && j != b.wordCounts.end()) {
        if (i->first < j->first) {
            ++i;
        } else if (j->first < i->first) {
            ++j;
        } else {
            ++common;
            ++i;
            ++j;
        }
    }
    return static_cast<float>(common) / static_cast<float>(largest);
}

void Memory::setOptions(const Options& options)
{
    _options = options;
    _options.maxStMemSize = std::max(1, _options.maxStMemSize);
    while (static_cast<int>(_stm.size()) > _options.maxStMemSize) {
        moveToWorkingMemory(_stm.front());
        _stm.pop_front();
    }
}

void Memory::moveToWorkingMemory(int id)
{
    _wm.insert(id);
    ++_wmChangesSinceRanking;
    _wmWordTotal += _signatures.at(id).wordCounts.size();
    for (const auto& word : _signatures.at(id).wordCounts)
        if (++_wmWordFrequency[word.first] == 2)
            _sharedWords.insert(word.first);
}

void Memory::leaveWorkingMemory(int id)
{
    if (!_wm.erase(id))
        return;
    ++_wmChangesSinceRanking;
    _wmWordTotal -= std::min(_wmWordTotal, _signatures.at(id).wordCounts.size());
    for (const auto& word : _signatures.at(id).wordCounts) {
        auto it = _wmWordFrequency.find(word.first);
        if (it == _wmWordFrequency.end())
            continue;
        if (--it->second == 1)
            _sharedWords.erase(word.first);
        else if (it->second <= 0)
            _wmWordFrequency.erase(it);
    }
}

bool Memory::takeOut(int id, Signature& signature)
{
    const auto it = _signatures.find(id);
    if (it == _signatures.end() || !_wm.count(id))
        return false;
    leaveWorkingMemory(id);
    unindex(it->second);
    signature = std::move(it->second);
    _signatures.erase(it);
    return true;
}

bool Memory::putBack(Signature signature, bool shortTerm)
{
    const int id = signature.id;
    if (id <= 0 || _signatures.count(id))
        return false;
    _signatures[id] = std::move(signature);
    Signature& s = _signatures[id];
    // Places still in memory link back to it.
    for (int n : s.neighbors) {
        const auto other = _signatures.find(n);
        if (other != _signatures.end())
            other->second.neighbors.insert(id);
    }
    for (int l : s.loopClosureIds) {
        const auto other = _signatures.find(l);
        if (other != _signatures.end())
            other->second.loopClosureIds.insert(id);
    }
    index(s);
    if (shortTerm)
        _stm.insert(std::upper_bound(_stm.begin(), _stm.end(), id), id);
    else
        moveToWorkingMemory(id);
    return true;
}

void Memory::index(const Signature& s)
{
    for (const auto& word : s.wordCounts) {
        std::vector<int>& places = _wordToSignatures[word.first];
        const auto at = std::lower_bound(places.begin(), places.end(), s.id);
        if (at == places.end() || *at != s.id)
            places.insert(at, s.id);
    }
}

void Memory::unindex(const Signature& s)
{
    for (const auto& word : s.wordCounts) {
        auto it = _wordToSignatures.find(word.first);
        if (it == _wordToSignatures.end())
            continue;
        std::vector<int>& places = it->second;
        const auto at = std::lower_bound(places.begin(), places.end(), s.id);
        if (at != places.end() && *at == s.id)
            places.erase(at);
        if (places.empty())
            _wordToSignatures.erase(it);
    }
}

void Memory::relink(int fromId, int toId)
{
    const Signature& from = _signatures.at(fromId);
    Signature& to = _signatures.at(toId);
    for (int n : from.neighbors) {
        if (n == toId)
            continue;
        to.neighbors.insert(n);
        // A neighbour may be in the long-term memory: its stored links are
        // moved by the database.
        const auto other = _signatures.find(n);
        if (other == _signatures.end())
            continue;
        other->second.neighbors.erase(fromId);
        other->second.neighbors.insert(toId);
    }
    for (int l : from.loopClosureIds) {
        if (l == toId)
            continue;
        to.loopClosureIds.insert(l);
        const auto other = _signatures.find(l);
        if (other == _signatures.end())
            continue;
        other->second.loopClosureIds.erase(fromId);
        other->second.loopClosureIds.insert(toId);
    }
    to.neighbors.erase(fromId);
    to.loopClosureIds.erase(fromId);
}

int Memory::foldIntoRevisited(int id, WordKeypoints& replaced)
{
    const auto place = _signatures.find(id);
    if (place == _signatures.end() || !_wm.count(id))
        return 0;
    // The newest of the older WM places it was recognised as.
    int old = 0;
    for (const int l : place->second.loopClosureIds)
        if (l < id && _wm.count(l))
            old = l;
    if (old == 0)
        return 0;
    // Only the first of the views recognised as the place one after the
    // other is folded into it: each fold would move the place's words on
    // along the camera's path, away from the view its id stands for.
    for (const int n : place->second.neighbors) {
        const auto previous = _signatures.find(n);
        if (n < id && (n == old || (previous != _signatures.end() && previous->second.loopClosureIds.count(old))))
            return 0;
    }
    Signature& revisited = _signatures.at(old);
    Signature& newer = place->second;
    // The place takes the newer view's words: only a view of the same scene
    // may replace them. A revisit of the same route shares 0.67-0.81 of its
    // words with the place it revisits; photographs seen a few steps aside
    // or in other light share 0.01-0.66, and a place that took such a view
    // drew a look-alike's false loop closure.
    constexpr float kSameScene = 0.5f;
    if (signatureSimilarity(newer, revisited) < kSameScene)
        return 0;
    leaveWorkingMemory(old);
    leaveWorkingMemory(id);
    unindex(revisited);
    unindex(newer);
    replaced = std::move(revisited.words);
    revisited.setWords(std::move(newer.words));
    revisited.weight = saturatedSum(revisited.weight, newer.weight);
    relink(id, old);
    _signatures.erase(place);
    index(revisited);
    moveToWorkingMemory(old);
    return old;
}

int Memory::add(Signature signature)
{
    const int id = signature.id;
    const int previous = lastId();
    signature.neighbors.clear();
    signature.loopClosureIds.clear();
    _signatures[id] = std::move(signature);
    if (previous > 0) {
        _signatures[id].neighbors.insert(previous);
        _signatures[previous].neighbors.insert(id);
    }

    // Rehearsal: the new signature absorbs the most similar STM signature.
    int merged = 0;
    if (_options.similarityThr < 1.0f && !_stm.empty()) {
        float best = -1.0f;
        const Signature& current = _signatures[id];
        for (auto it = _stm.rbegin(); it != _stm.rend(); ++it) {
            const float similarity = signatureSimilarity(current, _signatures[*it]);
            if (similarity > best) {
                best = similarity;
                merged = *it;
            }
            if (_options.similarityOnlyLast)
                break;
        }
        if (best < _options.similarityThr)
            merged = 0;
    }
    if (merged > 0) {
        Signature& place = _signatures[id];
        place.weight = saturatedSum(_signatures[merged].weight, 1);
        // The place keeps the words of the view it absorbed that this one
        // does not show: a later visit may see either part.
        std::vector<std::pair<int, cv::KeyPoint>> words(place.words.begin(), place.words.end());
        for (const auto& word : _signatures[merged].words)
            if (!place.wordCounts.count(word.first))
                words.push_back(word);
        place.setWords(WordKeypoints(std::move(words)));
        relink(merged, id);
        unindex(_signatures[merged]);
        _signatures.erase(merged);
        _stm.erase(std::find(_stm.begin(), _stm.end(), merged));
    }
    index(_signatures[id]);
    _stm.push_back(id);
    _entered.clear();
    while (static_cast<int>(_stm.size()) > _options.maxStMemSize) {
        _entered.push_back(_stm.front());
        moveToWorkingMemory(_stm.front());
        _stm.pop_front();
    }
    return merged;
}

namespace {

// The vote a word brings the places holding it: a whole one for the
// signature's own words, the given share for a word one of its new words lies
// close to; 0 when neither.
float voteOf(int wordId, const Signature& signature, const std::map<int, float>& nearbyWords)
{
    if (signature.wordCounts.count(wordId))
        return 1.0f;
    const auto nearby = nearbyWords.find(wordId);
    return nearby == nearbyWords.end() ? 0.0f : nearby->second;
}

} // namespace

std::map<int, float> Memory::computeScores(const Signature& signature, const std::map<int, float>& nearbyWords,
                                           float& virtualPlaceScore, float& chanceScore) const
{
    // Quantizing a descriptor of any image to a word of any place is
    // expected; so many shared words prove nothing.
    constexpr float kChanceWords = 1.3f;
    std::map<int, float> scores;
    virtualPlaceScore = -1.0f;
    chanceScore = 0.0f;
    if (_wm.empty())
        return scores;

    const float wmSize = static_cast<float>(_wm.size());
    const float newSize = static_cast<float>(signature.wordCounts.size());
    auto sizeRatio = [&](float placeSize) {
        const float largest = std::max(newSize, placeSize);
        return largest > 0 ? std::min(newSize, placeSize) / largest : 0.0f;
    };
    // tf-idf: each shared word weighs its frequency in the place times its
    // inverse document frequency over WM.
    auto vote = [&](int wordId, float share) {
        const auto postings = _wordToSignatures.find(wordId);
        if (postings == _wordToSignatures.end())
            return;
        float idf = 0.0f;
        if (_options.tfIdfLikelihoodUsed) {
            const auto frequency = _wmWordFrequency.find(wordId);
            if (frequency == _wmWordFrequency.end())
                return;
            idf = std::log(wmSize / static_cast<float>(frequency->second));
        }
        for (int id : postings->second) {
            if (!_wm.count(id))
                continue;
            if (_options.tfIdfLikelihoodUsed) {
                const Signature& place = _signatures.at(id);
                const float tf = static_cast<float>(place.wordCounts.at(wordId)) /
                                 static_cast<float>(std::max<size_t>(1, place.words.size()));
                scores[id] += share * tf * idf;
            } else {
                scores[id] += share;
            }
        }
    };
    for (const auto& word : signature.wordCounts)
        vote(word.first, 1.0f);
    // A descriptor the ratio test made a new word, as the two near-duplicate
    // words of overlapping views left it ambiguous, still shows the place of
    // the word it lies close to.
    float nearbyVotes = 0.0f;
    for (const auto& word : nearbyWords) {
        if (!signature.wordCounts.count(word.first)) {
            vote(word.first, word.second);
            nearbyVotes += word.second;
        }
    }
    for (auto& score : scores) {
        const float placeSize = static_cast<float>(_signatures.at(score.first).wordCounts.size());
        // Shared words over the geometric mean of the two sizes (the cosine
        // of the two word sets): a place that absorbed several views keeps
        // matching each of them, where the larger size alone would halve it.
        if (!_options.tfIdfLikelihoodUsed)
            score.second /= std::sqrt(std::max(1.0f, newSize * placeSize));
        else if (_options.tfIdfNormalized)
            score.second *= sizeRatio(placeSize);
    }
    // The chance level of a place of average size.
    const float averageSize = averageWmWords();
    if (_options.tfIdfLikelihoodUsed) {
        chanceScore = kChanceWords * std::log(std::max(2.0f, wmSize)) / std::max(1.0f, averageSize);
        if (_options.tfIdfNormalized)
            chanceScore *= sizeRatio(averageSize);
    } else {
        chanceScore = kChanceWords / std::max(1.0f, averageSize);
    }
    // Votes for nearby words find places by chance as the image's own words do.
    if (newSize > 0.0f)
        chanceScore *= (newSize + nearbyVotes) / newSize;

    if (_options.commonSignatureUsed)
        virtualPlaceScore = commonSignatureScore(signature, nearbyWords);
    return scores;
}

float Memory::commonSignatureScore(const Signature& signature, const std::map<int, float>& nearbyWords) const
{
    const float wmSize = static_cast<float>(_wm.size());
    const float newSize = static_cast<float>(signature.wordCounts.size());
    // The virtual place: the words found in most WM places, as many as a
    // place holds on average, ranked again once WM changed by a twentieth.
    if (_wmChangesSinceRanking < 0 || _wmChangesSinceRanking > static_cast<int>(_wm.size()) / 20) {
        // Only the words several places hold are ranked: most words belong
        // to one place, and ranking them all cost what WM holds, image after
        // image once places come and go. Words of one place only fill what
        // the shared ones leave, as ties.
        const size_t size = _wmWordTotal / _wm.size();
        _commonWords.clear();
        for (const int word : _sharedWords)
            _commonWords.emplace_back(word, _wmWordFrequency.at(word));
        const size_t kept = std::min(size, _commonWords.size());
        std::partial_sort(_commonWords.begin(), _commonWords.begin() + static_cast<long>(kept), _commonWords.end(),
                          [](const auto& a, const auto& b) { return a.second > b.second; });
        _commonWords.resize(kept);
        for (auto word = _wmWordFrequency.begin(); word != _wmWordFrequency.end() && _commonWords.size() < size; ++word)
            if (word->second == 1)
                _commonWords.push_back(*word);
        _wmChangesSinceRanking = 0;
    }
    const size_t kept = _commonWords.size();
    float score = 0.0f;
    // Scored as the places are, nearby words included: the comparison stays fair.
    for (const auto& word : _commonWords) {
        const float share = voteOf(word.first, signature, nearbyWords);
        if (share <= 0.0f)
            continue;
        score += share * (_options.tfIdfLikelihoodUsed
                              ? std::log(wmSize / static_cast<float>(word.second)) / static_cast<float>(kept)
                              : 1.0f);
    }
    if (_options.tfIdfLikelihoodUsed) {
        if (_options.tfIdfNormalized) {
            const float largest = std::max(newSize, static_cast<float>(kept));
            score *= largest > 0 ? std::min(newSize, static_cast<float>(kept)) / largest : 0.0f;
        }
    } else {
        const float largest = std::max(newSize, static_cast<float>(kept));
        score = largest > 0 ? score / largest : 0.0f;
    }
    return score;
}

void Memory::addLoopClosure(int newId, int oldId)
{
    auto a = _signatures.find(newId);
    auto b = _signatures.find(oldId);
    if (a == _signatures.end() || b == _signatures.end() || newId == oldId)
        return;
    a->second.loopClosureIds.insert(oldId);
    b->second.loopClosureIds.insert(newId);
}

void Memory::addWeight(int id, int amount)
{
    const auto it = _signatures.find(id);
    if (it != _signatures.end())
        it->second.weight = saturatedSum(it->second.weight, amount);
}

std::map<int, int> Memory::wmNeighbors(int id, int maxDistance) const
{
    // Called for every WM place of every image: the places found are the
    // places seen, and direct neighbours need no frontier.
    std::map<int, int> found;
    const auto place = _signatures.find(id);
    if (maxDistance < 1 || place == _signatures.end())
        return found;
    for (int n : place->second.neighbors)
        if (n != id && _wm.count(n))
            found.emplace_hint(found.end(), n, 1);
    std::vector<int> frontier, next;
    if (maxDistance > 1)
        for (const auto& f : found)
            frontier.push_back(f.first);
    for (int distance = 2; distance <= maxDistance && !frontier.empty(); ++distance) {
        next.clear();
        for (int current : frontier) {
            const auto it = _signatures.find(current);
            if (it == _signatures.end())
                continue;
            for (int n : it->second.neighbors) {
                if (n == id || !_wm.count(n) || !found.emplace(n, distance).second)
                    continue;
                next.push_back(n);
            }
        }
        frontier.swap(next);
    }
    return found;
}

float Memory::averageWmWords() const
{
    return _wm.empty() ? 0.0f : static_cast<float>(_wmWordTotal) / static_cast<float>(_wm.size());
}

const Signature* Memory::signature(int id) const
{
    const auto it = _signatures.find(id);
    return it == _signatures.end() ? nullptr : &it->second;
}

std::string Memory::dump() const
{
    std::ostringstream out;
    out << "# id memory weight words neighbors loop_closures\n";
    for (const auto& s : _signatures) {
        out << s.first << ' ' << (_wm.count(s.first) ? "WM" : "STM") << ' ' << s.second.weight << ' '
            << s.second.words.size() << " [";
        for (int n : s.second.neighbors)
            out << ' ' << n;
        out << " ] [";
        for (int l : s.second.loopClosureIds)
            out << ' ' << l;
        out << " ]\n";
    }
    return out.str();
}

void Memory::clear()
{
    _signatures.clear();
    _stm.clear();
    _wm.clear();
    _entered.clear();
    _wordToSignatures.clear();
    _wmWordFrequency.clear();
    _sharedWords.clear();
    _wmWordTotal = 0;
    _commonWords.clear();
    _wmChangesSinceRanking = -1;
}

} // namespace zelmar
