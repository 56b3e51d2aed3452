#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "detector/Signature.h"

namespace zelmar {

// The places of the detector: a short-term memory (STM) of the latest
// signatures, where similar consecutive images are merged (rehearsal), and
// the working memory (WM) of the older ones, against which every new image is
// compared. Signatures are linked to their neighbours in time and to the
// places they closed a loop with.
class Memory {
public:
    struct Options {
        int maxStMemSize = 25;
        float similarityThr = 0.2f;
        bool similarityOnlyLast = false;
        bool commonSignatureUsed = true;
        bool tfIdfLikelihoodUsed = false;
        bool tfIdfNormalized = false;
    };

    void setOptions(const Options& options);
    const Options& options() const { return _options; }

    // Adds the newest signature to STM, linked to the previous one, merges it
    // with a similar STM signature and moves the oldest STM signatures to WM.
    // Returns the id of the signature merged into it, 0 when none.
    int add(Signature signature);
    // The places the last add() moved from STM to WM, oldest first.
    const std::vector<int>& enteredWorkingMemory() const { return _entered; }
    // A place entering WM that was recognised as an older WM place is folded
    // into it: the older place takes its words (the newest view), links and
    // weight, and keeps its id; the newer one leaves the memory. One place
    // per location, lap after lap; of the views of one visit recognised as
    // the place, only the first, and only a view of the same scene (most
    // words shared). Returns the older place (0 when none);
    // replaced receives the words it held before.
    int foldIntoRevisited(int id, WordKeypoints& replaced);

    // Raw score in [0, 1] (or tf-idf weight) of the WM places sharing a word
    // with the signature (the others score 0), found through the inverted
    // index: the cost follows the signature's words, not the memory's size.
    // virtualPlaceScore is that of the virtual place built from the most
    // common words when enabled (otherwise -1); chanceScore the score of an
    // average place sharing a word by chance, below which a score is no evidence.
    // nearbyWords: existing words the signature's new words lie close to, with
    // the share of a vote each brings (see nearbyWordVotes()); they score as
    // the signature's own words do, where the signature does not hold them.
    std::map<int, float> computeScores(const Signature& signature, const std::map<int, float>& nearbyWords,
                                       float& virtualPlaceScore, float& chanceScore) const;

    void addLoopClosure(int newId, int oldId);
    // A place seen again gains weight: the lightest places leave WM first.
    void addWeight(int id, int amount);
    // WM places linked to id by at most maxDistance neighbour links, with
    // their distance (id itself excluded).
    std::map<int, int> wmNeighbors(int id, int maxDistance) const;

    const Signature* signature(int id) const;
    const std::map<int, Signature>& signatures() const { return _signatures; }
    bool inWorkingMemory(int id) const { return _wm.count(id) != 0; }
    const std::set<int>& workingMemory() const { return _wm; }
    const std::deque<int>& shortTermMemory() const { return _stm; }
    // Mean number of distinct words of the WM places; 0 when WM is empty.
    float averageWmWords() const;
    int lastId() const { return _stm.empty() ? 0 : _stm.back(); }

    // Takes a WM place out of the memory (on its way to the long-term
    // memory); its links stay in the places that hold them.
    bool takeOut(int id, Signature& signature);
    // A place in memory holds the word.
    bool holdsWord(int wordId) const { return _wordToSignatures.count(wordId) != 0; }
    // Distinct words the places in memory hold.
    int wordsHeld() const { return static_cast<int>(_wordToSignatures.size()); }
    // Puts back a place of the long-term memory, into WM or at its place in
    // STM; false when the id is already in memory.
    bool putBack(Signature signature, bool shortTerm = false);

    // One line per place: id, weight, word count, neighbours, loop closures.
    std::string dump() const;
    void clear();

private:
    // The score of the virtual place (the common signature).
    float commonSignatureScore(const Signature& signature, const std::map<int, float>& nearbyWords) const;
    void index(const Signature& s);
    void unindex(const Signature& s);
    void relink(int fromId, int toId);
    void moveToWorkingMemory(int id);
    void leaveWorkingMemory(int id);

    Options _options;
    std::map<int, Signature> _signatures;
    std::deque<int> _stm;
    std::set<int> _wm;
    std::vector<int> _entered;
    // Inverted index: word id to the signatures holding it, ascending (most
    // words are held by a place or two: a tree per word would cost more than
    // the ids).
    std::unordered_map<int, std::vector<int>> _wordToSignatures;
    // Word id to the number of WM places holding it.
    std::unordered_map<int, int> _wmWordFrequency;
    // The words of _wmWordFrequency that more than one WM place holds.
    std::unordered_set<int> _sharedWords;
    // Distinct words of the WM places, added up.
    size_t _wmWordTotal = 0;
    // The common signature's words with their WM frequency, ranked, and the
    // WM changes since they were ranked: ranking every word of the memory for
    // each image would cost what the memory holds.
    mutable std::vector<std::pair<int, int>> _commonWords;
    mutable int _wmChangesSinceRanking = -1;
};

} // namespace zelmar
