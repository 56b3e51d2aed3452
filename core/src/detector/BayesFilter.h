#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelmar {

class Memory;

// Discrete Bayes filter over the virtual place (id kVirtualPlaceId, a place
// not seen yet) and the places of the working memory.
class BayesFilter {
public:
    static constexpr int kVirtualPlaceId = -1;

    BayesFilter();

    // "vp lc n1 n2 ...": probabilities of going, from a place, to the virtual
    // place, staying, and to the neighbours at distance 1, 2, ... (each side).
    // False with a reason when the text is not such a list; nothing changes.
    bool setPrediction(const std::string& text, std::string& error);
    const std::vector<float>& prediction() const { return _prediction; }
    // Probability of staying on the virtual place.
    void setVirtualPlacePrior(float prior) { _virtualPlacePrior = prior; }
    int neighborsCount() const { return static_cast<int>(_prediction.size()) - 2; }

    // One step: predicts from the last posterior over the places now in
    // likelihood (which holds kVirtualPlaceId), then weighs by the likelihood.
    const std::map<int, float>& update(const std::map<int, float>& likelihood, const Memory& memory);
    const std::map<int, float>& posterior() const { return _posterior; }
    void reset() { _posterior.clear(); }

    // The prediction matrix (rows: to, columns: from) over the last posterior's
    // places, as text.
    std::string dumpPrediction(const Memory& memory) const;

private:
    // The belief over places (ascending ids, as a likelihood's keys) after
    // one move from belief last; one value per place.
    std::vector<float> predict(const std::map<int, float>& last, const std::vector<int>& places,
                               const Memory& memory) const;

    std::vector<float> _prediction;
    float _virtualPlacePrior = 0.9f;
    std::map<int, float> _posterior;
};

// Raw place scores (image against WM places) to the likelihood the filter
// weighs with, the virtual place's included. places: every WM place, those
// missing from scores scoring 0 (empty: scores holds them all).
// virtualPlaceScore is the common signature's score (negative when unused);
// chanceScore the score of a place sharing a word by chance. bestShown: the
// words of the best scoring place lie as in it (see
// HypothesisVerifier::Layout::clearlyShown()), so that its score is evidence
// of the place even near the chance level.
std::map<int, float> scoresToLikelihood(const std::map<int, float>& scores, float virtualPlaceScore, float chanceScore,
                                        const std::set<int>& places = {}, bool bestShown = false);

} // namespace zelmar
