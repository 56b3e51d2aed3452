/*
 * Runs a place-recognition memory on one processing thread: bus events become queued jobs, and
 * each image is turned into visual words, stored as a place, compared with the places in working
 * memory through a Bayes filter and answered with a statistics event. handleEvent() fills the
 * queue under mutex, and mainLoop() takes one job per call. When an image takes longer than the
 * time limit, old places move to the trash, which goes in batches to a second thread that writes
 * the database; a strong hypothesis brings its neighbourhood back. Both threads share the database
 * under dbMutex and the task lists under saverMutex. Work on the whole memory, such as saving,
 * clearing or reconfiguring it, starts with waitSaver(), so that no batch is in flight.
 */
#include "zelmar/core/Zelmar.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <opencv2/core/types_c.h>

#include <korvo/UConversion.h>
#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>
#include <korvo/UTimer.h>

#include "BayesFilter.h"
#include "HypothesisVerifier.h"
#include "LtmDatabase.h"
#include "Memory.h"
#include "VWDictionary.h"
#include "zelmar/core/Events.h"
#include "zelmar/core/Statistics.h"
#include "zelmar/core/StatisticsLog.h"

namespace zelmar {

namespace {

// One queued unit of work. kind tells which fields are filled: the image, its id, keypoints and
// descriptors for kImage, parameters for kParameters, command and text for kCommand. The other
// fields keep their defaults.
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

// The second number of statm is the resident size in pages, hence the page size factor: 25600
// pages of 4096 bytes give 100 MB. When the file cannot be read the result is 0, which the
// statistics then show.
float processMemoryMB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0.0f;
    return static_cast<float>(static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
                              (1024.0 * 1024.0));
}

// Reads the timer and restarts it, so successive calls cut a run into adjoining laps: each lap
// runs from the previous call to this one. An extra call in process() would therefore shorten the
// lap reported after it.
float elapsedMs(UTimer& timer)
{
    const float ms = static_cast<float>(timer.ticks() * 1000.0);
    timer.start();
    return ms;
}

// A map graph goes to an absolute ".dot" path in an existing directory, never
// through a link nor over a directory or one of the core's own files.
bool validGraphPath(const std::string& path, const std::vector<std::string>& ownFiles, std::string& why)
{
    namespace fs = std::filesystem;
    if (path.empty()) {
        why = "no file given";
        return false;
    }
    // Tested before the messages below quote the path, so a line break in it cannot split a log
    // line.
    for (const char c : path) {
        // The cast matters where char is signed: without it the bytes of a UTF-8 name, 0x80 and
        // above, would compare as negative and be refused.
        if (static_cast<unsigned char>(c) < 0x20) {
            why = "the path holds control characters";
            return false;
        }
    }
    const fs::path file(path);
    // The error_code overloads report a failed lookup through ec instead of throwing, so an
    // unreadable directory counts as one that does not exist.
    std::error_code ec;
    if (!file.is_absolute()) {
        why = "\"" + path + "\" is not an absolute path";
        return false;
    }
    if (uToLower(file.extension().string()) != ".dot") {
        why = "\"" + path + "\" is not a \".dot\" file";
        return false;
    }
    if (!fs::is_directory(file.parent_path(), ec)) {
        why = "the directory of \"" + path + "\" does not exist";
        return false;
    }
    // symlink_status() looks at the link itself, where status() would follow it to its target. A
    // name that does not exist yet passes, since the graph file is then created.
    const fs::file_status status = fs::symlink_status(file, ec);
    if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_regular_file(status))) {
        why = "\"" + path + "\" is not a regular file";
        return false;
    }
    // weakly_canonical() resolves links and ".." in the part of the path that exists, so two
    // spellings of one file compare equal even before that file has been created.
    for (const std::string& own : ownFiles) {
        if (fs::weakly_canonical(file, ec) == fs::weakly_canonical(own, ec)) {
            why = "\"" + path + "\" is a file of the memory";
            return false;
        }
    }
    return true;
}

// The image of a forgotten place, encoded on another thread with others.
struct EncodedImage {
    // Shared by every image of one chunk; index picks the image's own result. get() blocks until
    // the whole chunk is encoded. The last copy of a future made by std::async also waits for its
    // thread when destroyed, so dropping these entries can block too.
    std::shared_future<std::vector<std::vector<uchar>>> chunk;
    size_t index = 0;
    const std::vector<uchar>& get() const { return chunk.get()[index]; }
};

// Places out of WM handed to the trash thread, saved in one transaction.
// Read-only once handed over: both threads may read it.
struct TrashBatch {
    std::map<int, Signature> places;
    // Holds entries just for the places whose image is to be stored; a place without one is saved
    // with a null image pointer.
    std::map<int, EncodedImage> encoding;
    // The dictionary's words not yet saved, from firstWordId on.
    cv::Mat words;
    // Word ids start at 1 while dictionary rows start at 0: with 500 words already saved, the
    // batch takes the rows from 500 on and firstWordId is 501.
    int firstWordId = 1;
    // This setting and the next are copied at the hand-off, so the trash thread does not read
    // parameters that the processing thread may change meanwhile.
    bool rawDataKept = true;
    bool databaseCleaned = true;
};

// A job of the trash thread: a batch to save, or a merged place to mark as
// the child of the place it was merged into.
struct TrashTask {
    // Null for a merge; child and parent have a meaning only then.
    std::shared_ptr<const TrashBatch> batch;
    int child = 0;
    int parent = 0;
};

// The stream is closed before its state is read: buffered text may reach the disk only at close(),
// and a full disk would otherwise go unnoticed.
bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

// The state and the work behind Zelmar, with the fields grouped by the thread that may touch them.
// A new field belongs in the group of its lock, or among those of the processing thread if no
// other thread reads it.
struct Zelmar::Impl {
    explicit Impl(Zelmar& owner) : self(owner) {}
    // The trash thread uses the members below, so it must have ended before they are destroyed;
    // destroying a std::thread that is still joinable would also terminate the program.
    ~Impl() { stopSaver(); }

    Zelmar& self;

    // Shared with the bus thread.
    mutable std::mutex mutex;
    // Signalled for each job queued by handleEvent() and waited on by mainLoop().
    std::condition_variable wake;
    std::deque<Job> jobs;
    // Number of kImage jobs in jobs, changed under mutex together with the queue, so that the
    // buffer limit and imagesBuffered() need no scan.
    int imagesQueued = 0;
    // Atomic because applyParameters() writes it on the processing thread without the mutex while
    // handleEvent() reads it on the bus thread. 0 means no limit.
    std::atomic<int> bufferSize{Parameters::defaultZelmarSMStateBufferSize()};

    // Processing thread only.
    ParametersMap parameters;
    bool publishStats = true;
    // With fewer WM places than this, no hypothesis is made at all.
    int minMemorySize = 25;
    float loopThr = 0.1f;
    // A hypothesis must reach this share of the previous image's hypothesis value to be accepted.
    float loopRatio = 0.9f;
    // An image with fewer words than this share of the WM average does not update the filter.
    float badSignRatio = 0.2f;
    // Set by initialize() once the directory exists, so after a failure it still names the one in
    // use.
    std::string workingDirectory;
    std::string dictionaryPath;
    VWDictionary dictionary;
    Memory memory;
    BayesFilter bayes;
    HypothesisVerifier verifier;
    // Value of the previous image's hypothesis, its neighbours included, whether it was accepted
    // or not; 0 when there was none.
    float lastHypothesisValue = 0.0f;
    // Highest place id given or found in a database. It is not reset when the memory is cleared or
    // deleted, so ids keep growing for the life of the object.
    int lastId = 0;
    bool noDescriptorsWarned = false;

    // Long-term memory.
    LtmDatabase db;
    LtmDatabase::Options dbOptions;
    // Places out of WM waiting to be saved in a chunk, still retrievable.
    std::map<int, Signature> trash;
    // Sum of the word counts of the places in trash. Code that adds a place to trash or takes one
    // out must adjust it, since handOffTrash() compares it with minWordsToSave.
    size_t trashWords = 0;
    // Images of the trash being encoded on other threads, out of the time
    // of the images processed meanwhile.
    std::map<int, EncodedImage> encoding;
    // Dictionary words already in the database or handed to the trash thread.
    int savedWords = 0;

    // The trash thread. The processing thread uses db under dbMutex, except
    // while the trash thread is idle (waitSaver()), when it alone uses it.
    mutable std::mutex dbMutex;
    // Started by the first queued task and kept until stopSaver().
    std::thread saver;
    // saverMutex guards the fields up to saverIdle.
    mutable std::mutex saverMutex;
    std::condition_variable saverWake;
    std::deque<TrashTask> saverTasks;
    // Batches handed over and not saved yet (the one being saved included):
    // their places are still retrievable.
    std::deque<std::shared_ptr<const TrashBatch>> unsaved;
    // Batches the trash thread could not save; they go back to the trash.
    std::vector<std::shared_ptr<const TrashBatch>> unsavable;
    // True from the moment a task leaves the queue until it is done. An empty queue alone does not
    // mean idle: the last task may still be writing.
    bool saverBusy = false;
    bool saverStopping = false;
    std::condition_variable saverIdle;
    // Last size of the database read, for the images processed while it is busy.
    long long databaseBytes = 0;
    // Seconds allowed per image before places leave WM; 0 turns the transfer off.
    float timeThr = 0.7f;
    float retrievalThr = 0.0f;
    int maxRetrieved = 2;
    // Iterations for which a place that entered or re-entered WM is not transferred.
    int delayRequired = 10;
    // Share of the places newer than the last loop closure that transfer() leaves in WM.
    float recentWmRatio = 0.2f;
    bool rawDataKept = true;
    // When false, images are compared with the memory but do not become places.
    bool incrementalMemory = true;
    bool databaseCleaned = true;
    // Reaching this or minWordsToSave is enough to hand the trash over.
    int minSignaturesToSave = 20;
    int minWordsToSave = 4000;
    // Counts processed images. lastAccess holds values of this counter, so the two are compared as
    // ages.
    int iteration = 0;
    // WM place to the iteration it entered WM or came back from the database.
    std::map<int, int> lastAccess;
    // Places that came back from the long-term memory.
    std::set<int> reactivated;
    // Image id of the last accepted loop closure.
    int lastLoopClosureId = 0;
    StatisticsLog statsLog;
    // The database file and kind the memory was opened for (even if refused).
    std::string memoryPath;
    bool memoryInRam = false;

    void post(UEvent* event) { self.post(event, true); }
    void postInit(int status, const std::string& info = "") { post(new ZelmarEventInit(status, info)); }

    // Adopts the valid values of the map; returns true when one of them needs
    // the initialisation sequence.
    bool applyParameters(const ParametersMap& changed);
    // The flag is true for the first run: a fixed dictionary is then loaded even when its path and
    // mode look unchanged.
    void initialize(bool dictionaryChanged);
    void runCommand(int command, const std::string& text);
    void process(Job& job);

    std::string databasePath() const { return workingDirectory + "/LTM.db"; }
    // Opens the database and the statistics log of the working directory and
    // loads the places saved in WM and STM.
    void openMemory(bool announce);
    // Saves every place, closes the database and empties the memory.
    void closeMemory();
    void forgetAll();
    bool saveAll(std::string& error);
    int loadAll();
    // Hands the trash to the trash thread when it is large enough; returns
    // the ms the processing thread spent on it.
    float handOffTrash();
    void queueSaverTask(TrashTask task);
    void saverLoop();
    void saveBatch(const TrashBatch& batch);
    // Waits until the trash thread has done every task, then puts the places
    // it could not save back into the trash.
    void waitSaver();
    void stopSaver();
    // A place of a batch not saved yet, copied; false when there is none.
    bool findUnsaved(int id, Signature& signature) const;
    // Moves the oldest transferable WM places to the trash.
    int transfer(float elapsedSeconds, int extra, const std::set<int>& keep);
    // Brings back the nearest places around id that are out of memory.
    int retrieve(int id);
    std::set<int> linksOf(int id) const;
    std::string mapGraph() const;
};

// Works on a copy of the current map, where a value refused below is replaced by the previous one,
// or by the default on the first call. The stored map therefore agrees with what is in effect. The
// search strategy, the dictionary source and the directory are merely compared here; initialize()
// adopts them.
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
    // at() throws for a missing key, so the first map must be complete. The constructor sees to
    // that by starting from the defaults.
    auto text = [&](const std::string& key) { return next.at(key); };
    // A value out of range is refused, not clamped: a buffer size of -3 with a minimum of 0 goes
    // back to the previous text, which is also written into next.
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
    // Clamped rather than refused: 1.4 becomes 1.0 and the stored text keeps 1.4.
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
    // The range matches the three names in the strategies table that initialize() indexes with
    // this value.
    const int nnStrategy = integer(Parameters::kKpNNStrategy(), 0, 2);
    const bool incremental = flag(Parameters::kKpIncrementalDictionary());
    const std::string path = text(Parameters::kKpDictionaryPath());
    const std::string directory = text(Parameters::kZelmarWorkingDirectory());
    // Compared with what is in effect, not with the previous map. When an initialisation fails
    // these values stay as they were, so the next parameter event asks for it again.
    bool reinit = parameters.empty() || nnStrategy != kp.nnStrategy || incremental != kp.incremental ||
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

    timeThr = std::max(0.0f, real(Parameters::kZelmarTimeThr()));
    retrievalThr = real(Parameters::kZelmarRetrievalThr());
    maxRetrieved = integer(Parameters::kZelmarMaxRetrieved(), 0, 1 << 20);
    delayRequired = integer(Parameters::kMemDelayRequired(), 0, 1 << 20);
    recentWmRatio = std::clamp(real(Parameters::kMemRecentWmRatio()), 0.0f, 1.0f);
    rawDataKept = flag(Parameters::kMemRawDataKept());
    incrementalMemory = flag(Parameters::kMemIncrementalMemory());
    databaseCleaned = flag(Parameters::kMemDatabaseCleaned());
    minSignaturesToSave = integer(Parameters::kDbMinSignaturesToSave(), 0, 1 << 20);
    minWordsToSave = integer(Parameters::kDbMinWordsToSave(), 0, 1 << 30);
    LtmDatabase::Options dbNext;
    dbNext.inMemory = flag(Parameters::kDbSqlite3InMemory());
    dbNext.cacheSize = integer(Parameters::kDbSqlite3CacheSize(), 10, 1 << 30);
    dbNext.journalMode = integer(Parameters::kDbSqlite3JournalMode(), 0, 4);
    // Cache size and journal mode can be changed on an open database, but moving between file and
    // RAM needs a new one; initialize() then sees that memoryInRam differs and reopens it.
    if (dbNext.inMemory != dbOptions.inMemory) {
        reinit = true; // the database is reopened
    } else if (db.isOpen() &&
               (dbNext.cacheSize != dbOptions.cacheSize || dbNext.journalMode != dbOptions.journalMode)) {
        std::string error;
        // Taken without dbMutex: mainLoop() calls waitSaver() before it applies parameters, and in
        // the constructor the database is not open yet.
        if (!db.setPragmas(dbNext.cacheSize, dbNext.journalMode, error))
            UERROR("Cannot configure the memory database: %s", error.c_str());
    }
    dbOptions = dbNext;

    // Last, because the fallbacks above read the previous values from parameters.
    parameters = next;
    return reinit;
}

// Goes from directory to dictionary to memory, each step relying on the one before. A bad
// directory or dictionary posts an error and returns with the previous state still in use. A
// database that cannot be opened is reported as well, but the memory then runs in RAM and the
// sequence still ends with kInitialized.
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
    // A fixed dictionary is read when its path changed, when the current one is incremental, or on
    // the first run. Any other reinitialisation, such as a new search strategy, keeps the words
    // and the places.
    if (!incremental && (path != dictionaryPath || kp.incremental || firstTime)) {
        if (path.empty()) {
            const std::string error = "A fixed dictionary needs the file of \"" + Parameters::kKpDictionaryPath() +
                                      "\"; the dictionary is unchanged";
            UERROR("%s", error.c_str());
            postInit(ZelmarEventInit::kError, error);
            return;
        }
        postInit(ZelmarEventInit::kInfo, "Loading the dictionary \"" + path + "\"...");
        // Loaded into a separate object, so that a bad file leaves the dictionary in use
        // untouched.
        VWDictionary loaded;
        loaded.setOptions(kp);
        std::string error;
        if (!loaded.load(path, error)) {
            error = "The dictionary " + error + "; the dictionary is unchanged";
            UERROR("%s", error.c_str());
            postInit(ZelmarEventInit::kError, error);
            return;
        }
        // Counted before forgetAll() empties the memory, for the message below.
        const int places = static_cast<int>(memory.signatures().size());
        dictionary = std::move(loaded);
        // The places refer to words by id, and the same id means another word in the new
        // dictionary.
        forgetAll();
        postInit(ZelmarEventInit::kInfo, "Dictionary loaded: " + uNumber2Str(dictionary.size()) + " words");
        if (places > 0)
            postInit(ZelmarEventInit::kInfo, "Memory cleared (" + uNumber2Str(places) + " places)");
    }
    dictionaryPath = path;
    // The mode is adopted only once loading has succeeded; until then applyParameters() still sees
    // a difference and asks for a new attempt.
    kp.incremental = incremental;
    kp.nnStrategy = nnStrategy;
    dictionary.setOptions(kp);
    static const char* strategies[] = {"naive", "kd-tree", "kd-forest"};
    postInit(ZelmarEventInit::kInfo, std::string("Dictionary: ") + (incremental ? "incremental" : "fixed") + ", " +
                                         uNumber2Str(dictionary.size()) + " words, " + strategies[nnStrategy] +
                                         " nearest neighbour search");
    // memoryPath is empty before the first opening, so the first run always gets here. As it also
    // remembers a refused database, that one is not tried again at each initialisation, just when
    // the path or the kind changes.
    if (memoryPath != databasePath() || memoryInRam != dbOptions.inMemory) {
        closeMemory();
        openMemory(true);
    }
    postInit(ZelmarEventInit::kInfo,
             "Memory: " + uNumber2Str(static_cast<int>(memory.signatures().size())) + " places");
    postInit(ZelmarEventInit::kInitialized);
}

// Empties the memory and all that is derived from it without saving anything. The dictionary,
// savedWords, lastId and iteration are left alone: each caller decides about the words, and ids
// must go on growing.
void Zelmar::Impl::forgetAll()
{
    // Must come first: a batch that failed to save is put back in the trash here, and would
    // otherwise reappear in the emptied memory later.
    waitSaver();
    memory.clear();
    trash.clear();
    encoding.clear();
    trashWords = 0;
    lastAccess.clear();
    reactivated.clear();
    bayes.reset();
    lastHypothesisValue = 0.0f;
    lastLoopClosureId = 0;
}

// The words are loaded before the places, which refer to them by id. When the database cannot be
// used it stays closed, and handOffTrash() then leaves the trash in RAM.
void Zelmar::Impl::openMemory(bool announce)
{
    memoryPath = databasePath();
    memoryInRam = dbOptions.inMemory;
    if (!statsLog.open(workingDirectory))
        UWARN("The statistics log of \"%s\" cannot be written", workingDirectory.c_str());
    const std::string path = databasePath();
    std::string error;
    if (!db.open(path, dbOptions, error)) {
        error =
            "The memory database cannot be used (" + error + "); it is left as it is and the memory stays in RAM only";
        UERROR("%s", error.c_str());
        if (announce)
            postInit(ZelmarEventInit::kError, error);
        return;
    }
    savedWords = db.wordsCount();
    // A fixed dictionary comes from its own file, so the stored words are not read.
    if (savedWords > 0 && dictionary.options().incremental) {
        cv::Mat words;
        if (!db.loadWords(words, error)) {
            error = "The memory database cannot be used (" + error + "); it is left as it is";
            UERROR("%s", error.c_str());
            if (announce)
                postInit(ZelmarEventInit::kError, error);
            db.close();
            return;
        }
        dictionary.setWords(words);
    }
    const int loaded = loadAll();
    // Places that stay in long-term memory are not loaded, but their ids are taken. With 120 as
    // the last stored id and nothing processed yet, an image numbered 5 becomes place 121.
    lastId = std::max(lastId, db.lastId());
    const std::string info = "Memory database \"" + path + "\": " + uNumber2Str(static_cast<int>(db.places().size())) +
                             " places, " + uNumber2Str(loaded) + " loaded in memory";
    UINFO("%s", info.c_str());
    if (announce)
        postInit(ZelmarEventInit::kInfo, info);
}

// Saves before it clears, because forgetAll() drops the places and the trash. Emptying memoryPath
// at the end is what makes initialize() open a memory again.
void Zelmar::Impl::closeMemory()
{
    waitSaver();
    if (db.isOpen()) {
        std::string error;
        // Counted before saveAll(), which empties the trash when it succeeds.
        const int places = static_cast<int>(memory.signatures().size() + trash.size());
        if (saveAll(error))
            UINFO("Memory saved to \"%s\" (%d places)", db.path().c_str(), places);
        else
            UERROR("Cannot save the memory to \"%s\": %s", db.path().c_str(), error.c_str());
        if (!db.close(&error))
            UERROR("%s", error.c_str());
    } else if (!memory.signatures().empty()) {
        UWARN("%d places of the memory are forgotten: they had no database",
              static_cast<int>(memory.signatures().size() + trash.size()));
    }
    statsLog.close();
    forgetAll();
    // Incremental words belong to the memory being closed; a fixed dictionary stays usable for the
    // next one.
    if (dictionary.options().incremental)
        dictionary.clear();
    savedWords = 0;
    memoryPath.clear();
}

// Writes WM, STM and trash with a single db.save() call. When it fails the places and the trash
// are still there, so the caller can carry on; kCmdResetMemory relies on this.
bool Zelmar::Impl::saveAll(std::string& error)
{
    // Batches that failed come back to the trash here and savedWords is lowered to match, so both
    // are part of this save.
    waitSaver();
    // The images of the places in memory are encoded on all cores: one by
    // one, a long run's memory would take many seconds to save.
    std::vector<const Signature*> places;
    // Pointers into the memory's own map; nothing below may add or remove a place before the save
    // is done.
    for (const auto& s : memory.signatures())
        places.push_back(&s.second);
    std::vector<std::vector<uchar>> placeImages(places.size());
    if (rawDataKept) {
        // hardware_concurrency() may return 0 when the count is unknown.
        const size_t workers = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::future<void>> encoders;
        // Worker w takes places w, w + workers, and so on: with 4 workers and 10 places, worker 1
        // encodes 1, 5 and 9. Each slot of placeImages has a single writer and the vector does not
        // grow, so no lock is needed.
        for (size_t w = 0; w < workers && w < places.size(); ++w)
            encoders.push_back(std::async(std::launch::async, [&, w] {
                for (size_t i = w; i < places.size(); i += workers)
                    if (!places[i]->image.empty())
                        placeImages[i] = LtmDatabase::encodeImage(places[i]->image);
            }));
        // Waits for each encoder, and rethrows here what one of them threw, before the results are
        // used.
        for (auto& e : encoders)
            e.get();
    }
    std::vector<LtmDatabase::Entry> entries;
    for (size_t i = 0; i < places.size(); ++i)
        entries.push_back({places[i],
                           memory.inWorkingMemory(places[i]->id) ? LtmDatabase::kWorking : LtmDatabase::kShortTerm,
                           rawDataKept && !places[i]->image.empty() ? &placeImages[i] : nullptr});
    std::vector<std::vector<uchar>> images;
    // The entries keep pointers into images. Without the reserve, push_back() could move the
    // elements and leave earlier entries pointing to freed memory.
    images.reserve(trash.size());
    for (const auto& s : trash) {
        const auto e = encoding.find(s.first);
        images.push_back(e == encoding.end() ? std::vector<uchar>() : e->second.get());
        entries.push_back({&s.second, LtmDatabase::kLongTerm, e == encoding.end() ? nullptr : &images.back()});
    }
    const int words = dictionary.size();
    // Only the rows not stored yet: with 500 words saved out of 620, rows 500 to 619 go out as
    // words 501 to 620.
    const cv::Mat newWords = words > savedWords ? dictionary.words().rowRange(savedWords, words) : cv::Mat();
    if (!db.save(entries, newWords, savedWords + 1, rawDataKept, error))
        return false;
    savedWords = std::max(savedWords, words);
    trash.clear();
    encoding.clear();
    trashWords = 0;
    return true;
}

// Brings back the WM and STM places; those in long-term memory stay in the database until
// retrieve() asks for them. A place that cannot be read is skipped with a warning and is not
// counted.
int Zelmar::Impl::loadAll()
{
    int count = 0;
    std::string error;
    for (const LtmDatabase::Place place : {LtmDatabase::kWorking, LtmDatabase::kShortTerm}) {
        for (const int id : db.ids(place)) {
            Signature s;
            if (!db.load(id, s, error)) {
                UWARN("Place %d cannot be loaded: %s", id, error.c_str());
                continue;
            }
            if (memory.putBack(std::move(s), place == LtmDatabase::kShortTerm)) {
                // Counts as a fresh access, so transfer() leaves the place alone for the next
                // delayRequired iterations.
                lastAccess[id] = iteration;
                ++count;
            }
        }
    }
    return count;
}

float Zelmar::Impl::handOffTrash()
{
    // Without a database the trash stays in RAM, where retrieve() still finds its places.
    if (trash.empty() || !db.isOpen())
        return 0.0f;
    // Waits only while both counts are below their limits. With the limits at 20 places and 4000
    // words, 12 places holding 5000 words are handed over.
    if (static_cast<int>(trash.size()) < minSignaturesToSave && static_cast<int>(trashWords) < minWordsToSave)
        return 0.0f;
    UTimer timer;
    timer.start();
    auto batch = std::make_shared<TrashBatch>();
    // Swapping hands over the places without copying them and leaves an empty trash for the next
    // images.
    batch->places.swap(trash);
    batch->encoding.swap(encoding);
    trashWords = 0;
    const int words = dictionary.size();
    // The dictionary only appends words: these rows never change, and the
    // header keeps them alive if it moves to a larger buffer.
    if (words > savedWords)
        batch->words = dictionary.words().rowRange(savedWords, words);
    batch->firstWordId = savedWords + 1;
    // The words count as saved from now on, so the next batch starts after them. If this batch
    // fails, waitSaver() lowers the count again.
    savedWords = std::max(savedWords, words);
    batch->rawDataKept = rawDataKept;
    batch->databaseCleaned = databaseCleaned;
    TrashTask task;
    task.batch = std::move(batch);
    queueSaverTask(std::move(task));
    return static_cast<float>(timer.ticks() * 1000.0);
}

void Zelmar::Impl::queueSaverTask(TrashTask task)
{
    {
        std::lock_guard<std::mutex> lock(saverMutex);
        // Listed under the same lock as the task: the places have just left the trash and
        // findUnsaved() must find them, and saverLoop() expects the batch in this list when it has
        // finished.
        if (task.batch)
            unsaved.push_back(task.batch);
        saverTasks.push_back(std::move(task));
    }
    saverWake.notify_one();
    // Starting the thread after the notification loses nothing, because its wait checks the queue
    // before it sleeps.
    if (!saver.joinable())
        saver = std::thread([this] { saverLoop(); });
}

// Takes tasks in the order they were queued, so a merge is marked after the batches handed over
// before it, which may hold the merged place.
void Zelmar::Impl::saverLoop()
{
    std::unique_lock<std::mutex> lock(saverMutex);
    for (;;) {
        saverWake.wait(lock, [this] { return saverStopping || !saverTasks.empty(); });
        // Empty here means that a stop was asked for and nothing is left. Tasks still queued at a
        // stop are done first.
        if (saverTasks.empty())
            return;
        TrashTask task = std::move(saverTasks.front());
        saverTasks.pop_front();
        // Set before the lock is released; otherwise waitSaver() could see an empty queue and an
        // idle thread while this task is about to start.
        saverBusy = true;
        lock.unlock();
        if (task.batch) {
            saveBatch(*task.batch);
        } else {
            std::lock_guard<std::mutex> dbLock(dbMutex);
            std::string error;
            // A place merged before it was ever saved has no row to mark, which is not an error.
            if (db.contains(task.child) && !db.markChild(task.child, task.parent, error))
                UWARN("Place %d merged into %d stays in the database: %s", task.child, task.parent, error.c_str());
        }
        lock.lock();
        // Removed only after the save, so a place can at all times be found in this list or in the
        // database. A batch that failed is by now also in unsavable.
        if (task.batch)
            unsaved.erase(std::find(unsaved.begin(), unsaved.end(), task.batch));
        saverBusy = false;
        saverIdle.notify_all();
    }
}

// Runs on the trash thread. It collects the encoded images first and takes dbMutex afterwards, so
// waiting for encoders does not keep the processing thread away from the database.
void Zelmar::Impl::saveBatch(const TrashBatch& batch)
{
    UTimer timer;
    timer.start();
    std::vector<LtmDatabase::Entry> entries;
    std::vector<std::vector<uchar>> images;
    // As in saveAll(), the entries point into images, which must not reallocate.
    images.reserve(batch.places.size());
    for (const auto& s : batch.places) {
        const auto e = batch.encoding.find(s.first);
        images.push_back(e == batch.encoding.end() ? std::vector<uchar>() : e->second.get());
        entries.push_back({&s.second, LtmDatabase::kLongTerm, e == batch.encoding.end() ? nullptr : &images.back()});
    }
    std::lock_guard<std::mutex> dbLock(dbMutex);
    std::string error;
    if (!db.save(entries, batch.words, batch.firstWordId, batch.rawDataKept, error)) {
        UERROR("Cannot save %d places to \"%s\": %s; they stay in the trash", static_cast<int>(batch.places.size()),
               db.path().c_str(), error.c_str());
        // saverMutex is taken while dbMutex is held. The opposite nesting occurs nowhere, and must
        // not be added, or the two threads could deadlock.
        std::lock_guard<std::mutex> lock(saverMutex);
        // The argument is a plain reference, so the owning pointer is looked up to keep the batch
        // alive after saverLoop() removes it from unsaved.
        for (const auto& b : unsaved)
            if (b.get() == &batch)
                unsavable.push_back(b);
        return;
    }
    if (batch.databaseCleaned) {
        // A place recognised later lives on in the newest place it closed a loop with.
        for (const auto& s : batch.places) {
            // The ids are sorted, so rbegin() is the newest. Place 12 with loop closures 3 and 40
            // becomes the child of 40; with 3 alone it stays a place, because 3 is older.
            const auto& loops = s.second.loopClosureIds;
            if (!loops.empty() && *loops.rbegin() > s.first && !db.markChild(s.first, *loops.rbegin(), error))
                UWARN("Place %d is kept whole: %s", s.first, error.c_str());
        }
    }
    UDEBUG("%d places saved to \"%s\" in %.1f ms", static_cast<int>(batch.places.size()), db.path().c_str(),
           timer.ticks() * 1000.0);
}

// Called from the processing thread, which is also the one that queues tasks, so the trash thread
// stays idle afterwards until that same thread queues another. Returns at once when no task was
// ever queued.
void Zelmar::Impl::waitSaver()
{
    std::vector<std::shared_ptr<const TrashBatch>> failed;
    {
        std::unique_lock<std::mutex> lock(saverMutex);
        saverIdle.wait(lock, [this] { return saverTasks.empty() && !saverBusy; });
        // Taken out under the lock, then merged back without it.
        failed.swap(unsavable);
    }
    for (const auto& batch : failed) {
        for (const auto& s : batch->places) {
            if (memory.signature(s.first))
                continue; // retrieved meanwhile
            // The batch is read-only, so its places are copied back and their words counted again
            // for the hand-off limit.
            trashWords += s.second.words.size();
            trash[s.first] = s.second;
            const auto e = batch->encoding.find(s.first);
            if (e != batch->encoding.end())
                encoding[s.first] = e->second;
        }
        // Their words are saved again with the trash (stored ones are kept).
        savedWords = std::min(savedWords, batch->firstWordId - 1);
    }
}

// The thread completes the queued tasks before it ends, so join() can take as long as they do.
void Zelmar::Impl::stopSaver()
{
    {
        std::lock_guard<std::mutex> lock(saverMutex);
        saverStopping = true;
    }
    saverWake.notify_all();
    if (saver.joinable())
        saver.join();
}

bool Zelmar::Impl::findUnsaved(int id, Signature& signature) const
{
    std::lock_guard<std::mutex> lock(saverMutex);
    for (const auto& batch : unsaved) {
        const auto it = batch->places.find(id);
        if (it != batch->places.end()) {
            // Copied rather than returned by pointer: once the lock is released the trash thread
            // may finish the batch and free it.
            signature = it->second;
            return true;
        }
    }
    return false;
}

// Chooses places from the oldest id up, skipping those in keep and those accessed too recently,
// then moves them to the trash and starts encoding their images. Returns the number chosen, which
// can be lower than wanted when many are protected.
int Zelmar::Impl::transfer(float elapsedSeconds, int extra, const std::set<int>& keep)
{
    if (timeThr <= 0.0f || elapsedSeconds <= timeThr)
        return 0;
    const std::set<int>& wm = memory.workingMemory();
    // Example for the count below: 100 places, a limit of 0.5 s and 0.8 s elapsed give floor(62.5)
    // = 62 places to keep, so 38 leave, or 40 when two were just retrieved.
    const int size = static_cast<int>(wm.size());
    // The time grows with WM: shrink it in proportion, at least by one place
    // and by the places brought back in this iteration.
    const int wanted =
        std::max(1, size - static_cast<int>(std::floor(static_cast<float>(size) * timeThr / elapsedSeconds))) + extra;
    // Places newer than the last accepted loop closure; before the first one, this is the whole
    // WM.
    const int recent =
        static_cast<int>(std::count_if(wm.begin(), wm.end(), [&](int id) { return id > lastLoopClosureId; }));
    // Rounded up: with a ratio of 0.2 and 41 recent places, 8.2 becomes 9 protected ones.
    const int kept = static_cast<int>(std::ceil(recentWmRatio * static_cast<float>(recent)));
    // WM ids ascend: the last "kept" ones are the protected recent places.
    const int transferable = size - kept;
    // The ids are gathered before any place is taken out, so the removals do not disturb the walk
    // over WM.
    std::vector<int> chosen;
    int index = 0;
    for (auto it = wm.begin(); it != wm.end() && index < transferable && static_cast<int>(chosen.size()) < wanted;
         ++it, ++index) {
        // A skipped place still advances index, so the walk never reaches into the protected
        // recent places to make up for it.
        const auto access = lastAccess.find(*it);
        if (keep.count(*it) || (access != lastAccess.end() && iteration - access->second < delayRequired))
            continue;
        chosen.push_back(*it);
    }
    // Images are encoded a few per thread: one thread per image would cost
    // more than the encoding when many places leave at once.
    constexpr size_t kImagesPerThread = 16;
    std::vector<int> toEncode;
    std::vector<cv::Mat> images;
    // Sends the gathered images to one thread and notes for each id its position in the result.
    // toEncode and images must stay parallel: entry i of one belongs to entry i of the other.
    auto encodeChunk = [&] {
        if (images.empty())
            return;
        const auto chunk = std::async(std::launch::async, [chunkImages = std::move(images)] {
                               std::vector<std::vector<uchar>> encoded;
                               for (const cv::Mat& image : chunkImages)
                                   encoded.push_back(LtmDatabase::encodeImage(image));
                               return encoded;
                           }).share();
        // The copies stored here keep the future alive. Without them the local one would be the
        // last, and its destruction would wait for the encoding.
        for (size_t i = 0; i < toEncode.size(); ++i)
            encoding[toEncode[i]] = EncodedImage{chunk, i};
        toEncode.clear();
        // A moved-from vector is valid but unspecified; clearing it makes it ready for the next
        // chunk.
        images.clear();
    };
    for (const int id : chosen) {
        Signature s;
        if (!memory.takeOut(id, s))
            continue;
        trashWords += s.words.size();
        // No encoding when the image will not be stored, or when there is no database to store it
        // in.
        if (rawDataKept && !s.image.empty() && db.isOpen()) {
            toEncode.push_back(id);
            // Copying a cv::Mat shares its pixels, so the place keeps its image in the trash while
            // the encoder reads the same data.
            images.push_back(s.image);
            if (images.size() == kImagesPerThread)
                encodeChunk();
        }
        lastAccess.erase(id);
        reactivated.erase(id);
        trash[id] = std::move(s);
    }
    // The remainder that did not fill a chunk: 40 images make chunks of 16, 16 and 8.
    encodeChunk();
    return static_cast<int>(chosen.size());
}

// Looks for the place in memory, then in the trash, then in the batches being saved, and finally
// in the database. The copies in RAM come first because the stored row may be missing or older.
// The result is empty both for an unknown place and when the database is busy.
std::set<int> Zelmar::Impl::linksOf(int id) const
{
    const Signature* s = memory.signature(id);
    if (!s) {
        const auto it = trash.find(id);
        s = it == trash.end() ? nullptr : &it->second;
    }
    // Declared outside the test below because s may point to it until the links are read.
    Signature unsavedPlace;
    if (!s && findUnsaved(id, unsavedPlace))
        s = &unsavedPlace;
    if (!s) {
        // While the trash thread saves, the stored links wait for a later image.
        std::unique_lock<std::mutex> lock(dbMutex, std::try_to_lock);
        return lock.owns_lock() ? db.linkedIds(id) : std::set<int>();
    }
    std::set<int> links = s->neighbors;
    links.insert(s->loopClosureIds.begin(), s->loopClosureIds.end());
    return links;
}

// Walks the links breadth-first from id, lists the places found out of memory, then brings back at
// most maxRetrieved of them. Returns how many came back; transfer() then removes as many more, so
// WM does not grow through retrieval.
int Zelmar::Impl::retrieve(int id)
{
    if (maxRetrieved <= 0)
        return 0;
    // Nearest first, as far as the prediction reaches.
    const int depth = std::max(1, bayes.neighborsCount());
    std::vector<int> frontier{id}, wanted;
    // Starting with id keeps it out of the result and ends the walk where links form a loop.
    std::set<int> seen{id};
    for (int distance = 1; distance <= depth && !frontier.empty(); ++distance) {
        std::vector<int> next;
        for (const int current : frontier) {
            for (const int n : linksOf(current)) {
                if (!seen.insert(n).second)
                    continue;
                // A place already in memory is still followed, as places out of memory may lie
                // behind it.
                if (!memory.signature(n))
                    wanted.push_back(n);
                next.push_back(n);
            }
        }
        frontier.swap(next);
        // Checked after a whole distance, so wanted can hold more than the limit. The surplus
        // replaces places that cannot be loaded below.
        if (static_cast<int>(wanted.size()) >= maxRetrieved)
            break;
    }
    int count = 0;
    std::string error;
    for (const int n : wanted) {
        if (count >= maxRetrieved)
            break;
        Signature s;
        const auto inTrash = trash.find(n);
        if (inTrash != trash.end()) {
            // The subtraction is bounded because trashWords is unsigned and would wrap round to a
            // huge count.
            trashWords -= std::min(trashWords, inTrash->second.words.size());
            s = std::move(inTrash->second);
            trash.erase(inTrash);
            encoding.erase(n);
        } else if (!findUnsaved(n, s)) {
            // Not waiting for the trash thread: the hypothesis, if it stays
            // strong, retrieves the place with a later image.
            std::unique_lock<std::mutex> lock(dbMutex, std::try_to_lock);
            if (!lock.owns_lock() || !db.load(n, s, error))
                continue; // merged away, no database, or busy
        }
        if (memory.putBack(std::move(s))) {
            // Makes the place fresh, so that the transfer which follows in the same iteration does
            // not send it straight back.
            lastAccess[n] = iteration;
            reactivated.insert(n);
            ++count;
        }
    }
    return count;
}

// Layers three sources, from the database to the trash to the memory, each overwriting the state
// and weight given by the one before, since the copies in RAM are the most recent. Links are
// merged from all of them.
std::string Zelmar::Impl::mapGraph() const
{
    // Place to its memory: 0 long-term, 1 working, 2 short-term.
    std::map<int, int> places;
    std::map<int, int> weights = db.places();
    for (const auto& p : weights)
        places[p.first] = 0;
    std::set<std::pair<int, int>> neighbors, loops;
    // The smaller id goes first, so that a link stored in both directions, 7 to 3 and 3 to 7,
    // becomes the single edge 3 -- 7.
    auto addLink = [&](int a, int b, int type) {
        (type == 1 ? loops : neighbors).insert({std::min(a, b), std::max(a, b)});
    };
    for (const LtmDatabase::Link& l : db.links())
        addLink(l.from, l.to, l.type);
    auto addSignature = [&](const Signature& s, int where) {
        places[s.id] = where;
        weights[s.id] = s.weight;
        for (const int n : s.neighbors)
            addLink(s.id, n, 0);
        for (const int l : s.loopClosureIds)
            addLink(s.id, l, 1);
    };
    for (const auto& s : trash)
        addSignature(s.second, 0);
    for (const auto& s : memory.signatures())
        addSignature(s.second, memory.inWorkingMemory(s.first) ? 1 : 2);

    std::ostringstream out;
    out << "graph places {\n";
    for (const auto& p : places) {
        out << "  " << p.first << " [label=\"" << p.first << "\\nweight " << weights[p.first] << "\"";
        if (p.second == 0)
            out << ", style=filled, fillcolor=lightgrey";
        else if (p.second == 2)
            out << ", shape=box";
        out << "];\n";
    }
    // Links to places merged away are left out.
    for (const auto& l : neighbors)
        if (places.count(l.first) && places.count(l.second))
            out << "  " << l.first << " -- " << l.second << ";\n";
    for (const auto& l : loops)
        if (places.count(l.first) && places.count(l.second))
            out << "  " << l.first << " -- " << l.second << " [color=red, style=dashed];\n";
    out << "}\n";
    return out.str();
}

void Zelmar::Impl::runCommand(int command, const std::string& text)
{
    // Lets the commands use the database without dbMutex, and returns failed batches to the trash
    // so that they are dumped, drawn, counted or saved with the rest.
    waitSaver();
    switch (command) {
    case ZelmarEventCmd::kCmdDumpMemory:
    case ZelmarEventCmd::kCmdDumpPrediction: {
        const bool isMemory = command == ZelmarEventCmd::kCmdDumpMemory;
        const std::string path = workingDirectory + (isMemory ? "/DumpMemory.txt" : "/DumpPrediction.txt");
        std::string dump = isMemory ? memory.dump() : bayes.dumpPrediction(memory);
        if (isMemory) {
            std::ostringstream ltm;
            ltm << "# long-term memory: id weight\n";
            std::map<int, int> stored = db.places();
            // The trash overrides the database, whose row may hold an older weight.
            for (const auto& s : trash)
                stored[s.first] = s.second.weight;
            for (const auto& s : stored)
                if (!memory.signature(s.first))
                    ltm << s.first << " LTM " << s.second << '\n';
            dump += ltm.str();
        }
        if (writeText(path, dump))
            UINFO("%s dumped to \"%s\"", isMemory ? "Memory" : "Prediction matrix", path.c_str());
        else
            UERROR("Cannot write \"%s\"", path.c_str());
        break;
    }
    case ZelmarEventCmd::kCmdGenerateGraph: {
        std::string why;
        // Tested before the file is opened, since opening it for writing would already truncate
        // it.
        if (!validGraphPath(text, {databasePath(), statsLog.path()}, why))
            UERROR("The map graph is not written: %s", why.c_str());
        else if (writeText(text, mapGraph()))
            UINFO("Map graph written to \"%s\"", text.c_str());
        else
            UERROR("Cannot write the map graph to \"%s\"", text.c_str());
        break;
    }
    case ZelmarEventCmd::kCmdResetMemory: {
        // Without a database the reload would find nothing and the places would be lost, so the
        // command is refused before anything is cleared.
        if (!db.isOpen()) {
            UERROR("The memory cannot be saved and reloaded: no usable database \"%s\"; nothing changed",
                   databasePath().c_str());
            break;
        }
        std::string error;
        // The save has to succeed before the memory is cleared. The words and savedWords are kept,
        // as the reloaded places still refer to them.
        if (!saveAll(error)) {
            UERROR("Cannot save the memory to \"%s\": %s; nothing changed", db.path().c_str(), error.c_str());
            break;
        }
        forgetAll();
        const int loaded = loadAll();
        UINFO("Memory saved to \"%s\" and reloaded: %d places in memory, %d in the database", db.path().c_str(), loaded,
              static_cast<int>(db.places().size()));
        break;
    }
    case ZelmarEventCmd::kCmdDeleteMemory: {
        // The larger of the two counts, not their sum: a place can be both in RAM and in the
        // database and would be counted twice.
        const int places = static_cast<int>(
            std::max(memory.signatures().size() + trash.size(), db.isOpen() ? db.places().size() : size_t(0)));
        forgetAll();
        // A fixed dictionary comes from its file, not from the memory.
        if (dictionary.options().incremental)
            dictionary.clear();
        // The next database starts without words, so the dictionary must be written from word 1.
        savedWords = 0;
        // Database and log are closed before their files are erased.
        db.close();
        statsLog.close();
        std::string deleted;
        const std::string path = databasePath();
        // The "-journal" file goes as well: SQLite could take a leftover journal for an
        // interrupted transaction and apply it to the new database.
        for (const std::string& file : {path, path + "-journal", workingDirectory + "/" + StatisticsLog::fileName(),
                                        workingDirectory + "/" + StatisticsLog::fileName() + ".old"}) {
            if (!UFile::exists(file))
                continue;
            if (UFile::erase(file) == 0)
                deleted += (deleted.empty() ? "\"" : ", \"") + file + "\"";
            else
                UERROR("Cannot delete \"%s\"", file.c_str());
        }
        UINFO("Memory deleted (%d places); files deleted: %s", places, deleted.empty() ? "none" : deleted.c_str());
        // Creates an empty database and log at the same path, without initialisation events.
        // lastId is kept, so new places do not reuse the deleted ids.
        openMemory(false);
        break;
    }
    default:
        UWARN("Unknown memory command %d ignored", command);
    }
}

// Handles one image: words, new place, likelihood, posterior, hypothesis, validation, retrieval,
// transfer, statistics. The order matters: the place must exist before it is compared, a loop
// closure is decided before places move, and retrieval precedes the transfer so that the time
// limit accounts for it. An image with inconsistent descriptors is dropped before it changes any
// state.
void Zelmar::Impl::process(Job& job)
{
    UTimer total, step;
    total.start();
    step.start();
    const int keypointsCount = static_cast<int>(job.keypoints.size());
    // Word i is later paired with keypoint i, so the counts must match. No keypoints with no
    // descriptors is accepted and gives a place without words.
    if (job.descriptors.rows != keypointsCount && !(job.descriptors.empty() && keypointsCount == 0)) {
        UERROR("Image %d ignored: %d descriptors for %d keypoints", job.imageId, job.descriptors.rows, keypointsCount);
        return;
    }
    // A dictionary of dimension 0 sets no constraint yet.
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
    // With lastId at 40, image 45 keeps its id, while image 12 becomes place 41. Ids must ascend
    // because transfer() takes their order for age.
    signature.id = job.imageId > lastId ? job.imageId : lastId + 1;
    if (signature.id != job.imageId)
        UINFO("Image %d becomes place %d (ids must grow)", job.imageId, signature.id);
    lastId = signature.id;
    const std::vector<int> wordIds = dictionary.quantize(job.descriptors);
    std::multimap<int, cv::KeyPoint> words;
    // Ids of 0 or below stand for no word and are dropped together with their keypoint.
    for (size_t i = 0; i < wordIds.size(); ++i)
        if (wordIds[i] > 0)
            words.emplace(wordIds[i], job.keypoints[i]);
    signature.setWords(words);
    signature.image = job.image;
    ++iteration;
    // Without an incremental memory the image is only localised: it never
    // becomes a place.
    Signature localized;
    int merged = 0;
    if (incrementalMemory) {
        // The signature is moved away here, so it is read back from the memory below. The result
        // is the id of the older place merged into the new one, or 0.
        merged = memory.add(std::move(signature));
        lastAccess[lastId] = iteration;
        if (merged > 0) {
            lastAccess.erase(merged);
            if (db.isOpen()) {
                TrashTask task;
                task.child = merged;
                task.parent = lastId;
                // Queued rather than marked here: the merged place may sit in a batch that is not
                // written yet, and the queue keeps the order.
                queueSaverTask(std::move(task));
            }
        }
    } else {
        localized = std::move(signature);
    }
    // In an incremental memory this refers to the stored place itself, so the place must not leave
    // the memory before the statistics are built; transfer() gets its id in the keep set.
    const Signature& current = incrementalMemory ? *memory.signature(lastId) : localized;
    const float memoryUpdateMs = elapsedMs(step);

    // Too few words to tell places apart: the filter keeps its belief.
    const float averageWords = memory.averageWmWords();
    // With a ratio of 0.2 and an average of 150 words, an image with 29 entries in wordCounts is
    // bad and one with 30 is not.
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
    // Without a likelihood the filter is left alone, unless WM is empty and there is nothing to
    // believe in. posterior then stays empty, so this image gets no hypothesis.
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
            // The virtual place is never a hypothesis, even when it is the most probable. On equal
            // values the lowest id wins, because the comparison is strict and the map ascends.
            if (p.first != BayesFilter::kVirtualPlaceId && p.second > best) {
                best = p.second;
                hypothesisId = p.first;
            }
        }
        if (hypothesisId > 0) {
            hypothesisValue = best;
            // Neighbouring places look alike and share the probability: 0.08 with neighbours at
            // 0.05 and 0.03 makes 0.16, which passes a threshold of 0.1 that 0.08 alone would
            // miss.
            for (const auto& n : memory.wmNeighbors(hypothesisId, 1))
                hypothesisValue += posterior.count(n.first) ? posterior.at(n.first) : 0.0f;
        }
    }
    const float creationMs = elapsedMs(step);

    int loopClosureId = 0;
    bool rejected = false;
    // Used for the statistics only; 0 stands for no previous hypothesis, which also avoids a
    // division by zero.
    const float ratio = lastHypothesisValue > 0.0f ? hypothesisValue / lastHypothesisValue : 0.0f;
    if (hypothesisId > 0 && hypothesisValue >= loopThr) {
        std::string reason;
        // The filter's belief lingers on a place the camera has left: the
        // image itself must point at the hypothesis or a direct neighbour.
        int evidenceId = 0;
        // Starting at 1 means that a place has to score above 1 to count as evidence; when none
        // does, evidenceId stays 0 and the hypothesis is rejected.
        float evidence = 1.0f;
        for (const auto& l : likelihood)
            if (l.first != BayesFilter::kVirtualPlaceId && l.second > evidence) {
                evidence = l.second;
                evidenceId = l.first;
            }
        const std::map<int, int> around = memory.wmNeighbors(hypothesisId, 1);
        // With a ratio of 0.9 and a last value of 0.5, anything under 0.45 is rejected as fading.
        // After an image without a hypothesis the last value is 0 and this test cannot fail. The
        // verifier runs only when this test and the next have passed.
        if (hypothesisValue < loopRatio * lastHypothesisValue)
            reason = "value " + uNumber2Str(hypothesisValue) + " < " + uNumber2Str(loopRatio) + " x last value " +
                     uNumber2Str(lastHypothesisValue);
        else if (evidenceId != hypothesisId && !around.count(evidenceId))
            reason = evidenceId ? "the image looks most like place " + uNumber2Str(evidenceId)
                                : std::string("no place stands out in the image");
        else if (verifier.verify(current, *memory.signature(hypothesisId), reason))
            loopClosureId = hypothesisId;
        if (loopClosureId > 0) {
            memory.addLoopClosure(current.id, loopClosureId);
            // The id of the current place, not of the old one: from now on transfer() treats every
            // place up to this one as not recent.
            lastLoopClosureId = current.id;
        } else {
            rejected = true;
            UINFO("Loop closure hypothesis %d -> %d rejected: %s", current.id, hypothesisId, reason.c_str());
        }
    }
    // Stored after the comparison above, for rejected hypotheses too, so the next image is
    // measured against this one.
    lastHypothesisValue = hypothesisValue;
    const float validationMs = elapsedMs(step);

    // Long-term memory: bring back the neighbourhood of a strong hypothesis,
    // then forget the oldest places when the time limit is passed.
    const bool hypothesisReactivated = hypothesisId > 0 && reactivated.count(hypothesisId) != 0;
    int retrieved = 0;
    if (hypothesisId > 0 && hypothesisValue > retrievalThr)
        retrieved = retrieve(hypothesisId);
    const float reactivationMs = elapsedMs(step);
    // The time since the start of this image, retrieval included, decides how many places leave.
    // The keep set protects the places that the statistics below still read.
    const int removed =
        transfer(static_cast<float>(total.ticks()), retrieved, {current.id, hypothesisId, loopClosureId});
    const float forgettingMs = elapsedMs(step);
    const float trashMs = handOffTrash();
    {
        // Not worth waiting for: when the trash thread is writing, the last known size is
        // reported.
        std::unique_lock<std::mutex> lock(dbMutex, std::try_to_lock);
        if (lock.owns_lock())
            databaseBytes = db.sizeBytes();
    }
    step.start();

    Statistics stats;
    stats.setRefImageId(current.id);
    stats.setLoopClosureId(loopClosureId);
    stats.setExtended(publishStats);
    if (publishStats) {
        if (!current.image.empty()) {
            // cvIplImage() only wraps the pixels of the Mat in a header, so the place must keep
            // its image while the header is in use.
            IplImage ipl = cvIplImage(current.image);
            stats.setRefImage(&ipl);
        }
        stats.setRefWords(current.words);
        // A rejected hypothesis is shown as well, so that the reader can see what was refused.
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

        // The weakest response among the keypoints; it stays 0 for an image without any.
        float responseThreshold = 0.0f;
        for (size_t i = 0; i < job.keypoints.size(); ++i)
            responseThreshold =
                i == 0 ? job.keypoints[i].response : std::min(responseThreshold, job.keypoints[i].response);
        const auto vp = likelihood.find(BayesFilter::kVirtualPlaceId);
        // Starts from the defaults, so a statistic not set below is still present.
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
            // imagesQueued is also changed by the bus thread.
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
        stats.addStatistic(Statistics::kLoopReactivateId(), retrieved > 0 ? static_cast<float>(hypothesisId) : 0.0f);
        stats.addStatistic(Statistics::kHypothesis_reactivated(), hypothesisReactivated ? 1.0f : 0.0f);
        stats.addStatistic(Statistics::kMemorySignatures_removed(), static_cast<float>(removed));
        stats.addStatistic(Statistics::kMemorySignatures_reactivated(), static_cast<float>(retrieved));
        // Decimal megabytes here, while processMemoryMB() divides by 1024 x 1024.
        stats.addStatistic(Statistics::kMemoryDatabase_size(),
                           static_cast<float>(static_cast<double>(databaseBytes) / 1.0e6));
        stats.addStatistic(Statistics::kTimingReactivation(), reactivationMs);
        stats.addStatistic(Statistics::kTimingForgetting(), forgettingMs);
        stats.addStatistic(Statistics::kTimingEmptying_memory_trash(), trashMs);
        stats.addStatistic(Statistics::kTimingTotal(), static_cast<float>(total.ticks() * 1000.0));
    }
    if (statsLog.isOpen())
        statsLog.write(stats);
    post(new ZelmarEvent(stats));
}

// Completes the given parameters with the defaults, since applyParameters() reads every key. Its
// result is not needed: mainLoopBegin() always runs the initialisation, and no file is opened
// before that.
Zelmar::Zelmar(const ParametersMap& parameters) : _impl(std::make_unique<Impl>(*this))
{
    ParametersMap all = Parameters::getDefaultParameters();
    for (const auto& p : parameters)
        all[p.first] = p.second;
    _impl->applyParameters(all);
}

// The handler is removed first, so that no new event reaches the object while its thread is
// ending. Both steps come before _impl is destroyed, which the loop and handleEvent() use.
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

// Runs on the thread that delivers the event, so it just copies what is needed and queues it. The
// class name decides the cast, and other events are ignored.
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
            // Being at a limit above 0 implies that at least one image job is queued, so the
            // search below always finds one. Commands and parameters are never dropped.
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
        // Images, parameters and commands share one queue, so a parameter change applies to the
        // images queued after it and not to those before.
        _impl->jobs.push_back(std::move(job));
    }
    _impl->wake.notify_one();
}

void Zelmar::mainLoopBegin()
{
    _impl->initialize(true);
}

// Runs on the way out of the loop and saves the memory while the object is still whole.
void Zelmar::mainLoopEnd()
{
    _impl->closeMemory();
}

// Handles at most one job per call. The job is moved out and the mutex released before the work
// starts, so events can be queued while an image is processed.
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
        _impl->waitSaver(); // the database may be configured
        // The values are applied first, as initialize() reads them from the stored map; it runs
        // only when one of them needs it.
        if (_impl->applyParameters(job.parameters))
            _impl->initialize(false);
        break;
    case Job::kCommand:
        _impl->runCommand(job.command, job.text);
        break;
    }
}

} // namespace zelmar
