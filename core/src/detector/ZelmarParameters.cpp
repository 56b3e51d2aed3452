#include <algorithm>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>

#include "detector/ZelmarImpl.h"

namespace zelmar {

// Reads the values of a parameter map on their way in, falling back to the
// current (or default) value where one is out of range.
struct ParameterReader {
    const ParametersMap& current;
    const ParametersMap defaults;
    ParametersMap next;

    const std::string& text(const std::string& key) const { return next.at(key); }
    int integer(const std::string& key, int minimum, int maximum)
    {
        const int value = uStr2Int(text(key));
        if (value < minimum || value > maximum) {
            UERROR("Parameter \"%s\"=\"%s\" is out of range [%d, %d], keeping \"%s\"", key.c_str(), text(key).c_str(),
                   minimum, maximum, current.count(key) ? current.at(key).c_str() : "");
            next[key] = current.count(key) ? current.at(key) : defaults.at(key);
            return uStr2Int(next[key]);
        }
        return value;
    }
    float real(const std::string& key) const { return uStr2Float(text(key)); }
    bool flag(const std::string& key) const { return uStr2Bool(text(key)); }
};

bool Zelmar::Impl::applyParameters(const ParametersMap& changed)
{
    ParameterReader read{parameters, Parameters::getDefaultParameters(), parameters};
    for (const auto& p : changed) {
        if (!read.defaults.count(p.first)) {
            UWARN("Parameter \"%s\" is unknown to the core, ignored", p.first.c_str());
            continue;
        }
        read.next[p.first] = p.second;
    }
    applyDetectorParameters(read);
    bool reinit = applyDictionaryParameters(read);
    reinit = applyMemoryParameters(read) || reinit;
    parameters = read.next;
    return reinit;
}

void Zelmar::Impl::applyDetectorParameters(ParameterReader& read)
{
    std::string error;
    if (!detector.bayes.setPrediction(read.text(Parameters::kBayesPredictionLC()), error)) {
        UERROR("Parameter \"%s\"=\"%s\" is not valid (%s), keeping the previous prediction",
               Parameters::kBayesPredictionLC().c_str(), read.text(Parameters::kBayesPredictionLC()).c_str(),
               error.c_str());
        read.next[Parameters::kBayesPredictionLC()] = parameters.count(Parameters::kBayesPredictionLC())
                                                          ? parameters.at(Parameters::kBayesPredictionLC())
                                                          : read.defaults.at(Parameters::kBayesPredictionLC());
    }
    detector.bayes.setVirtualPlacePrior(std::clamp(read.real(Parameters::kBayesVirtualPlacePriorThr()), 0.0f, 1.0f));

    Detector::Options options = detector.options;
    options.publishStats = read.flag(Parameters::kZelmarPublishStats());
    bufferSize = read.integer(Parameters::kZelmarSMStateBufferSize(), 0, 1 << 30);
    options.minMemorySize = read.integer(Parameters::kZelmarMinMemorySizeForLoopDetection(), 0, 1 << 30);
    options.loopThr = read.real(Parameters::kZelmarLoopThr());
    options.loopRatio = read.real(Parameters::kZelmarLoopRatio());
    options.badSignRatio = read.real(Parameters::kKpBadSignRatio());
    detector.options = options;

    Memory::Options mem;
    mem.maxStMemSize = read.integer(Parameters::kMemMaxStMemSize(), 1, 1 << 30);
    mem.similarityThr = read.real(Parameters::kMemSimilarityThr());
    mem.similarityOnlyLast = read.flag(Parameters::kMemSimilarityOnlyLast());
    mem.commonSignatureUsed = read.flag(Parameters::kMemCommonSignatureUsed());
    mem.tfIdfLikelihoodUsed = read.flag(Parameters::kKpTfIdfLikelihoodUsed());
    mem.tfIdfNormalized = read.flag(Parameters::kKpTfIdfNormalized());
    memory.setOptions(mem);

    HypothesisVerifier::Options vh;
    vh.strategy = read.integer(Parameters::kZelmarVhStrategy(), 0, 2);
    vh.similarity = read.real(Parameters::kVhSimilarity());
    vh.matchCountMin = read.integer(Parameters::kVhEpMatchCountMin(), 8, 1 << 30);
    vh.ransacParam1 = read.real(Parameters::kVhEpRansacParam1());
    vh.ransacParam2 = read.real(Parameters::kVhEpRansacParam2());
    detector.verifier.setOptions(vh);
}

bool Zelmar::Impl::applyDictionaryParameters(ParameterReader& read)
{
    VWDictionary::Options kp = dictionary.options();
    const int nnStrategy = read.integer(Parameters::kKpNNStrategy(), 0, 2);
    const bool incremental = read.flag(Parameters::kKpIncrementalDictionary());
    const std::string path = read.text(Parameters::kKpDictionaryPath());
    const std::string directory = read.text(Parameters::kZelmarWorkingDirectory());
    const bool reinit = parameters.empty() || nnStrategy != kp.nnStrategy || incremental != kp.incremental ||
                        path != dictionaryPath || directory != workingDirectory;
    kp.nndrUsed = read.flag(Parameters::kKpNndrUsed());
    kp.nndrRatio = read.real(Parameters::kKpNndrRatio());
    kp.minDistUsed = read.flag(Parameters::kKpMinDistUsed());
    kp.minDist = read.real(Parameters::kKpMinDist());
    kp.maxLeafs = read.integer(Parameters::kKpMaxLeafs(), 0, 1 << 20);
    kp.parallelized = read.flag(Parameters::kKpParallelized());
    // Strategy, dictionary source and directory wait for the initialisation.
    const VWDictionary::Options current = dictionary.options();
    kp.nnStrategy = current.nnStrategy;
    kp.incremental = current.incremental;
    dictionary.setOptions(kp);
    return reinit;
}

bool Zelmar::Impl::applyMemoryParameters(ParameterReader& read)
{
    LongTermMemory::Options lt = ltm.options();
    lt.timeThr = std::max(0.0f, read.real(Parameters::kZelmarTimeThr()));
    detector.options.retrievalThr = read.real(Parameters::kZelmarRetrievalThr());
    lt.maxRetrieved = read.integer(Parameters::kZelmarMaxRetrieved(), 0, 1 << 20);
    lt.delayRequired = read.integer(Parameters::kMemDelayRequired(), 0, 1 << 20);
    lt.recentWmRatio = std::clamp(read.real(Parameters::kMemRecentWmRatio()), 0.0f, 1.0f);
    // Enough places for the detector to compare (STM holds the newest
    // places on top of them).
    lt.minWorkingMemory = read.integer(Parameters::kZelmarMinMemorySizeForLoopDetection(), 0, 1 << 30);
    lt.rawDataKept = read.flag(Parameters::kMemRawDataKept());
    lt.imageFormat = static_cast<LtmDatabase::ImageFormat>(read.integer(Parameters::kDbImageFormat(), 0, 1));
    detector.options.incrementalMemory = read.flag(Parameters::kMemIncrementalMemory());
    lt.databaseCleaned = read.flag(Parameters::kMemDatabaseCleaned());
    lt.minSignaturesToSave = read.integer(Parameters::kDbMinSignaturesToSave(), 0, 1 << 20);
    lt.minWordsToSave = read.integer(Parameters::kDbMinWordsToSave(), 0, 1 << 30);
    ltm.setOptions(lt);
    LtmDatabase::Options dbNext;
    dbNext.inMemory = read.flag(Parameters::kDbSqlite3InMemory());
    dbNext.cacheSize = read.integer(Parameters::kDbSqlite3CacheSize(), 10, 1 << 30);
    dbNext.journalMode = read.integer(Parameters::kDbSqlite3JournalMode(), 0, 4);
    // Milliseconds a lock of another connection is waited for, at most a minute.
    dbNext.busyTimeoutMs = read.integer(Parameters::kDbSqlite3BusyTimeout(), 0, 60000);
    bool reinit = false;
    if (dbNext.inMemory != dbOptions.inMemory) {
        reinit = true; // the database is reopened
    } else if (db.isOpen() &&
               (dbNext.cacheSize != dbOptions.cacheSize || dbNext.journalMode != dbOptions.journalMode)) {
        std::string error;
        if (!db.setPragmas(dbNext.cacheSize, dbNext.journalMode, error))
            UERROR("Cannot configure the memory database: %s", error.c_str());
    }
    dbOptions = dbNext;
    return reinit;
}

} // namespace zelmar
