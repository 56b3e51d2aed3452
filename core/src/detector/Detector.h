#pragma once

#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include <korvo/UTimer.h>

#include "detector/BayesFilter.h"
#include "detector/HypothesisVerifier.h"
#include "detector/Memory.h"
#include "detector/Signature.h"
#include "detector/VWDictionary.h"
#include "memory/LongTermMemory.h"
#include "zelmar/core/Statistics.h"

namespace zelmar {

// The existing words the descriptors that became new words (ids above
// lastExistingWord) lie within maxDistance of (L2 between normalised rows),
// with the share of a vote each brings: a whole one for a lone nearest word,
// half each when the second nearest is as close, at most one per word.
std::map<int, float> nearbyWordVotes(const std::vector<int>& wordIds, const std::vector<VWDictionary::Nearest>& nearest,
                                     int lastExistingWord, float maxDistance);

// The reference detector's work on one image, in stages called in this
// order: signature, likelihood, filter, verification, memoryTransfer,
// publication. Each stage reads and fills the image's Iteration.
// The loop closure hypothesis in a posterior: the place whose direct
// neighbours and itself hold the most probability (the virtual place aside).
// id: that neighbourhood's most probable place; value: the neighbourhood's
// probability; centre: the place it is centred on. All 0 when no place has any.
struct Hypothesis {
    int id = 0;
    int centre = 0;
    float value = 0.0f;
};
Hypothesis highestHypothesis(const std::map<int, float>& posterior, const Memory& memory);

// The probability of place id and its direct neighbours.
float neighbourhoodValue(const std::map<int, float>& posterior, const Memory& memory, int id);

class Detector {
public:
    struct Options {
        bool publishStats = true;
        int minMemorySize = 25;
        float loopThr = 0.1f;
        float loopRatio = 0.9f;
        float badSignRatio = 0.2f;
        float retrievalThr = 0.0f;
        bool incrementalMemory = true;
        // Soft votes: a descriptor that became a new word also votes for the
        // existing words within this distance (L2 between normalised
        // descriptors), see nearbyWordVotes(); 0 leaves them out. Off: on the
        // photograph routes they raised the strong changes' recall (0.37 to
        // 0.43 at 0.15) but gave a mirrored look-alike, sharing almost no
        // word with the place, the likelihood of a revisit.
        float nearbyWordDistance = 0.0f;
    };

    // One image on its way through the stages.
    struct Iteration {
        cv::Mat image;
        int imageId = 0;
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        // How long the image waited in the queue before its processing.
        float waitedSeconds = 0.0f;

        // signature: the image's place (in memory, or only localised).
        const Signature* current = nullptr;
        Signature localized;
        // Existing words the image's new words lie close to, for the
        // likelihood only: the place keeps its own words.
        std::map<int, float> nearbyWords;
        // Distinct words of the image itself.
        int imageWords = 0;
        int merged = 0;
        // likelihood
        bool badSignature = false;
        std::map<int, float> likelihood;
        // The layout of the words shared with the best scoring place.
        int bestScoredId = 0;
        HypothesisVerifier::Layout bestScoredLayout;
        // filter
        std::map<int, float> posterior;
        int hypothesisId = 0;
        float hypothesisValue = 0.0f;
        // The same hypothesis' value in the previous image's posterior.
        float previousValue = 0.0f;
        // verification
        float ratio = 0.0f;
        int loopClosureId = 0;
        bool rejected = false;
        // memoryTransfer
        bool hypothesisReactivated = false;
        int retrieved = 0;
        // The place whose neighbourhood came back (0 when none did).
        int reactivateId = 0;
        int removed = 0;

        UTimer total, step;
        float memoryUpdateMs = 0.0f, likelihoodMs = 0.0f, posteriorMs = 0.0f, creationMs = 0.0f,
              validationMs = 0.0f, reactivationMs = 0.0f, forgettingMs = 0.0f, trashMs = 0.0f;
    };

    Detector() = default;
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;

    Options options;
    VWDictionary dictionary;
    Memory memory;
    BayesFilter bayes;
    HypothesisVerifier verifier;
    LongTermMemory ltm{memory, dictionary};
    int lastId = 0;

    // Checks the descriptors, quantizes them into words and adds the place
    // to the memory (or only localises it); false when the image is ignored.
    bool signature(Iteration& it);
    // Likelihood of every WM place, none for a bad signature.
    void likelihood(Iteration& it);
    // Posterior of the Bayes filter and the highest hypothesis.
    void filter(Iteration& it);
    // Accepts or rejects the hypothesis as a loop closure.
    void verification(Iteration& it);
    // Retrieves the neighbourhood of a strong hypothesis, transfers the
    // oldest places out of WM, hands the trash to its thread.
    void memoryTransfer(Iteration& it);
    // The statistics of the image.
    Statistics publication(Iteration& it, int imagesBuffered) const;

    // Forgets every place and the filter's belief.
    void forget();

private:
    void addStatistics(Statistics& stats, Iteration& it, int imagesBuffered) const;
    // Whether a bad signature may start a loop closure on the hypothesis.
    bool startsOnAPoorPlace(const Iteration& it, int evidenceId) const;
    // Why the image and the filter's belief take the image for a new place
    // rather than place placeId (the place it looks most like), empty when
    // they do not.
    static std::string newPlaceReason(const Iteration& it, int placeId);
    // Why the layout of the words the image shares with place placeId refuses
    // the loop closure, empty when it does not; unconfirmed receives the place
    // of a loop closure waiting for the next image.
    std::string layoutReason(int placeId, const HypothesisVerifier::Layout& layout, int& unconfirmed) const;

    // Image id of the last accepted loop closure.
    int _lastLoopClosureId = 0;
    // The place the previous image was recognised as (0 when none).
    int _previousLoopClosureId = 0;
    // The place the previous image looked most like (0 when none).
    int _previousEvidenceId = 0;
    // The place the previous image started a loop closure on that waits for
    // this image to confirm it (0 when none).
    int _unconfirmedStart = 0;
    // The place the previous image looked like a mirror image of (0 when none).
    int _previousMirroredId = 0;
    bool _noDescriptorsWarned = false;
    // Distinct words of the images so far, for the average image.
    double _imageWordsTotal = 0.0;
    long _imagesSeen = 0;
};

} // namespace zelmar
