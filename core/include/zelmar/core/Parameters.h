#pragma once

#include <map>
#include <string>

namespace zelmar {

// Key text to value text, ordered by byte-wise key comparison.
typedef std::map<std::string, std::string> ParametersMap;

// The parameter catalogue, in the order of the preferences panels:
// X(group, name, type, default).
#define ZELMAR_PARAMETERS(X) \
    X(Zelmar, PublishStats, bool, true) \
    X(Zelmar, TimeThr, float, 0.7f) \
    X(Zelmar, SMStateBufferSize, int, 1) \
    X(Zelmar, MinMemorySizeForLoopDetection, int, 25) \
    X(Zelmar, LoopThr, float, 0.1f) \
    X(Zelmar, LoopRatio, float, 0.9f) \
    X(Zelmar, WorkingDirectory, std::string, Parameters::getDefaultWorkingDirectory()) \
    X(Zelmar, MaxRetrieved, int, 2) \
    X(Zelmar, ActionsByTime, bool, true) \
    X(Zelmar, ActionsSentRejectHyp, bool, true) \
    X(Zelmar, ConfidenceThr, float, 0.0f) \
    X(Bayes, PredictionLC, std::string, std::string("0.1 0.24 0.18 0.1 0.04 0.01")) \
    X(Bayes, VirtualPlacePriorThr, float, 0.9f) \
    X(Zelmar, RetrievalThr, float, 0.0f) \
    X(Kp, ReactivatedWordsComparedToNewWords, bool, true) \
    X(Mem, MaxStMemSize, int, 25) \
    X(Mem, IncrementalMemory, bool, true) \
    X(Mem, CommonSignatureUsed, bool, true) \
    X(Mem, DelayRequired, int, 10) \
    X(Zelmar, LocalGraphCleaned, bool, false) \
    X(Mem, RecentWmRatio, float, 0.2f) \
    X(Mem, RawDataKept, bool, true) \
    X(Mem, DatabaseCleaned, bool, true) \
    X(Db, MinSignaturesToSave, int, 20) \
    X(Db, MinWordsToSave, int, 4000) \
    X(DbSqlite3, InMemory, bool, false) \
    X(DbSqlite3, CacheSize, int, 2000) \
    X(DbSqlite3, JournalMode, int, 0) \
    X(DbSqlite3, BusyTimeout, int, 3000) \
    X(Db, ImageFormat, int, 0) \
    X(Mem, SimilarityThr, float, 0.2f) \
    X(Mem, SimilarityOnlyLast, bool, false) \
    X(Kp, WordsPerImage, int, 400) \
    X(Kp, BadSignRatio, float, 0.2f) \
    X(Kp, UsingAdaptiveResponseThr, bool, false) \
    X(Kp, DetectorStrategy, int, 0) \
    X(Kp, DescriptorStrategy, int, 0) \
    X(Kp, TfIdfLikelihoodUsed, bool, false) \
    X(Kp, Parallelized, bool, true) \
    X(Kp, RoiRatios, std::string, std::string("0.0 0.0 0.0 0.0")) \
    X(Kp, TfIdfNormalized, bool, false) \
    X(Kp, SensorStateOnly, bool, true) \
    X(SURF, HessianThreshold, float, 150.0f) \
    X(SURF, Octaves, int, 4) \
    X(SURF, OctaveLayers, int, 2) \
    X(SURF, GpuVersion, bool, false) \
    X(SURF, Upright, bool, false) \
    X(Star, MaxSize, int, 45) \
    X(Star, ResponseThreshold, int, 30) \
    X(Star, LineThresholdProjected, int, 10) \
    X(Star, LineThresholdBinarized, int, 8) \
    X(Star, SuppressNonmaxSize, int, 5) \
    X(SIFT, Threshold, double, 0.006667) \
    X(SIFT, EdgeThreshold, float, 10.0f) \
    X(SURF, Extended, bool, false) \
    X(Kp, NNStrategy, int, 2) \
    X(Kp, IncrementalDictionary, bool, true) \
    X(Kp, MinDist, float, 0.05f) \
    X(Kp, NndrUsed, bool, true) \
    X(Kp, NndrRatio, float, 0.8f) \
    X(Kp, MinDistUsed, bool, false) \
    X(Kp, MaxLeafs, int, 64) \
    X(Kp, DictionaryPath, std::string, std::string()) \
    X(Zelmar, VhStrategy, int, 0) \
    X(Vh, Similarity, float, 0.5f) \
    X(VhEp, MatchCountMin, int, 8) \
    X(VhEp, RansacParam1, float, 3.0f) \
    X(VhEp, RansacParam2, float, 0.99f)

// Names the catalogue: k<Group><Name>() returns "<Group>/<Name>" and
// default<Group><Name>() the default in the parameter's own type.
class Parameters {
public:
#define ZELMAR_PARAMETER_ACCESSORS(GROUP, NAME, TYPE, DEFAULT) \
    static std::string k##GROUP##NAME() { return #GROUP "/" #NAME; } \
    static TYPE default##GROUP##NAME() { return DEFAULT; }
    ZELMAR_PARAMETERS(ZELMAR_PARAMETER_ACCESSORS)
#undef ZELMAR_PARAMETER_ACCESSORS

    // Every key with its default value as text (booleans as uBool2str text,
    // reals with at most 6 significant digits).
    static ParametersMap getDefaultParameters();
    // The default of "Zelmar/WorkingDirectory": $ZELMAR_WORKING_DIR when set,
    // otherwise "Zelmar" in the user's home directory.
    static std::string getDefaultWorkingDirectory();

private:
    Parameters() = delete;
};

} // namespace zelmar
