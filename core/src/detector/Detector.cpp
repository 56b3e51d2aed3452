#include "detector/Detector.h"

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <opencv2/core/types_c.h>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>

namespace zelmar {

namespace {

float processMemoryMB()
{
    // Opened once: opening a file of /proc costs many times reading it, and
    // each image reads it.
    static const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t length = statm < 0 ? -1 : pread(statm, text, sizeof(text) - 1, 0);
    if (length <= 0)
        return 0.0f;
    text[length] = '\0';
    long size = 0, resident = 0;
    if (std::sscanf(text, "%ld %ld", &size, &resident) != 2)
        return 0.0f;
    return static_cast<float>(static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                              (1024.0 * 1024.0));
}

float elapsedMs(UTimer& timer)
{
    const float ms = static_cast<float>(timer.ticks() * 1000.0);
    timer.start();
    return ms;
}

// The WM place of highest likelihood; 0 when none stands above the others.
int mostLikelyPlace(const std::map<int, float>& likelihood)
{
    int best = 0;
    float value = 1.0f;
    for (const auto& l : likelihood) {
        if (l.first != BayesFilter::kVirtualPlaceId && l.second > value) {
            value = l.second;
            best = l.first;
        }
    }
    return best;
}

// Whether place id or one of its direct neighbours in WM is such that test(place).
template <typename Test>
bool aroundPlace(const Memory& memory, int id, Test test)
{
    if (test(id))
        return true;
    for (const auto& n : memory.wmNeighbors(id, 1))
        if (test(n.first))
            return true;
    return false;
}

// Whether places a and b show the same place: the same, direct neighbours,
// or the neighbourhood of one was recognised as that of the other (a place
// of an earlier revisit and the place it revisited).
bool samePlace(const Memory& memory, int a, int b)
{
    if (a <= 0 || b <= 0)
        return false;
    const std::map<int, int> aroundA = memory.wmNeighbors(a, 1);
    auto nearA = [&](int id) { return id == a || aroundA.count(id) != 0; };
    if (nearA(b))
        return true;
    return aroundPlace(memory, b, [&](int id) {
        const Signature* place = memory.signature(id);
        return place && std::any_of(place->loopClosureIds.begin(), place->loopClosureIds.end(), nearA);
    });
}

// Whether place id or a direct neighbour stands out in the likelihood.
bool shownNear(const std::map<int, float>& likelihood, const Memory& memory, int id)
{
    return aroundPlace(memory, id, [&](int place) {
        const auto l = likelihood.find(place);
        return l != likelihood.end() && l->second > 1.0f;
    });
}

} // namespace

std::map<int, float> nearbyWordVotes(const std::vector<int>& wordIds, const std::vector<VWDictionary::Nearest>& nearest,
                                     int lastExistingWord, float maxDistance)
{
    std::map<int, float> votes;
    const float maxSquared = maxDistance * maxDistance;
    const size_t count = std::min(wordIds.size(), nearest.size());
    for (size_t q = 0; q < count; ++q) {
        const VWDictionary::Nearest& n = nearest[q];
        if (wordIds[q] <= lastExistingWord || n.word1 <= 0 || n.distance1 > maxSquared)
            continue;
        const bool shared = n.word2 > 0 && n.distance2 <= maxSquared;
        const float share = shared ? 0.5f : 1.0f;
        float& first = votes[n.word1];
        first = std::min(1.0f, first + share);
        if (shared) {
            float& second = votes[n.word2];
            second = std::min(1.0f, second + share);
        }
    }
    return votes;
}

bool Detector::signature(Iteration& it)
{
    it.total.start();
    it.step.start();
    const int keypointsCount = static_cast<int>(it.keypoints.size());
    if (it.descriptors.rows != keypointsCount && !(it.descriptors.empty() && keypointsCount == 0)) {
        UERROR("Image %d ignored: %d descriptors for %d keypoints", it.imageId, it.descriptors.rows, keypointsCount);
        return false;
    }
    if (!it.descriptors.empty() && dictionary.dimension() > 0 && it.descriptors.cols != dictionary.dimension()) {
        UERROR("Image %d ignored: descriptors of %d values, the dictionary's have %d", it.imageId, it.descriptors.cols,
               dictionary.dimension());
        return false;
    }
    if (it.descriptors.empty() && !_noDescriptorsWarned) {
        UWARN("Image %d shows no keypoints (a black or uniform image?): it makes a place without words, which no "
              "loop closure can reach",
              it.imageId);
        _noDescriptorsWarned = true;
    }

    // Memory update: words, new place, rehearsal.
    Signature signature;
    signature.id = it.imageId > lastId ? it.imageId : lastId + 1;
    if (signature.id != it.imageId)
        UINFO("Image %d becomes place %d (ids must grow)", it.imageId, signature.id);
    lastId = signature.id;
    const int lastExistingWord = dictionary.lastId();
    std::vector<VWDictionary::Nearest> nearest;
    const std::vector<int> wordIds =
        dictionary.quantize(it.descriptors, options.nearbyWordDistance > 0.0f ? &nearest : nullptr);
    if (options.nearbyWordDistance > 0.0f)
        it.nearbyWords = nearbyWordVotes(wordIds, nearest, lastExistingWord, options.nearbyWordDistance);
    std::vector<std::pair<int, cv::KeyPoint>> words;
    words.reserve(wordIds.size());
    for (size_t i = 0; i < wordIds.size(); ++i)
        if (wordIds[i] > 0)
            words.emplace_back(wordIds[i], it.keypoints[i]);
    signature.setWords(WordKeypoints(std::move(words)));
    it.imageWords = static_cast<int>(signature.wordCounts.size());
    _imageWordsTotal += static_cast<double>(it.imageWords);
    ++_imagesSeen;
    // The image goes to the database with the place, never into the memory.
    ltm.nextIteration();
    // Without an incremental memory the image is only localised: it never
    // becomes a place.
    if (options.incrementalMemory) {
        it.merged = memory.add(std::move(signature));
        ltm.entered(lastId);
        if (it.merged > 0)
            ltm.merged(it.merged, lastId);
        if (ltm.options().databaseCleaned)
            for (const int id : memory.enteredWorkingMemory()) {
                WordKeypoints replaced;
                if (const int revisited = memory.foldIntoRevisited(id, replaced))
                    ltm.folded(id, revisited, replaced);
            }
        it.current = memory.signature(lastId);
    } else {
        it.localized = std::move(signature);
        it.current = &it.localized;
    }
    it.memoryUpdateMs = elapsedMs(it.step);
    return true;
}

void Detector::likelihood(Iteration& it)
{
    const Signature& current = *it.current;
    // Too few words to tell places apart by chance matches alone. The
    // image's own words against those of an average image (a place may
    // also hold the words of the views merged into it).
    const float averageWords = _imagesSeen ? static_cast<float>(_imageWordsTotal / _imagesSeen) : 0.0f;
    it.badSignature = static_cast<float>(it.imageWords) < options.badSignRatio * averageWords;
    if (it.badSignature)
        UINFO("Image %d makes a bad signature (%d words < %g x %g): it can only go on with a recognised revisit",
              current.id, it.imageWords, static_cast<double>(options.badSignRatio), static_cast<double>(averageWords));

    float virtualPlaceScore = -1.0f;
    // The few words of a texture-poor view still repeat on a revisit: they
    // are evidence for the filter, though not enough to start a loop closure.
    if (it.imageWords > 0) {
        float chanceScore = 0.0f;
        const std::map<int, float> scores = memory.computeScores(current, it.nearbyWords, virtualPlaceScore, chanceScore);
        float bestScore = 0.0f;
        for (const auto& s : scores) {
            if (s.second > bestScore) {
                bestScore = s.second;
                it.bestScoredId = s.first;
            }
        }
        if (it.bestScoredId > 0)
            it.bestScoredLayout = HypothesisVerifier::layout(current, *memory.signature(it.bestScoredId));
        if (!memory.workingMemory().empty())
            it.likelihood = scoresToLikelihood(scores, virtualPlaceScore, chanceScore, memory.workingMemory(),
                                               it.bestScoredLayout.clearlyShown());
    }
    it.likelihoodMs = elapsedMs(it.step);
}

float neighbourhoodValue(const std::map<int, float>& posterior, const Memory& memory, int id)
{
    const auto own = posterior.find(id);
    float value = own == posterior.end() ? 0.0f : own->second;
    for (const auto& n : memory.wmNeighbors(id, 1)) {
        const auto p = posterior.find(n.first);
        value += p == posterior.end() ? 0.0f : p->second;
    }
    return value;
}

Hypothesis highestHypothesis(const std::map<int, float>& posterior, const Memory& memory)
{
    // As the camera moves on, the belief spreads along the path ahead of the
    // place it peaked on: the neighbourhood holding it follows the camera
    // where the single most probable place lags behind.
    Hypothesis best;
    for (const auto& p : posterior) {
        if (p.first == BayesFilter::kVirtualPlaceId || p.second <= 0.0f)
            continue;
        const float value = neighbourhoodValue(posterior, memory, p.first);
        if (value > best.value) {
            best.value = value;
            best.centre = p.first;
        }
    }
    if (best.centre == 0)
        return best;
    best.id = best.centre;
    float peak = posterior.at(best.centre);
    for (const auto& n : memory.wmNeighbors(best.centre, 1)) {
        const auto p = posterior.find(n.first);
        if (p != posterior.end() && p->second > peak) {
            peak = p->second;
            best.id = n.first;
        }
    }
    return best;
}

void Detector::filter(Iteration& it)
{
    const std::map<int, float> previous = bayes.posterior();
    if (!it.likelihood.empty()) {
        it.posterior = bayes.update(it.likelihood, memory);
    } else if (!memory.workingMemory().empty()) {
        // An image without words tells nothing, but the camera moved on: the
        // belief follows the places' links.
        std::map<int, float> flat;
        for (const int id : memory.workingMemory())
            flat.emplace_hint(flat.end(), id, 1.0f);
        flat[BayesFilter::kVirtualPlaceId] = 1.0f;
        it.posterior = bayes.update(flat, memory);
    } else {
        bayes.reset();
    }
    it.posteriorMs = elapsedMs(it.step);

    if (static_cast<int>(memory.workingMemory().size()) >= options.minMemorySize) {
        const Hypothesis best = highestHypothesis(it.posterior, memory);
        int centre = best.centre;
        it.hypothesisId = best.id;
        it.hypothesisValue = best.value;
        // The belief a jump to another part of the route left behind fades
        // over a few images, while the place the image points at gains on it
        // image by image: that place is the hypothesis, not the place left
        // behind, which the image shows nothing of. Its value is the belief
        // its own neighbourhood holds so far: the loop threshold still waits
        // for the filter.
        const int evidenceId = mostLikelyPlace(it.likelihood);
        if (evidenceId > 0 && it.hypothesisId > 0 && !samePlace(memory, evidenceId, it.hypothesisId) &&
            !shownNear(it.likelihood, memory, it.hypothesisId)) {
            it.hypothesisId = centre = evidenceId;
            it.hypothesisValue = neighbourhoodValue(it.posterior, memory, evidenceId);
        }
        if (centre > 0)
            it.previousValue = neighbourhoodValue(previous, memory, centre);
    }
    it.creationMs = elapsedMs(it.step);
}

void Detector::verification(Iteration& it)
{
    const Signature& current = *it.current;
    // A hypothesis falling from its peak is rejected: its value against its
    // own value for the previous image, whichever place led then.
    it.ratio = it.previousValue > 0.0f ? it.hypothesisValue / it.previousValue : 0.0f;
    // The place a loop closure that waits for this image to confirm it starts on.
    int unconfirmed = 0;
    const int evidenceId = mostLikelyPlace(it.likelihood);
    // Whether the image looks most like a mirror image of a place, told also
    // when no hypothesis is strong yet: the next image, a step further on the
    // look-alike, may share too few words to tell it again.
    const HypothesisVerifier::Layout evidenceLayout =
        evidenceId <= 0                 ? HypothesisVerifier::Layout()
        : evidenceId == it.bestScoredId ? it.bestScoredLayout
                                        : HypothesisVerifier::layout(current, *memory.signature(evidenceId));
    const int mirroredId = evidenceLayout.mirrored() ? evidenceId : 0;
    if (it.hypothesisId > 0 && it.hypothesisValue >= options.loopThr) {
        std::string reason;
        const bool goingOn = samePlace(memory, _previousLoopClosureId, it.hypothesisId);
        if (it.badSignature && !goingOn && !startsOnAPoorPlace(it, evidenceId))
            reason = "too few words to start a loop closure";
        // The ratio rule refuses a hypothesis falling from a peak it never
        // confirmed; once the image before closed the loop there, the value
        // falls only as the belief spreads along the path the camera follows.
        else if (!goingOn && it.hypothesisValue < options.loopRatio * it.previousValue)
            reason = "value " + uNumber2Str(it.hypothesisValue) + " < " + uNumber2Str(options.loopRatio) +
                     " x its last value " + uNumber2Str(it.previousValue);
        // The filter's belief lingers on a place the camera has left: the
        // image itself must point at the hypothesis, a direct neighbour or a
        // place already recognised as the same.
        else if (!samePlace(memory, evidenceId, it.hypothesisId))
            reason = evidenceId ? "the image looks most like place " + uNumber2Str(evidenceId)
                                : std::string("no place stands out in the image");
        else {
            // The belief can lag a place behind the camera (images skipped,
            // a fast move): within the hypothesis' neighbourhood the loop
            // closes on the place the image itself looks most like. The few
            // words of a bad signature cannot choose among neighbours: the
            // belief that goes on does.
            const int placeId = it.badSignature ? it.hypothesisId : evidenceId;
            const Signature& place = *memory.signature(placeId);
            const HypothesisVerifier::Layout layout =
                placeId == evidenceId ? evidenceLayout : HypothesisVerifier::layout(current, place);
            if (goingOn)
                reason = newPlaceReason(it, evidenceId);
            // A texture-poor view shares its few words with a texture-poor
            // look-alike as readily: a start on it needs them laid out as in the place.
            else if (it.badSignature && !layout.shown())
                reason = "only " + uNumber2Str(layout.direct) + " of the " + uNumber2Str(layout.pairs) +
                         " words of a texture-poor view lie as in place " + uNumber2Str(placeId);
            if (reason.empty())
                reason = layoutReason(placeId, layout, unconfirmed);
            if (reason.empty() && verifier.verify(current, place, reason))
                it.loopClosureId = placeId;
        }
        if (it.loopClosureId > 0) {
            memory.addLoopClosure(current.id, it.loopClosureId);
            _lastLoopClosureId = current.id;
        } else {
            it.rejected = true;
            UINFO("Loop closure hypothesis %d -> %d rejected: %s", current.id, it.hypothesisId, reason.c_str());
        }
    }
    _previousLoopClosureId = it.loopClosureId;
    _previousEvidenceId = evidenceId;
    _unconfirmedStart = unconfirmed;
    _previousMirroredId = mirroredId;
    it.validationMs = elapsedMs(it.step);
}

bool Detector::startsOnAPoorPlace(const Iteration& it, int evidenceId) const
{
    // Few words against the average image, but not against the place: a
    // texture-poor place shows no more on a revisit. Chance alone rarely gives
    // two views in a row such a place's words, so the image before must have
    // pointed at it too.
    const Signature* place = memory.signature(it.hypothesisId);
    return place &&
           static_cast<float>(it.imageWords) >= options.badSignRatio * static_cast<float>(place->wordCounts.size()) &&
           samePlace(memory, _previousEvidenceId, it.hypothesisId) && samePlace(memory, evidenceId, it.hypothesisId);
}

std::string Detector::newPlaceReason(const Iteration& it, int placeId)
{
    // A loop closure going on escapes the ratio rule: the belief left on a
    // neighbourhood the camera just left still points at a place whose words
    // the image shares a few of, while both the image and the filter take it
    // for a place never seen rather than any place known.
    const auto likelihoodOf = [&](int id) {
        const auto l = it.likelihood.find(id);
        return l == it.likelihood.end() ? 1.0f : l->second;
    };
    const auto belief = it.posterior.find(BayesFilter::kVirtualPlaceId);
    const float newPlace = likelihoodOf(BayesFilter::kVirtualPlaceId);
    if (belief == it.posterior.end() || belief->second <= it.hypothesisValue || newPlace <= likelihoodOf(placeId))
        return std::string();
    return "a new place is likelier (" + uNumber2Str(newPlace) + ", belief " + uNumber2Str(belief->second) +
           ") than place " + uNumber2Str(placeId) + " (" + uNumber2Str(likelihoodOf(placeId)) + ")";
}

std::string Detector::layoutReason(int placeId, const HypothesisVerifier::Layout& layout, int& unconfirmed) const
{
    if (layout.mirrored())
        return "its words lie as in a mirror image of place " + uNumber2Str(placeId);
    // A loop closure going on was started by an image whose layout told.
    if (samePlace(memory, _previousLoopClosureId, placeId))
        return std::string();
    if (samePlace(memory, _previousMirroredId, placeId))
        return "the image before looked like a mirror image of place " + uNumber2Str(_previousMirroredId);
    if (layout.chance())
        return "its " + uNumber2Str(layout.pairs) + " words shared with place " + uNumber2Str(placeId) +
               " fit it no better as seen (" + uNumber2Str(layout.direct) + ") than mirrored (" +
               uNumber2Str(layout.flipped) + ")";
    if (layout.shown())
        return std::string();
    // A few shared words in no telling layout also bring a texture-poor
    // look-alike its likelihood: a loop closure they start needs a second
    // image pointing at the same place, neither leaning to the mirror image.
    const std::string few = "only " + uNumber2Str(layout.direct) + " of its " + uNumber2Str(layout.pairs) +
                            " words shared with place " + uNumber2Str(placeId) + " lie as in it (" +
                            uNumber2Str(layout.flipped) + " mirrored)";
    if (layout.flipped > layout.direct)
        return few;
    if (samePlace(memory, _unconfirmedStart, placeId))
        return std::string();
    unconfirmed = placeId;
    return few + ": the next image must confirm it";
}

void Detector::memoryTransfer(Iteration& it)
{
    // Long-term memory: bring back the neighbourhood of a strong hypothesis,
    // then forget the lightest, oldest places when the time limit is passed.
    // A recognised place is one more view of it: it stays for the next lap.
    if (it.loopClosureId > 0)
        memory.addWeight(it.loopClosureId, 1);
    it.hypothesisReactivated = it.hypothesisId > 0 && ltm.wasReactivated(it.hypothesisId);
    const int depth = std::max(1, bayes.neighborsCount());
    // A revisited place working memory no longer links to comes first.
    it.retrieved = ltm.retrieveRevisited(*it.current, depth, ltm.options().maxRetrieved, it.reactivateId);
    if (it.hypothesisId > 0 && it.hypothesisValue > options.retrievalThr) {
        const int count = ltm.retrieve(it.hypothesisId, depth, ltm.options().maxRetrieved - it.retrieved);
        if (count > 0 && it.retrieved == 0)
            it.reactivateId = it.hypothesisId;
        it.retrieved += count;
        ltm.keepAround(it.hypothesisId, depth);
    }
    it.reactivationMs = elapsedMs(it.step);
    LongTermMemory::ImageTime time;
    time.processing = static_cast<float>(it.total.ticks());
    time.waited = it.waitedSeconds;
    time.workingMemory = (it.likelihoodMs + it.posteriorMs + it.creationMs) / 1000.0f;
    it.removed =
        ltm.transfer(time, it.retrieved, {it.current->id, it.hypothesisId, it.loopClosureId}, _lastLoopClosureId);
    it.forgettingMs = elapsedMs(it.step);
    it.trashMs = ltm.handOffTrash(options.incrementalMemory ? it.current->id : 0, it.image);
    ltm.refreshDatabaseBytes();
    it.step.start();
}

Statistics Detector::publication(Iteration& it, int imagesBuffered) const
{
    const Signature& current = *it.current;
    Statistics stats;
    stats.setRefImageId(current.id);
    stats.setLoopClosureId(it.loopClosureId);
    stats.setExtended(options.publishStats);
    if (!options.publishStats)
        return stats;
    if (!it.image.empty()) {
        IplImage ipl = cvIplImage(it.image);
        stats.setRefImage(&ipl);
    }
    stats.setRefWords(current.words.toStandard());
    const int shownId = it.loopClosureId > 0 ? it.loopClosureId : it.hypothesisId;
    if (const Signature* place = shownId > 0 ? memory.signature(shownId) : nullptr) {
        const cv::Mat image = ltm.placeImage(shownId);
        if (!image.empty()) {
            IplImage ipl = cvIplImage(image);
            stats.setLoopClosureImage(&ipl);
        }
        stats.setLoopWords(place->words.toStandard());
    }
    // The iteration ends with its record: its containers move into it.
    stats.setPosterior(std::move(it.posterior));
    stats.setLikelihood(std::move(it.likelihood));
    // WM and the signatures both ascend by id: one walk over each.
    std::map<int, int> weights;
    const std::map<int, Signature>& signatures = memory.signatures();
    auto place = signatures.begin();
    for (int id : memory.workingMemory()) {
        while (place != signatures.end() && place->first < id)
            ++place;
        if (place != signatures.end() && place->first == id)
            weights.emplace_hint(weights.end(), id, place->second.weight);
    }
    stats.setWeights(std::move(weights));
    addStatistics(stats, it, imagesBuffered);
    return stats;
}

void Detector::addStatistics(Statistics& stats, Iteration& it, int imagesBuffered) const
{
    float responseThreshold = 0.0f;
    for (size_t i = 0; i < it.keypoints.size(); ++i)
        responseThreshold = i == 0 ? it.keypoints[i].response : std::min(responseThreshold, it.keypoints[i].response);
    const auto vp = stats.likelihood().find(BayesFilter::kVirtualPlaceId);
    for (const auto& entry : Statistics::defaultData())
        stats.addStatistic(entry.first, entry.second);
    stats.addStatistic(Statistics::kLoopClosure_id(), static_cast<float>(it.loopClosureId));
    stats.addStatistic(Statistics::kLoopRejectedHypothesis(), it.rejected ? 1.0f : 0.0f);
    stats.addStatistic(Statistics::kLoopHighest_hypothesis_id(), static_cast<float>(it.hypothesisId));
    stats.addStatistic(Statistics::kLoopHighest_hypothesis_value(), it.hypothesisValue);
    stats.addStatistic(Statistics::kLoopVp_likelihood(), vp == stats.likelihood().end() ? 0.0f : vp->second);
    stats.addStatistic(Statistics::kLoopHypothesis_ratio(), it.ratio);
    stats.addStatistic(Statistics::kMemoryWorking_memory_size(), static_cast<float>(memory.workingMemory().size()));
    stats.addStatistic(Statistics::kMemoryShort_time_memory_size(),
                       static_cast<float>(memory.shortTermMemory().size()));
    stats.addStatistic(Statistics::kMemoryProcess_memory_used(), processMemoryMB());
    stats.addStatistic(Statistics::kMemoryImages_buffered(), static_cast<float>(imagesBuffered));
    stats.addStatistic(Statistics::kParent_id(), static_cast<float>(it.merged));
    // A score against a ground truth counts by the source's positions.
    stats.addStatistic(Statistics::kSource_image_id(), static_cast<float>(it.imageId));
    stats.addStatistic(Statistics::kKeypointDictionary_size(), static_cast<float>(dictionary.size()));
    stats.addStatistic(Statistics::kKeypointResponse_threshold(), responseThreshold);
    stats.addStatistic(Statistics::kTimingMemory_update(), it.memoryUpdateMs);
    stats.addStatistic(Statistics::kTimingLikelihood_computation(), it.likelihoodMs);
    stats.addStatistic(Statistics::kTimingPosterior_computation(), it.posteriorMs);
    stats.addStatistic(Statistics::kTimingHypotheses_creation(), it.creationMs);
    stats.addStatistic(Statistics::kTimingHypotheses_validation(), it.validationMs);
    stats.addStatistic(Statistics::kTimingStatistics_creation(), elapsedMs(it.step));
    stats.addStatistic(Statistics::kLoopReactivateId(), static_cast<float>(it.reactivateId));
    stats.addStatistic(Statistics::kHypothesis_reactivated(), it.hypothesisReactivated ? 1.0f : 0.0f);
    stats.addStatistic(Statistics::kMemorySignatures_removed(), static_cast<float>(it.removed));
    stats.addStatistic(Statistics::kMemorySignatures_reactivated(), static_cast<float>(it.retrieved));
    stats.addStatistic(Statistics::kMemoryDatabase_size(),
                       static_cast<float>(static_cast<double>(ltm.databaseBytesRead()) / 1.0e6));
    stats.addStatistic(Statistics::kTimingReactivation(), it.reactivationMs);
    stats.addStatistic(Statistics::kTimingForgetting(), it.forgettingMs);
    stats.addStatistic(Statistics::kTimingEmptying_memory_trash(), it.trashMs);
    stats.addStatistic(Statistics::kTimingTotal(), static_cast<float>(it.total.ticks() * 1000.0));
}

void Detector::forget()
{
    memory.clear();
    ltm.clear();
    bayes.reset();
    _lastLoopClosureId = 0;
    _previousLoopClosureId = 0;
    _previousEvidenceId = 0;
    _unconfirmedStart = 0;
    _previousMirroredId = 0;
    _imageWordsTotal = 0.0;
    _imagesSeen = 0;
}

} // namespace zelmar
