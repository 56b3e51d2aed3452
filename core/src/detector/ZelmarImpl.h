#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "detector/Detector.h"
#include "zelmar/core/Events.h"
#include "zelmar/core/Parameters.h"
#include "zelmar/core/StatisticsLog.h"
#include "zelmar/core/Zelmar.h"

namespace zelmar {

// What the bus thread hands to the processing thread.
struct Job {
    enum Kind { kImage, kParameters, kCommand } kind = kImage;
    cv::Mat image;
    // The image, losslessly encoded, while it waits behind others: a long
    // backlog then holds a fraction of the raw images' memory.
    std::vector<unsigned char> encodedImage;
    // The source's receipt, released once the image leaves the queue.
    std::shared_ptr<const void> receipt;
    int imageId = 0;
    // When the image reached the core: its time limit counts from there.
    std::chrono::steady_clock::time_point received;
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    ParametersMap parameters;
    int command = 0;
    std::string text;
};

struct ParameterReader;

// Encodes the image of a job that has to wait; false (job unchanged) when the
// image cannot round-trip losslessly.
bool compactJob(Job& job);
// Restores the image of a compacted job; false when it cannot be decoded.
bool expandJob(Job& job);

struct Zelmar::Impl {
    explicit Impl(Zelmar& owner) : self(owner) {}
    ~Impl() { detector.ltm.stopSaver(); }

    Zelmar& self;

    // Shared with the bus thread.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    int imagesQueued = 0;
    // Images dropped since the start because the buffer was full.
    int imagesDropped = 0;
    // Images refused by the detector (no record) and images a stage failed on (a record all the same).
    std::atomic<int> ignoredImages{0};
    std::atomic<int> stageFailures{0};
    std::atomic<int> bufferSize{Parameters::defaultZelmarSMStateBufferSize()};

    // Processing thread only.
    ParametersMap parameters;
    std::string workingDirectory;
    std::string dictionaryPath;
    Detector detector;
    VWDictionary& dictionary = detector.dictionary;
    Memory& memory = detector.memory;
    LongTermMemory& ltm = detector.ltm;
    LtmDatabase& db = detector.ltm.database();
    LtmDatabase::Options dbOptions;
    StatisticsLog statsLog;
    // The database file and kind the memory was opened for (even if refused).
    std::string memoryPath;
    bool memoryInRam = false;

    void post(UEvent* event) { self.post(event, true); }
    void postInit(int status, const std::string& info = "") { post(new ZelmarEventInit(status, info)); }

    // Adopts the valid values of the map; returns true when one of them needs
    // the initialisation sequence.
    bool applyParameters(const ParametersMap& changed);
    // The parts of applyParameters; the last two return true when the
    // initialisation sequence is needed.
    void applyDetectorParameters(ParameterReader& read);
    bool applyDictionaryParameters(ParameterReader& read);
    bool applyMemoryParameters(ParameterReader& read);
    void initialize(bool dictionaryChanged);
    // Loads the fixed dictionary of the parameters when it changed; false
    // when it cannot be.
    bool loadDictionary(bool firstTime);
    void runCommand(int command, const std::string& text);
    void resetMemory();
    void deleteMemory();
    void process(Job& job);

    static std::string databasePathIn(const std::string& directory) { return directory + "/LTM.db"; }
    std::string databasePath() const { return databasePathIn(workingDirectory); }
    // Opens the database and the statistics log of the working directory and
    // loads the places saved in WM and STM.
    void openMemory(bool announce);
    // Saves every place, closes the database and empties the memory.
    void closeMemory();
    // The memory's dictionary is the one the parameters describe; a memory
    // without one recorded takes the current one.
    bool checkDictionaryIdentity(std::string& error);
    void forgetAll();
};

} // namespace zelmar
