#pragma once

#include <map>
#include <string>

namespace zelmar {

// Key text to value text, ordered by byte-wise key comparison.
typedef std::map<std::string, std::string> ParametersMap;

// The parameter catalogue, in the order of the preferences panels:
// X(group, name, type, default, minimum, maximum). The range bounds numbers
// (and each number of the two space-separated lists, Bayes/PredictionLC and
// Kp/RoiRatios); it is 0, 1 for booleans and 0, 0 for plain texts.
#define ZELMAR_PARAMETERS(X) \
    X(Zelmar, PublishStats, bool, true, 0, 1) \
    X(Zelmar, TimeThr, float, 0.7f, 0, 10) \
    X(Zelmar, SMStateBufferSize, int, 1, 0, 999) \
    X(Zelmar, MinMemorySizeForLoopDetection, int, 25, 0, 999) \
    X(Zelmar, LoopThr, float, 0.1f, 0, 1) \
    X(Zelmar, LoopRatio, float, 0.9f, 0, 1) \
    X(Zelmar, WorkingDirectory, std::string, Parameters::getDefaultWorkingDirectory(), 0, 0) \
    X(Zelmar, MaxRetrieved, int, 2, 0, 999) \
    X(Zelmar, ActionsByTime, bool, true, 0, 1) \
    X(Zelmar, ActionsSentRejectHyp, bool, true, 0, 1) \
    X(Zelmar, ConfidenceThr, float, 0.0f, 0, 1) \
    X(Bayes, PredictionLC, std::string, std::string("0.1 0.24 0.18 0.1 0.04 0.01"), 0, 1) \
    X(Bayes, VirtualPlacePriorThr, float, 0.9f, 0, 1) \
    X(Zelmar, RetrievalThr, float, 0.0f, 0, 1) \
    X(Kp, ReactivatedWordsComparedToNewWords, bool, true, 0, 1) \
    X(Mem, MaxStMemSize, int, 25, 1, 9999) \
    X(Mem, IncrementalMemory, bool, true, 0, 1) \
    X(Mem, CommonSignatureUsed, bool, true, 0, 1) \
    X(Mem, DelayRequired, int, 10, 0, 99) \
    X(Zelmar, LocalGraphCleaned, bool, false, 0, 1) \
    X(Mem, RecentWmRatio, float, 0.2f, 0, 1) \
    X(Mem, RawDataKept, bool, true, 0, 1) \
    X(Mem, DatabaseCleaned, bool, true, 0, 1) \
    X(Db, MinSignaturesToSave, int, 20, 0, 999) \
    X(Db, MinWordsToSave, int, 4000, 0, 9999) \
    X(DbSqlite3, InMemory, bool, false, 0, 1) \
    X(DbSqlite3, CacheSize, int, 2000, 10, 999999) \
    X(DbSqlite3, JournalMode, int, 0, 0, 4) \
    X(DbSqlite3, BusyTimeout, int, 3000, 0, 60000) \
    X(Db, ImageFormat, int, 0, 0, 1) \
    X(Mem, SimilarityThr, float, 0.2f, 0, 1) \
    X(Mem, SimilarityOnlyLast, bool, false, 0, 1) \
    X(Kp, WordsPerImage, int, 400, 0, 2000) \
    X(Kp, BadSignRatio, float, 0.2f, 0, 1) \
    X(Kp, UsingAdaptiveResponseThr, bool, false, 0, 1) \
    X(Kp, DetectorStrategy, int, 0, 0, 2) \
    X(Kp, DescriptorStrategy, int, 0, 0, 4) \
    X(Kp, TfIdfLikelihoodUsed, bool, false, 0, 1) \
    X(Kp, Parallelized, bool, true, 0, 1) \
    X(Kp, RoiRatios, std::string, std::string("0.0 0.0 0.0 0.0"), 0, 1) \
    X(Kp, TfIdfNormalized, bool, false, 0, 1) \
    X(Kp, SensorStateOnly, bool, true, 0, 1) \
    X(SURF, HessianThreshold, float, 150.0f, 0, 50000) \
    X(SURF, Octaves, int, 4, 1, 100000) \
    X(SURF, OctaveLayers, int, 2, 1, 100000) \
    X(SURF, GpuVersion, bool, false, 0, 1) \
    X(SURF, Upright, bool, false, 0, 1) \
    X(Star, MaxSize, int, 45, 1, 128) \
    X(Star, ResponseThreshold, int, 30, 1, 100000) \
    X(Star, LineThresholdProjected, int, 10, 1, 100000) \
    X(Star, LineThresholdBinarized, int, 8, 1, 100000) \
    X(Star, SuppressNonmaxSize, int, 5, 1, 100000) \
    X(SIFT, Threshold, double, 0.006667, 0, 50000) \
    X(SIFT, EdgeThreshold, float, 10.0f, 0, 99.99) \
    X(SURF, Extended, bool, false, 0, 1) \
    X(Kp, NNStrategy, int, 2, 0, 2) \
    X(Kp, IncrementalDictionary, bool, true, 0, 1) \
    X(Kp, MinDist, float, 0.05f, 0, 999.99) \
    X(Kp, NndrUsed, bool, true, 0, 1) \
    X(Kp, NndrRatio, float, 0.8f, 0, 999.99) \
    X(Kp, MinDistUsed, bool, false, 0, 1) \
    X(Kp, MaxLeafs, int, 64, 0, 1024) \
    X(Kp, DictionaryPath, std::string, std::string(), 0, 0) \
    X(Zelmar, VhStrategy, int, 0, 0, 2) \
    X(Vh, Similarity, float, 0.5f, 0, 0.99) \
    X(VhEp, MatchCountMin, int, 8, 8, 100000) \
    X(VhEp, RansacParam1, float, 3.0f, 0, 10) \
    X(VhEp, RansacParam2, float, 0.99f, 0, 0.99)

// Names the catalogue: k<Group><Name>() returns "<Group>/<Name>" and
// default<Group><Name>() the default in the parameter's own type.
class Parameters {
public:
#define ZELMAR_PARAMETER_ACCESSORS(GROUP, NAME, TYPE, DEFAULT, MINIMUM, MAXIMUM) \
    static std::string k##GROUP##NAME() { return #GROUP "/" #NAME; } \
    static TYPE default##GROUP##NAME() { return DEFAULT; }
    ZELMAR_PARAMETERS(ZELMAR_PARAMETER_ACCESSORS)
#undef ZELMAR_PARAMETER_ACCESSORS

    // Every key with its default value as text, as ParameterCodec writes it
    // (booleans as uBool2str text, reals as their shortest text).
    static ParametersMap getDefaultParameters();
    // The default of "Zelmar/WorkingDirectory": $ZELMAR_WORKING_DIR when set,
    // otherwise "Zelmar" in the user's home directory.
    static std::string getDefaultWorkingDirectory();

private:
    Parameters() = delete;
};

} // namespace zelmar
