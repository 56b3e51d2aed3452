#include "zelmar/core/Zelmar.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>

#include <unistd.h>

#include <opencv2/core/types_c.h>

#include <korvo/UConversion.h>
#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>
#include <korvo/UTimer.h>

#include "BayesFilter.h"
#include "HypothesisVerifier.h"
#include "Memory.h"
#include "VWDictionary.h"
#include "zelmar/core/Events.h"
#include "zelmar/core/Statistics.h"

namespace zelmar {

namespace {

struct Job {
    enum Kind { kImage, kParameters, kCommand } kind = kImage;
    cv::Mat image;
    int imageId = 0;
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    ParametersMap parameters;
    int command = 0;
    std::string text;
};

float processMemoryMB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident))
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

// Scores to likelihood: a place is likely in proportion to how far its score
// stands above the mean plus one standard deviation; the others get 1.
std::map<int, float> scoresToLikelihood(const std::map<int, float>& scores, float virtualPlaceScore, float chanceScore)
{
    std::map<int, float> likelihood;
    float mean = 0.0f, stdDev = 0.0f;
    if (!scores.empty()) {
        for (const auto& s : scores)
            mean += s.second;
        mean /= static_cast<float>(scores.size());
        for (const auto& s : scores)
            stdDev += (s.second - mean) * (s.second - mean);
        stdDev = std::sqrt(stdDev / static_cast<float>(scores.size()));
    }
    // Most places share nothing: a mean below chance level would make a
    // few chance matches look like strong evidence.
    const float reference = std::max(mean, chanceScore);
    auto adjust = [&](float score) {
        return stdDev > 0.0f && reference > 0.0f && score > mean + stdDev ? std::max(1.0f, (score - stdDev) / reference)
                                                                          : 1.0f;
    };
    for (const auto& s : scores)
        likelihood[s.first] = adjust(s.second);
    // A new place is likely when no score stands out of the others (a small
    // deviation for the mean), or when the image is made of common words.
    float virtualPlace = stdDev > 0.0f ? reference / stdDev + 1.0f : 1.0f;
    if (virtualPlaceScore >= 0.0f)
        virtualPlace = std::max(virtualPlace, adjust(virtualPlaceScore));
    likelihood[BayesFilter::kVirtualPlaceId] = virtualPlace;
    return likelihood;
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

struct Zelmar::Impl {
    explicit Impl(Zelmar& owner) : self(owner) {}

    Zelmar& self;

    // Shared with the bus thread.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    int imagesQueued = 0;
    std::atomic<int> bufferSize{Parameters::defaultZelmarSMStateBufferSize()};

    // Processing thread only.
    ParametersMap parameters;
    bool publishStats = true;
    int minMemorySize = 25;
    float loopThr = 0.1f;
    float loopRatio = 0.9f;
    float badSignRatio = 0.2f;
    std::string workingDirectory;
    std::string dictionaryPath;
    VWDictionary dictionary;
    Memory memory;
    BayesFilter bayes;
    HypothesisVerifier verifier;
    float lastHypothesisValue = 0.0f;
    int lastId = 0;
    bool noDescriptorsWarned = false;

    void post(UEvent* event) { self.post(event, true); }
    void postInit(int status, const std::string& info = "") { post(new ZelmarEventInit(status, info)); }

    // Adopts the valid values of the map; returns true when one of them needs
    // the initialisation sequence.
    bool applyParameters(const ParametersMap& changed);
    void initialize(bool dictionaryChanged);
    void runCommand(int command, const std::string& text);
    void process(Job& job);
};

bool Zelmar::Impl::applyParameters(const ParametersMap& changed)
{
    const ParametersMap defaults = Parameters::getDefaultParameters();
    ParametersMap next = parameters;
    for (const auto& p : changed) {
        if (!defaults.count(p.first)) {
            UWARN("Parameter \"%s\" is unknown to the core, ignored", p.first.c_str());
            continue;
        }
        next[p.first] = p.second;
    }
    auto text = [&](const std::string& key) { return next.at(key); };
    auto integer = [&](const std::string& key, int minimum, int maximum) {
        const int value = uStr2Int(text(key));
        if (value < minimum || value > maximum) {
            UERROR("Parameter \"%s\"=\"%s\" is out of range [%d, %d], keeping \"%s\"", key.c_str(), text(key).c_str(),
                   minimum, maximum, parameters.count(key) ? parameters.at(key).c_str() : "");
            next[key] = parameters.count(key) ? parameters.at(key) : defaults.at(key);
            return uStr2Int(next[key]);
        }
        return value;
    };
    auto real = [&](const std::string& key) { return uStr2Float(text(key)); };
    auto flag = [&](const std::string& key) { return uStr2Bool(text(key)); };

    std::string error;
    if (!bayes.setPrediction(text(Parameters::kBayesPredictionLC()), error)) {
        UERROR("Parameter \"%s\"=\"%s\" is not valid (%s), keeping the previous prediction",
               Parameters::kBayesPredictionLC().c_str(), text(Parameters::kBayesPredictionLC()).c_str(), error.c_str());
        next[Parameters::kBayesPredictionLC()] = parameters.count(Parameters::kBayesPredictionLC())
                                                     ? parameters.at(Parameters::kBayesPredictionLC())
                                                     : defaults.at(Parameters::kBayesPredictionLC());
    }
    bayes.setVirtualPlacePrior(std::clamp(real(Parameters::kBayesVirtualPlacePriorThr()), 0.0f, 1.0f));

    publishStats = flag(Parameters::kZelmarPublishStats());
    bufferSize = integer(Parameters::kZelmarSMStateBufferSize(), 0, 1 << 30);
    minMemorySize = integer(Parameters::kZelmarMinMemorySizeForLoopDetection(), 0, 1 << 30);
    loopThr = real(Parameters::kZelmarLoopThr());
    loopRatio = real(Parameters::kZelmarLoopRatio());
    badSignRatio = real(Parameters::kKpBadSignRatio());

    Memory::Options mem;
    mem.maxStMemSize = integer(Parameters::kMemMaxStMemSize(), 1, 1 << 30);
    mem.similarityThr = real(Parameters::kMemSimilarityThr());
    mem.similarityOnlyLast = flag(Parameters::kMemSimilarityOnlyLast());
    mem.commonSignatureUsed = flag(Parameters::kMemCommonSignatureUsed());
    mem.tfIdfLikelihoodUsed = flag(Parameters::kKpTfIdfLikelihoodUsed());
    mem.tfIdfNormalized = flag(Parameters::kKpTfIdfNormalized());
    memory.setOptions(mem);

    HypothesisVerifier::Options vh;
    vh.strategy = integer(Parameters::kZelmarVhStrategy(), 0, 2);
    vh.similarity = real(Parameters::kVhSimilarity());
    vh.matchCountMin = integer(Parameters::kVhEpMatchCountMin(), 8, 1 << 30);
    vh.ransacParam1 = real(Parameters::kVhEpRansacParam1());
    vh.ransacParam2 = real(Parameters::kVhEpRansacParam2());
    verifier.setOptions(vh);

    VWDictionary::Options kp = dictionary.options();
    const int nnStrategy = integer(Parameters::kKpNNStrategy(), 0, 2);
    const bool incremental = flag(Parameters::kKpIncrementalDictionary());
    const std::string path = text(Parameters::kKpDictionaryPath());
    const std::string directory = text(Parameters::kZelmarWorkingDirectory());
    const bool reinit = parameters.empty() || nnStrategy != kp.nnStrategy || incremental != kp.incremental ||
                        path != dictionaryPath || directory != workingDirectory;
    kp.nndrUsed = flag(Parameters::kKpNndrUsed());
    kp.nndrRatio = real(Parameters::kKpNndrRatio());
    kp.minDistUsed = flag(Parameters::kKpMinDistUsed());
    kp.minDist = real(Parameters::kKpMinDist());
    kp.maxLeafs = integer(Parameters::kKpMaxLeafs(), 0, 1 << 20);
    kp.parallelized = flag(Parameters::kKpParallelized());
    // Strategy, dictionary source and directory wait for the initialisation.
    const VWDictionary::Options current = dictionary.options();
    kp.nnStrategy = current.nnStrategy;
    kp.incremental = current.incremental;
    dictionary.setOptions(kp);

    parameters = next;
    return reinit;
}

void Zelmar::Impl::initialize(bool firstTime)
{
    postInit(ZelmarEventInit::kInitializing);
    const std::string directory = parameters.at(Parameters::kZelmarWorkingDirectory());
    if (directory.empty() || !UDirectory::makeDir(directory)) {
        const std::string error = "Cannot create the working directory \"" + directory + "\"";
        UERROR("%s", error.c_str());
        postInit(ZelmarEventInit::kError, error);
        return;
    }
    workingDirectory = directory;
    postInit(ZelmarEventInit::kInfo, "Working directory: " + directory);

    VWDictionary::Options kp = dictionary.options();
    const int nnStrategy = uStr2Int(parameters.at(Parameters::kKpNNStrategy()));
    const bool incremental = uStr2Bool(parameters.at(Parameters::kKpIncrementalDictionary()));
    const std::string path = parameters.at(Parameters::kKpDictionaryPath());
    if (!incremental && (path != dictionaryPath || kp.incremental || firstTime)) {
        if (path.empty()) {
            const std::string error = "A fixed dictionary needs the file of \"" + Parameters::kKpDictionaryPath() +
                                      "\"; the dictionary is unchanged";
            UERROR("%s", error.c_str());
            postInit(ZelmarEventInit::kError, error);
            return;
        }
        postInit(ZelmarEventInit::kInfo, "Loading the dictionary \"" + path + "\"...");
        VWDictionary loaded;
        loaded.setOptions(kp);
        std::string error;
        if (!loaded.load(path, error)) {
            error = "The dictionary " + error + "; the dictionary is unchanged";
            UERROR("%s", error.c_str());
            postInit(ZelmarEventInit::kError, error);
            return;
        }
        const int places = static_cast<int>(memory.signatures().size());
        dictionary = std::move(loaded);
        memory.clear();
        bayes.reset();
        lastHypothesisValue = 0.0f;
        postInit(ZelmarEventInit::kInfo, "Dictionary loaded: " + uNumber2Str(dictionary.size()) + " words");
        if (places > 0)
            postInit(ZelmarEventInit::kInfo, "Memory cleared (" + uNumber2Str(places) + " places)");
    }
    dictionaryPath = path;
    kp.incremental = incremental;
    kp.nnStrategy = nnStrategy;
    dictionary.setOptions(kp);
    static const char* strategies[] = {"naive", "kd-tree", "kd-forest"};
    postInit(ZelmarEventInit::kInfo, std::string("Dictionary: ") + (incremental ? "incremental" : "fixed") + ", " +
                                         uNumber2Str(dictionary.size()) + " words, " + strategies[nnStrategy] +
                                         " nearest neighbour search");
    postInit(ZelmarEventInit::kInfo,
             "Memory: " + uNumber2Str(static_cast<int>(memory.signatures().size())) + " places");
    postInit(ZelmarEventInit::kInitialized);
}

void Zelmar::Impl::runCommand(int command, const std::string& text)
{
    switch (command) {
    case ZelmarEventCmd::kCmdDumpMemory:
    case ZelmarEventCmd::kCmdDumpPrediction: {
        const bool isMemory = command == ZelmarEventCmd::kCmdDumpMemory;
        const std::string path = workingDirectory + (isMemory ? "/DumpMemory.txt" : "/DumpPrediction.txt");
        if (writeText(path, isMemory ? memory.dump() : bayes.dumpPrediction(memory)))
            UINFO("%s dumped to \"%s\"", isMemory ? "Memory" : "Prediction matrix", path.c_str());
        else
            UERROR("Cannot write \"%s\"", path.c_str());
        break;
    }
    case ZelmarEventCmd::kCmdGenerateGraph:
        if (text.empty())
            UERROR("No file given for the map graph");
        else if (writeText(text, memory.graph()))
            UINFO("Map graph of %d places written to \"%s\"", static_cast<int>(memory.signatures().size()),
                  text.c_str());
        else
            UERROR("Cannot write the map graph to \"%s\"", text.c_str());
        break;
    case ZelmarEventCmd::kCmdResetMemory:
        UWARN("Saving and reloading the memory is not available yet: the memory has no database; nothing changed");
        break;
    case ZelmarEventCmd::kCmdDeleteMemory: {
        const int places = static_cast<int>(memory.signatures().size());
        memory.clear();
        dictionary.clear();
        bayes.reset();
        lastHypothesisValue = 0.0f;
        UINFO("Memory deleted (%d places; the memory has no database nor log files yet)", places);
        break;
    }
    default:
        UWARN("Unknown memory command %d ignored", command);
    }
}

void Zelmar::Impl::process(Job& job)
{
    UTimer total, step;
    total.start();
    step.start();
    const int keypointsCount = static_cast<int>(job.keypoints.size());
    if (job.descriptors.rows != keypointsCount && !(job.descriptors.empty() && keypointsCount == 0)) {
        UERROR("Image %d ignored: %d descriptors for %d keypoints", job.imageId, job.descriptors.rows, keypointsCount);
        return;
    }
    if (!job.descriptors.empty() && dictionary.dimension() > 0 && job.descriptors.cols != dictionary.dimension()) {
        UERROR("Image %d ignored: descriptors of %d values, the dictionary's have %d", job.imageId,
               job.descriptors.cols, dictionary.dimension());
        return;
    }
    if (job.descriptors.empty() && !noDescriptorsWarned) {
        UWARN("Image %d has no keypoint descriptors: give the camera a keypoint treatment", job.imageId);
        noDescriptorsWarned = true;
    }

    // Memory update: words, new place, rehearsal.
    Signature signature;
    signature.id = job.imageId > lastId ? job.imageId : lastId + 1;
    if (signature.id != job.imageId)
        UINFO("Image %d becomes place %d (ids must grow)", job.imageId, signature.id);
    lastId = signature.id;
    const std::vector<int> wordIds = dictionary.quantize(job.descriptors);
    std::multimap<int, cv::KeyPoint> words;
    for (size_t i = 0; i < wordIds.size(); ++i)
        if (wordIds[i] > 0)
            words.emplace(wordIds[i], job.keypoints[i]);
    signature.setWords(words);
    signature.image = job.image;
    const int merged = memory.add(std::move(signature));
    const Signature& current = *memory.signature(lastId);
    const float memoryUpdateMs = elapsedMs(step);

    // Too few words to tell places apart: the filter keeps its belief.
    const float averageWords = memory.averageWmWords();
    const bool badSignature = static_cast<float>(current.wordCounts.size()) < badSignRatio * averageWords;
    if (badSignature)
        UINFO("Image %d makes a bad signature (%d words < %g x %g): no loop closure hypothesis", current.id,
              static_cast<int>(current.wordCounts.size()), static_cast<double>(badSignRatio),
              static_cast<double>(averageWords));

    // Likelihood of every WM place.
    std::map<int, float> likelihood;
    float virtualPlaceScore = -1.0f;
    if (!badSignature) {
        float chanceScore = 0.0f;
        const std::map<int, float> scores = memory.computeScores(current, virtualPlaceScore, chanceScore);
        if (!scores.empty())
            likelihood = scoresToLikelihood(scores, virtualPlaceScore, chanceScore);
    }
    const float likelihoodMs = elapsedMs(step);

    std::map<int, float> posterior;
    if (!likelihood.empty())
        posterior = bayes.update(likelihood, memory);
    else if (memory.workingMemory().empty())
        bayes.reset();
    const float posteriorMs = elapsedMs(step);

    // The highest hypothesis gathers the probability of its direct neighbours.
    int hypothesisId = 0;
    float hypothesisValue = 0.0f;
    if (static_cast<int>(memory.workingMemory().size()) >= minMemorySize) {
        float best = 0.0f;
        for (const auto& p : posterior) {
            if (p.first != BayesFilter::kVirtualPlaceId && p.second > best) {
                best = p.second;
                hypothesisId = p.first;
            }
        }
        if (hypothesisId > 0) {
            hypothesisValue = best;
            for (const auto& n : memory.wmNeighbors(hypothesisId, 1))
                hypothesisValue += posterior.count(n.first) ? posterior.at(n.first) : 0.0f;
        }
    }
    const float creationMs = elapsedMs(step);

    int loopClosureId = 0;
    bool rejected = false;
    const float ratio = lastHypothesisValue > 0.0f ? hypothesisValue / lastHypothesisValue : 0.0f;
    if (hypothesisId > 0 && hypothesisValue >= loopThr) {
        std::string reason;
        if (hypothesisValue < loopRatio * lastHypothesisValue)
            reason = "value " + uNumber2Str(hypothesisValue) + " < " + uNumber2Str(loopRatio) + " x last value " +
                     uNumber2Str(lastHypothesisValue);
        else if (verifier.verify(current, *memory.signature(hypothesisId), reason))
            loopClosureId = hypothesisId;
        if (loopClosureId > 0) {
            memory.addLoopClosure(current.id, loopClosureId);
        } else {
            rejected = true;
            UINFO("Loop closure hypothesis %d -> %d rejected: %s", current.id, hypothesisId, reason.c_str());
        }
    }
    lastHypothesisValue = hypothesisValue;
    const float validationMs = elapsedMs(step);

    Statistics stats;
    stats.setRefImageId(current.id);
    stats.setLoopClosureId(loopClosureId);
    stats.setExtended(publishStats);
    if (publishStats) {
        if (!current.image.empty()) {
            IplImage ipl = cvIplImage(current.image);
            stats.setRefImage(&ipl);
        }
        stats.setRefWords(current.words);
        const int shownId = loopClosureId > 0 ? loopClosureId : hypothesisId;
        if (const Signature* place = shownId > 0 ? memory.signature(shownId) : nullptr) {
            if (!place->image.empty()) {
                IplImage ipl = cvIplImage(place->image);
                stats.setLoopClosureImage(&ipl);
            }
            stats.setLoopWords(place->words);
        }
        stats.setPosterior(posterior);
        stats.setLikelihood(likelihood);
        std::map<int, int> weights;
        for (int id : memory.workingMemory())
            weights[id] = memory.signature(id)->weight;
        stats.setWeights(weights);

        float responseThreshold = 0.0f;
        for (size_t i = 0; i < job.keypoints.size(); ++i)
            responseThreshold =
                i == 0 ? job.keypoints[i].response : std::min(responseThreshold, job.keypoints[i].response);
        const auto vp = likelihood.find(BayesFilter::kVirtualPlaceId);
        for (const auto& entry : Statistics::defaultData())
            stats.addStatistic(entry.first, entry.second);
        stats.addStatistic(Statistics::kLoopClosure_id(), static_cast<float>(loopClosureId));
        stats.addStatistic(Statistics::kLoopRejectedHypothesis(), rejected ? 1.0f : 0.0f);
        stats.addStatistic(Statistics::kLoopHighest_hypothesis_id(), static_cast<float>(hypothesisId));
        stats.addStatistic(Statistics::kLoopHighest_hypothesis_value(), hypothesisValue);
        stats.addStatistic(Statistics::kLoopVp_likelihood(), vp == likelihood.end() ? 0.0f : vp->second);
        stats.addStatistic(Statistics::kLoopHypothesis_ratio(), ratio);
        stats.addStatistic(Statistics::kMemoryWorking_memory_size(), static_cast<float>(memory.workingMemory().size()));
        stats.addStatistic(Statistics::kMemoryShort_time_memory_size(),
                           static_cast<float>(memory.shortTermMemory().size()));
        stats.addStatistic(Statistics::kMemoryProcess_memory_used(), processMemoryMB());
        {
            std::lock_guard<std::mutex> lock(mutex);
            stats.addStatistic(Statistics::kMemoryImages_buffered(), static_cast<float>(imagesQueued));
        }
        stats.addStatistic(Statistics::kParent_id(), static_cast<float>(merged));
        stats.addStatistic(Statistics::kKeypointDictionary_size(), static_cast<float>(dictionary.size()));
        stats.addStatistic(Statistics::kKeypointResponse_threshold(), responseThreshold);
        stats.addStatistic(Statistics::kTimingMemory_update(), memoryUpdateMs);
        stats.addStatistic(Statistics::kTimingLikelihood_computation(), likelihoodMs);
        stats.addStatistic(Statistics::kTimingPosterior_computation(), posteriorMs);
        stats.addStatistic(Statistics::kTimingHypotheses_creation(), creationMs);
        stats.addStatistic(Statistics::kTimingHypotheses_validation(), validationMs);
        stats.addStatistic(Statistics::kTimingStatistics_creation(), elapsedMs(step));
        stats.addStatistic(Statistics::kTimingTotal(), static_cast<float>(total.ticks() * 1000.0));
    }
    post(new ZelmarEvent(stats));
}

Zelmar::Zelmar(const ParametersMap& parameters) : _impl(std::make_unique<Impl>(*this))
{
    ParametersMap all = Parameters::getDefaultParameters();
    for (const auto& p : parameters)
        all[p.first] = p.second;
    _impl->applyParameters(all);
}

Zelmar::~Zelmar()
{
    UEventsManager::removeHandler(this);
    kill();
}

int Zelmar::imagesBuffered() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->imagesQueued;
}

void Zelmar::handleEvent(UEvent* event)
{
    const std::string name = event->getClassName();
    Job job;
    if (name == "ImageEvent") {
        const auto* e = static_cast<const ImageEvent*>(event);
        job.kind = Job::kImage;
        job.image = e->image();
        job.imageId = e->imageId();
        job.keypoints = e->keypoints();
        job.descriptors = e->descriptors();
    } else if (name == "ParamEvent") {
        job.kind = Job::kParameters;
        job.parameters = static_cast<const ParamEvent*>(event)->getParameters();
    } else if (name == "ZelmarEventCmd") {
        const auto* e = static_cast<const ZelmarEventCmd*>(event);
        job.kind = Job::kCommand;
        job.command = e->getCmd();
        job.text = e->getStr();
    } else {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        if (job.kind == Job::kImage) {
            const int limit = _impl->bufferSize;
            if (limit > 0 && _impl->imagesQueued >= limit) {
                // Drop the oldest waiting image: the newest is the most relevant.
                const auto oldest = std::find_if(_impl->jobs.begin(), _impl->jobs.end(),
                                                 [](const Job& j) { return j.kind == Job::kImage; });
                UDEBUG("Image %d dropped: the buffer holds %d images", oldest->imageId, limit);
                _impl->jobs.erase(oldest);
                --_impl->imagesQueued;
            }
            ++_impl->imagesQueued;
        }
        _impl->jobs.push_back(std::move(job));
    }
    _impl->wake.notify_one();
}

void Zelmar::mainLoopBegin()
{
    _impl->initialize(true);
}

void Zelmar::mainLoop()
{
    Job job;
    {
        std::unique_lock<std::mutex> lock(_impl->mutex);
        // The timeout lets kill() end the loop.
        if (!_impl->wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return !_impl->jobs.empty(); }))
            return;
        job = std::move(_impl->jobs.front());
        _impl->jobs.pop_front();
        if (job.kind == Job::kImage)
            --_impl->imagesQueued;
    }
    switch (job.kind) {
    case Job::kImage:
        _impl->process(job);
        break;
    case Job::kParameters:
        if (_impl->applyParameters(job.parameters))
            _impl->initialize(false);
        break;
    case Job::kCommand:
        _impl->runCommand(job.command, job.text);
        break;
    }
}

} // namespace zelmar
