/*
 * Turns a map of parameter changes into settings of the detector, its dictionary, its memory and
 * its database. The changes are merged over the values in force, and the complete merged map then
 * passes through three steps that convert its texts and push them into the components' option
 * structures. What cannot change on live objects is left for the initialisation sequence, and the
 * return value tells the caller that it is needed. The merged map becomes the stored state only at
 * the end, because the steps still look at the previous one.
 */
#include <algorithm>

#include <korvo/ULogger.h>
#include <zelmar/core/ParameterCodec.h>

#include "detector/ZelmarImpl.h"

namespace zelmar {

// Reads the values of a parameter map the codec has already checked, so
// every text is of its key's type and within its range.
struct ParameterReader {
    // The complete merged map, not just the changes. It is writable so that a step can put back
    // the previous text of a value it refuses, and it is what applyParameters finally stores.
    ParametersMap next;

    // The reference points into the map, so it shows any later change to that entry. A key missing
    // from the map throws std::out_of_range.
    const std::string& text(const std::string& key) const { return next.at(key); }
    int integer(const std::string& key) const
    {
        int value = 0;
        ParameterCodec::toInt(key, text(key), value);
        return value;
    }
    float real(const std::string& key) const
    {
        // Parsed in double precision and narrowed afterwards, since the option structures filled
        // from it take float values.
        double value = 0.0;
        ParameterCodec::toReal(key, text(key), value);
        return static_cast<float>(value);
    }
    bool flag(const std::string& key) const
    {
        bool value = false;
        ParameterCodec::toBool(key, text(key), value);
        return value;
    }
};

bool Zelmar::Impl::applyParameters(const ParametersMap& changed)
{
    // Only keys the codec knows reach the merge, so one misspelt name costs a warning and the rest
    // of the map still applies.
    ParametersMap known;
    for (const auto& p : changed) {
        if (!ParameterCodec::find(p.first))
            UWARN("Parameter \"%s\" is unknown to the core, ignored", p.first.c_str());
        else
            known.insert(p);
    }
    // A refused value is reported once and the previous one stays.
    std::vector<std::string> refusals;
    // The first call starts from the defaults because nothing is stored yet. Later calls start
    // from the stored map, so a change naming one key leaves the others as they were.
    ParameterReader read{
        ParameterCodec::merge(parameters.empty() ? Parameters::getDefaultParameters() : parameters, known, refusals)};
    for (const std::string& refusal : refusals)
        UERROR("%s", refusal.c_str());
    applyDetectorParameters(read);
    bool reinit = applyDictionaryParameters(read);
    // The call stands on the left of the || on purpose: with reinit first, a true value would
    // short-circuit and the memory parameters would not be applied.
    reinit = applyMemoryParameters(read) || reinit;
    // Must come after the three steps: they use the emptiness of the old map to recognise the
    // first call, and its entries to restore a refused prediction.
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
        // Writes back the text still in force, or the default on the first call, so that the
        // stored map does not claim a prediction that was refused.
        read.next[Parameters::kBayesPredictionLC()] = parameters.count(Parameters::kBayesPredictionLC())
                                                          ? parameters.at(Parameters::kBayesPredictionLC())
                                                          : Parameters::defaultBayesPredictionLC();
    }
    detector.bayes.setVirtualPlacePrior(read.real(Parameters::kBayesVirtualPlacePriorThr()));

    // Starts from a copy of the current options, so the fields set by applyMemoryParameters, such
    // as retrievalThr, survive the assignment below.
    Detector::Options options = detector.options;
    options.publishStats = read.flag(Parameters::kZelmarPublishStats());
    // Takes effect at once, without the mutex: the field is atomic because it is shared with the
    // bus thread.
    bufferSize = read.integer(Parameters::kZelmarSMStateBufferSize());
    options.minMemorySize = read.integer(Parameters::kZelmarMinMemorySizeForLoopDetection());
    options.loopThr = read.real(Parameters::kZelmarLoopThr());
    options.loopRatio = read.real(Parameters::kZelmarLoopRatio());
    options.badSignRatio = read.real(Parameters::kKpBadSignRatio());
    detector.options = options;

    Memory::Options mem;
    mem.maxStMemSize = read.integer(Parameters::kMemMaxStMemSize());
    mem.similarityThr = read.real(Parameters::kMemSimilarityThr());
    mem.similarityOnlyLast = read.flag(Parameters::kMemSimilarityOnlyLast());
    mem.commonSignatureUsed = read.flag(Parameters::kMemCommonSignatureUsed());
    mem.tfIdfLikelihoodUsed = read.flag(Parameters::kKpTfIdfLikelihoodUsed());
    mem.tfIdfNormalized = read.flag(Parameters::kKpTfIdfNormalized());
    memory.setOptions(mem);

    HypothesisVerifier::Options vh;
    vh.strategy = read.integer(Parameters::kZelmarVhStrategy());
    vh.similarity = read.real(Parameters::kVhSimilarity());
    vh.matchCountMin = read.integer(Parameters::kVhEpMatchCountMin());
    vh.ransacParam1 = read.real(Parameters::kVhEpRansacParam1());
    vh.ransacParam2 = read.real(Parameters::kVhEpRansacParam2());
    detector.verifier.setOptions(vh);
}

bool Zelmar::Impl::applyDictionaryParameters(ParameterReader& read)
{
    VWDictionary::Options kp = dictionary.options();
    const int nnStrategy = read.integer(Parameters::kKpNNStrategy());
    const bool incremental = read.flag(Parameters::kKpIncrementalDictionary());
    const std::string path = read.text(Parameters::kKpDictionaryPath());
    const std::string directory = read.text(Parameters::kZelmarWorkingDirectory());
    // Strategy and dictionary source are compared with what is in use, not with the previous map.
    // As this method changes none of the four compared values, a second call made before the
    // initialisation still reports the difference.
    const bool reinit = parameters.empty() || nnStrategy != kp.nnStrategy || incremental != kp.incremental ||
                        path != dictionaryPath || directory != workingDirectory;
    kp.nndrUsed = read.flag(Parameters::kKpNndrUsed());
    kp.nndrRatio = read.real(Parameters::kKpNndrRatio());
    kp.minDistUsed = read.flag(Parameters::kKpMinDistUsed());
    kp.minDist = read.real(Parameters::kKpMinDist());
    kp.maxLeafs = read.integer(Parameters::kKpMaxLeafs());
    kp.parallelized = read.flag(Parameters::kKpParallelized());
    // Strategy, dictionary source and directory wait for the initialisation.
    const VWDictionary::Options current = dictionary.options();
    // Puts the two live values back before setOptions, so that the dictionary in use keeps its
    // search strategy and mode while the thresholds above change immediately.
    kp.nnStrategy = current.nnStrategy;
    kp.incremental = current.incremental;
    dictionary.setOptions(kp);
    return reinit;
}

bool Zelmar::Impl::applyMemoryParameters(ParameterReader& read)
{
    // Copying the current options first keeps the fields that no parameter here sets.
    LongTermMemory::Options lt = ltm.options();
    lt.timeThr = read.real(Parameters::kZelmarTimeThr());
    detector.options.retrievalThr = read.real(Parameters::kZelmarRetrievalThr());
    lt.maxRetrieved = read.integer(Parameters::kZelmarMaxRetrieved());
    lt.delayRequired = read.integer(Parameters::kMemDelayRequired());
    lt.recentWmRatio = read.real(Parameters::kMemRecentWmRatio());
    // Enough places for the detector to compare (STM holds the newest
    // places on top of them).
    lt.minWorkingMemory = read.integer(Parameters::kZelmarMinMemorySizeForLoopDetection());
    lt.rawDataKept = read.flag(Parameters::kMemRawDataKept());
    // The cast expects the parameter's integers to be the enumerator values of ImageFormat, so the
    // two have to change together.
    lt.imageFormat = static_cast<LtmDatabase::ImageFormat>(read.integer(Parameters::kDbImageFormat()));
    detector.options.incrementalMemory = read.flag(Parameters::kMemIncrementalMemory());
    lt.databaseCleaned = read.flag(Parameters::kMemDatabaseCleaned());
    lt.minSignaturesToSave = read.integer(Parameters::kDbMinSignaturesToSave());
    lt.minWordsToSave = read.integer(Parameters::kDbMinWordsToSave());
    ltm.setOptions(lt);
    LtmDatabase::Options dbNext;
    dbNext.inMemory = read.flag(Parameters::kDbSqlite3InMemory());
    dbNext.cacheSize = read.integer(Parameters::kDbSqlite3CacheSize());
    dbNext.journalMode = read.integer(Parameters::kDbSqlite3JournalMode());
    dbNext.busyTimeoutMs = read.integer(Parameters::kDbSqlite3BusyTimeout());
    bool reinit = false;
    // Moving between RAM and file cannot be done on an open database, so it asks for the
    // initialisation. Cache size and journal mode are applied in place, and with the database
    // closed they are just recorded in dbOptions.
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
