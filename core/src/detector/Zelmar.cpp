/*
 * Runs the mapping core on a thread of its own. Events become jobs in a queue guarded by one
 * mutex: handleEvent() fills it on the poster's thread, and mainLoop() takes one job per pass and
 * processes it without the lock. An image goes through the detector's stages and ends as a posted
 * statistics event. Parameter changes and commands use the same queue, so they take effect between
 * images. Working directory, dictionary and memory are set up in that order, because a memory
 * database opens only with the dictionary it was built with.
 */
#include "zelmar/core/Zelmar.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UConversion.h>
#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>

#include "detector/ZelmarImpl.h"
#include "memory/MemoryLock.h"
#include "zelmar/core/Events.h"
#include "zelmar/core/ParameterCodec.h"
#include "zelmar/core/Statistics.h"
#include "zelmar/core/StatisticsLog.h"

namespace zelmar {

// Swaps the raw image for a PNG, which is lossless, so expandJob() gives back the same pixels.
// Only 8 and 16 bit unsigned images of 1, 3 or 4 channels qualify. On false the job still holds
// its raw image and can be queued as it is.
bool compactJob(Job& job)
{
    const int depth = job.image.depth();
    const int channels = job.image.channels();
    if (job.image.empty() || (depth != CV_8U && depth != CV_16U) || (channels != 1 && channels != 3 && channels != 4))
        return false;
    std::vector<unsigned char> encoded;
    // Level 1 favours speed over size: the encoding runs on the thread that posted the image.
    if (!cv::imencode(".png", job.image, encoded, {cv::IMWRITE_PNG_COMPRESSION, 1}))
        return false;
    job.encodedImage = std::move(encoded);
    job.image.release();
    return true;
}

// Undoes compactJob(). A job that was never encoded returns true untouched, even when it has no
// image at all; false means only that the encoded bytes could not be decoded.
bool expandJob(Job& job)
{
    if (job.encodedImage.empty())
        return true;
    // IMREAD_UNCHANGED keeps depth and channel count; the default flag would turn a 16 bit or grey
    // image into 8 bit colour.
    job.image = cv::imdecode(job.encodedImage, cv::IMREAD_UNCHANGED);
    job.encodedImage.clear();
    job.encodedImage.shrink_to_fit();
    return !job.image.empty();
}

namespace {

// FNV-1a of a file's bytes: tells one dictionary file from another.
std::string fileChecksum(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::uint64_t hash = 1469598103934665603ull;
    char buffer[1 << 16];
    while (in) {
        in.read(buffer, sizeof buffer);
        // gcount() covers the short last block, on which read() already sets the stream to failed.
        // A file of 70000 bytes gives 65536, then 4464, and both are hashed before the loop ends.
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            hash = (hash ^ static_cast<unsigned char>(buffer[i])) * 1099511628211ull;
    }
    // Sixteen hex digits and the final null. The text is kept in the database and compared later,
    // so another hash or format would make databases with a fixed dictionary be refused.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// Images waiting beyond this many are held encoded; the first few stay raw
// so that a core keeping up never pays for the encoding.
constexpr int kCompactBacklog = 2;

// A map graph goes to an absolute ".dot" path in an existing directory, never
// through a link nor over a directory or one of the core's own files.
bool validGraphPath(const std::string& path, const std::vector<std::string>& ownFiles, std::string& why)
{
    namespace fs = std::filesystem;
    if (path.empty()) {
        why = "no file given";
        return false;
    }
    for (const char c : path) {
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would read as -61 and count
        // as a control character, refusing accented names.
        if (static_cast<unsigned char>(c) < 0x20) {
            why = "the path holds control characters";
            return false;
        }
    }
    const fs::path file(path);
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
    // symlink_status() looks at the link itself, where status() would report its target. A file
    // that does not exist yet passes, since only existing things that are not regular files are
    // refused.
    const fs::file_status status = fs::symlink_status(file, ec);
    if (fs::is_symlink(status) || (fs::exists(status) && !fs::is_regular_file(status))) {
        why = "\"" + path + "\" is not a regular file";
        return false;
    }
    for (const std::string& own : ownFiles) {
        // Comparing canonical forms catches the same file spelled differently, such as
        // "/a/b/../x.dot" and "/a/x.dot", or reached through a linked directory.
        // weakly_canonical() also accepts a path whose last part does not exist.
        if (fs::weakly_canonical(file, ec) == fs::weakly_canonical(own, ec)) {
            why = "\"" + path + "\" is a file of the memory";
            return false;
        }
    }
    return true;
}

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // Text may sit in the stream's buffer until close(), so a full disk can show only then;
    // testing the stream before closing could report success too early. The old content is gone
    // even when writing fails.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

// Runs at thread start and again when applyParameters() asks for it. Any failure posts kError and
// returns before kInitialized, leaving the later steps undone.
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

    if (!loadDictionary(firstTime))
        return;
    const std::string path = parameters.at(Parameters::kKpDictionaryPath());
    const bool incremental = uStr2Bool(parameters.at(Parameters::kKpIncrementalDictionary()));
    const int nnStrategy = uStr2Int(parameters.at(Parameters::kKpNNStrategy()));
    VWDictionary::Options kp = dictionary.options();
    dictionaryPath = path;
    kp.incremental = incremental;
    kp.nnStrategy = nnStrategy;
    // The options and dictionaryPath have to be in place before openMemory(), whose identity check
    // reads both.
    dictionary.setOptions(kp);
    static const char* strategies[] = {"naive", "kd-tree", "kd-forest"};
    postInit(ZelmarEventInit::kInfo, std::string("Dictionary: ") + (incremental ? "incremental" : "fixed") + ", " +
                                         uNumber2Str(dictionary.size()) + " words, " + strategies[nnStrategy] +
                                         " nearest neighbour search");
    // Reopens only when the database path or the in-RAM option differs from what openMemory() last
    // recorded; other parameter changes leave the open memory alone.
    if (memoryPath != databasePath() || memoryInRam != dbOptions.inMemory) {
        closeMemory();
        openMemory(true);
    }
    postInit(ZelmarEventInit::kInfo,
             "Memory: " + uNumber2Str(static_cast<int>(memory.signatures().size())) + " places");
    postInit(ZelmarEventInit::kInitialized);
}

// Loads the file of a fixed dictionary when it is needed; for an incremental one it does nothing
// and returns true. False means an error was posted and the former dictionary is still in use.
bool Zelmar::Impl::loadDictionary(bool firstTime)
{
    const VWDictionary::Options kp = dictionary.options();
    const bool incremental = uStr2Bool(parameters.at(Parameters::kKpIncrementalDictionary()));
    const std::string path = parameters.at(Parameters::kKpDictionaryPath());
    // The dictionary's options still hold the former mode here, since initialize() sets the new
    // one afterwards. Going from incremental to fixed therefore loads the file even when its path
    // is unchanged.
    if (!incremental && (path != dictionaryPath || kp.incremental || firstTime)) {
        if (path.empty()) {
            const std::string error = "A fixed dictionary needs the file of \"" + Parameters::kKpDictionaryPath() +
                                      "\"; the dictionary is unchanged";
            UERROR("%s", error.c_str());
            postInit(ZelmarEventInit::kError, error);
            return false;
        }
        postInit(ZelmarEventInit::kInfo, "Loading the dictionary \"" + path + "\"...");
        // Loaded into a separate object and moved over only on success, so a bad file costs
        // neither the words nor the places in memory.
        VWDictionary loaded;
        loaded.setOptions(kp);
        std::string error;
        if (!loaded.load(path, error)) {
            error = "The dictionary " + error + "; the dictionary is unchanged";
            UERROR("%s", error.c_str());
            postInit(ZelmarEventInit::kError, error);
            return false;
        }
        // Counted before forgetAll() empties the memory, for the message below.
        const int places = static_cast<int>(memory.signatures().size());
        dictionary = std::move(loaded);
        forgetAll();
        postInit(ZelmarEventInit::kInfo, "Dictionary loaded: " + uNumber2Str(dictionary.size()) + " words");
        if (places > 0)
            postInit(ZelmarEventInit::kInfo, "Memory cleared (" + uNumber2Str(places) + " places)");
    }
    return true;
}

// Drops the places in RAM but not the dictionary, which callers clear themselves when it is
// incremental. The wait comes first so that a save still running does not meet a memory being
// emptied.
void Zelmar::Impl::forgetAll()
{
    ltm.waitSaver();
    detector.forget();
}

// Opens the database and loads its places. Failures do not stop the core: it goes on without a
// database. With announce false nothing is posted as an event, but errors are still logged.
void Zelmar::Impl::openMemory(bool announce)
{
    // Recorded before the opening is tried, so after a failure initialize() does not try the same
    // path again on each parameter change.
    memoryPath = databasePath();
    memoryInRam = dbOptions.inMemory;
    if (!statsLog.open(workingDirectory))
        UWARN("The statistics log of \"%s\" cannot be written", workingDirectory.c_str());
    const std::string path = databasePath();
    std::string error;
    if (!ltm.open(path, dbOptions, error)) {
        error = std::string(ZelmarEventInit::kMemoryUnusable) + " (" + error +
                "); it is left as it is and the memory stays in RAM only: places are not saved";
        UERROR("%s", error.c_str());
        if (announce)
            postInit(ZelmarEventInit::kError, error);
        return;
    }
    // Both checks come before loadAll(): places refer to words by id, so the words must fit and be
    // present first. On failure the database is closed before any place was loaded.
    if (!checkDictionaryIdentity(error) || !ltm.restoreWords(error)) {
        error = std::string(ZelmarEventInit::kMemoryUnusable) + " (" + error + "); it is left as it is";
        UERROR("%s", error.c_str());
        if (announce)
            postInit(ZelmarEventInit::kError, error);
        ltm.close();
        return;
    }
    const int loaded = ltm.loadAll();
    // New places must not reuse an id that exists only on disk. With the detector at 12 and the
    // database at 340, numbering goes on from 340.
    detector.lastId = std::max(detector.lastId, db.lastId());
    const std::string info = "Memory database \"" + path + "\": " + uNumber2Str(static_cast<int>(db.places().size())) +
                             " places, " + uNumber2Str(loaded) + " loaded in memory";
    UINFO("%s", info.c_str());
    if (announce)
        postInit(ZelmarEventInit::kInfo, info);
}

// Compares the dictionary in use with the one recorded in the database: first the mode, then the
// checksum for fixed ones, then the word length. False comes with the reason in error.
bool Zelmar::Impl::checkDictionaryIdentity(std::string& error)
{
    LtmDatabase::DictionaryIdentity stored;
    if (!db.dictionaryIdentity(stored, error))
        return false;
    LtmDatabase::DictionaryIdentity current;
    current.known = true;
    current.incremental = dictionary.options().incremental;
    current.dimension = current.incremental ? db.wordDimension() : dictionary.dimension();
    if (!current.incremental)
        current.checksum = fileChecksum(dictionaryPath);
    const std::string path = "\"" + db.path() + "\"";
    if (stored.known && stored.incremental != current.incremental) {
        error = path + " was built with " + (stored.incremental ? "an incremental" : "a fixed") +
                " dictionary and the parameters ask for " + (current.incremental ? "an incremental one" : "a fixed one");
        return false;
    }
    // Content counts, not location: a dictionary file moved or copied elsewhere has the same
    // checksum and is accepted.
    if (stored.known && !current.incremental && stored.checksum != current.checksum) {
        error = path + " was built with another fixed dictionary than \"" + dictionaryPath + "\"";
        return false;
    }
    // A recorded length of 0 falls back to that of the words stored in the database. If that is 0
    // too, there is nothing to compare and the check passes. With 0 recorded, stored words of 64
    // values and a fixed dictionary of 128, the database is refused.
    const int dimension = stored.dimension > 0 ? stored.dimension : db.wordDimension();
    if (dimension > 0 && current.dimension > 0 && dimension != current.dimension) {
        error = path + " holds words of " + uNumber2Str(dimension) + " values, the dictionary's have " +
                uNumber2Str(current.dimension);
        return false;
    }
    // A new memory, or one made before the identity was kept, takes the current one.
    if (!stored.known) {
        current.dimension = dimension > 0 ? dimension : current.dimension;
        return db.setDictionaryIdentity(current, error);
    }
    return true;
}

// Saves, closes, then forgets, in that order, as saving needs the places still in RAM. A failed
// save is logged and the memory is forgotten all the same.
void Zelmar::Impl::closeMemory()
{
    ltm.waitSaver();
    if (db.isOpen()) {
        std::string error;
        const int places = static_cast<int>(memory.signatures().size() + ltm.trash().size());
        if (ltm.saveAll(error))
            UINFO("Memory saved to \"%s\" (%d places)", db.path().c_str(), places);
        else
            UERROR("Cannot save the memory to \"%s\": %s", db.path().c_str(), error.c_str());
        if (!ltm.close(&error))
            UERROR("%s", error.c_str());
    } else if (!memory.signatures().empty()) {
        UWARN("%d places of the memory are forgotten: they had no database",
              static_cast<int>(memory.signatures().size() + ltm.trash().size()));
    }
    statsLog.close();
    forgetAll();
    if (dictionary.options().incremental)
        dictionary.clear();
    ltm.resetSavedWords();
    // An empty path no longer matches the database path, so the next initialize() opens the memory
    // again.
    memoryPath.clear();
}

// The wait at the top serves every command, as they read or replace what the saver may be working
// on. The text is used by the graph command alone, as the path to write to.
void Zelmar::Impl::runCommand(int command, const std::string& text)
{
    ltm.waitSaver();
    switch (command) {
    case ZelmarEventCmd::kCmdDumpMemory:
    case ZelmarEventCmd::kCmdDumpPrediction: {
        const bool isMemory = command == ZelmarEventCmd::kCmdDumpMemory;
        const std::string path = workingDirectory + (isMemory ? "/DumpMemory.txt" : "/DumpPrediction.txt");
        std::string dump = isMemory ? memory.dump() : detector.bayes.dumpPrediction(memory);
        if (isMemory)
            dump += ltm.dumpLongTerm();
        if (writeText(path, dump))
            UINFO("%s dumped to \"%s\"", isMemory ? "Memory" : "Prediction matrix", path.c_str());
        else
            UERROR("Cannot write \"%s\"", path.c_str());
        break;
    }
    case ZelmarEventCmd::kCmdGenerateGraph: {
        std::string why;
        if (!validGraphPath(text, {databasePath(), statsLog.path()}, why))
            UERROR("The map graph is not written: %s", why.c_str());
        else if (writeText(text, ltm.mapGraph()))
            UINFO("Map graph written to \"%s\"", text.c_str());
        else
            UERROR("Cannot write the map graph to \"%s\"", text.c_str());
        break;
    }
    case ZelmarEventCmd::kCmdResetMemory:
        resetMemory();
        break;
    case ZelmarEventCmd::kCmdDeleteMemory:
        deleteMemory();
        break;
    default:
        UWARN("Unknown memory command %d ignored", command);
    }
}

// Saves the memory and loads it again from the database. Nothing is forgotten until the save has
// succeeded. The dictionary is kept, so the word ids of the reloaded places still hold.
void Zelmar::Impl::resetMemory()
{
    if (!db.isOpen()) {
        UERROR("The memory cannot be saved and reloaded: no usable database \"%s\"; nothing changed",
               databasePath().c_str());
        return;
    }
    std::string error;
    if (!ltm.saveAll(error)) {
        UERROR("Cannot save the memory to \"%s\": %s; nothing changed", db.path().c_str(), error.c_str());
        return;
    }
    forgetAll();
    const int loaded = ltm.loadAll();
    UINFO("Memory saved to \"%s\" and reloaded: %d places in memory, %d in the database", db.path().c_str(), loaded,
          static_cast<int>(db.places().size()));
}

void Zelmar::Impl::deleteMemory()
{
    // The larger count rather than the sum, since a place can be both in RAM and in the database:
    // 30 places, 5 in the trash and 100 stored give 100.
    const int places = static_cast<int>(
        std::max(memory.signatures().size() + ltm.trash().size(), db.isOpen() ? db.places().size() : size_t(0)));
    forgetAll();
    // A new memory numbers its places from 1 again.
    detector.lastId = 0;
    // A fixed dictionary comes from its file, not from the memory.
    if (dictionary.options().incremental)
        dictionary.clear();
    ltm.resetSavedWords();
    // The database and the log are closed before their files are deleted, and openMemory() starts
    // both again at the end.
    ltm.close();
    statsLog.close();
    std::string deleted;
    const std::string path = databasePath();
    // The "-journal", "-wal" and "-shm" files are those SQLite keeps beside a database. They go
    // with it, as a leftover journal belongs to the old content and not to the new file.
    for (const std::string& file :
         {path, path + "-journal", path + "-wal", path + "-shm", workingDirectory + "/" + StatisticsLog::fileName(),
          workingDirectory + "/" + StatisticsLog::fileName() + ".old"}) {
        if (!UFile::exists(file))
            continue;
        if (UFile::erase(file) == 0)
            deleted += (deleted.empty() ? "\"" : ", \"") + file + "\"";
        else
            UERROR("Cannot delete \"%s\"", file.c_str());
    }
    UINFO("Memory deleted (%d places); files deleted: %s", places, deleted.empty() ? "none" : deleted.c_str());
    openMemory(false);
}

// Takes one image through the detector's stages, each working on what the earlier ones left in the
// iteration. Called without the mutex, which is held only to copy a counter.
void Zelmar::Impl::process(Job& job)
{
    Detector::Iteration it;
    it.image = job.image;
    it.imageId = job.imageId;
    it.keypoints = std::move(job.keypoints);
    it.descriptors = job.descriptors;
    it.waitedSeconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - job.received).count();
    // A stage that throws ends the image here; it still has its record, so
    // that whoever waits for it goes on.
    bool done = false;
    int placeId = 0;
    Statistics stats;
    try {
        // An image refused here returns without posting a statistics event, unlike one whose stage
        // throws.
        if (!detector.signature(it)) {
            // Logged by the detector; no place, no record.
            ++ignoredImages;
            return;
        }
        // Remembered outside the try block: if a later stage throws, the record can still name the
        // place already made.
        placeId = it.current ? it.current->id : 0;
        detector.likelihood(it);
        detector.filter(it);
        detector.verification(it);
        detector.memoryTransfer(it);
        int buffered = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            buffered = imagesQueued;
        }
        stats = detector.publication(it, buffered);
        done = true;
    } catch (const std::exception& e) {
        // OpenCV's exceptions derive from std::exception, so a failed assertion in a stage ends up
        // here too and the thread goes on with the next image.
        UERROR("Image %d is not processed: %s", job.imageId, e.what());
    }
    if (!done) {
        ++stageFailures;
        stats = Statistics();
        // An image that failed after becoming place 57 is reported as 57; one that failed before
        // has only its own image id.
        stats.setRefImageId(placeId > 0 ? placeId : job.imageId);
    }
    int dropped = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        dropped = imagesDropped;
    }
    if (stats.extended())
        stats.addStatistic(Statistics::kMemoryImages_dropped(), static_cast<float>(dropped));
    // Records of failed images are posted but kept out of the log.
    if (done && statsLog.isOpen())
        statsLog.write(stats);
    post(new ZelmarEvent(std::move(stats)));
}

bool Zelmar::memoryInUse(const std::string& workingDirectory, std::string& reason)
{
    return MemoryLock::heldElsewhere(Impl::databasePathIn(workingDirectory), reason);
}

// The defaults are laid down first and the caller's values over them, so parameters the caller
// left out have a value too; parameters.at() throws for a missing one. The directory, dictionary
// and database wait for the thread to start.
Zelmar::Zelmar(const ParametersMap& parameters) : _impl(std::make_unique<Impl>(*this))
{
    ParametersMap all = Parameters::getDefaultParameters();
    for (const auto& p : parameters)
        all[p.first] = p.second;
    _impl->applyParameters(all);
}

Zelmar::~Zelmar()
{
    // Handler first, so that no new event comes in while the thread is ending. The loop uses
    // _impl, so kill() must end it before the members are destroyed.
    UEventsManager::removeHandler(this);
    kill();
}

int Zelmar::unsavedPlaces() const
{
    return _impl->ltm.unsavedPlaces();
}

// Images refused by the detector plus those a stage threw on. Images dropped from a full buffer
// are not included.
int Zelmar::failedImages() const
{
    return _impl->ignoredImages + _impl->stageFailures;
}

int Zelmar::ignoredImages() const
{
    return _impl->ignoredImages;
}

// Images waiting in the queue, without the one being processed and without parameter or command
// jobs. It takes the mutex itself, so it must not be called with the mutex held.
int Zelmar::imagesBuffered() const
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    return _impl->imagesQueued;
}

// Turns an event into a job, copying what it needs from it. The class name decides the cast, so
// each name must stay paired with its type. Other events are ignored.
void Zelmar::handleEvent(UEvent* event)
{
    const std::string name = event->getClassName();
    Job job;
    if (name == "ImageEvent") {
        const auto* e = static_cast<const ImageEvent*>(event);
        job.kind = Job::kImage;
        job.image = e->image();
        job.received = std::chrono::steady_clock::now();
        job.imageId = e->imageId();
        job.keypoints = e->keypoints();
        job.descriptors = e->descriptors();
        job.receipt = e->receipt();
    } else if (name == "ParamEvent") {
        job.kind = Job::kParameters;
        job.parameters = static_cast<const ParamEvent*>(event)->getParameters();
        // The buffer's size holds for the images posted after the event, not
        // only once the event's turn in the queue comes.
        const auto size = job.parameters.find(Parameters::kZelmarSMStateBufferSize());
        int value = 0;
        if (size != job.parameters.end() && ParameterCodec::toInt(size->first, size->second, value))
            _impl->bufferSize = value;
    } else if (name == "ZelmarEventCmd") {
        const auto* e = static_cast<const ZelmarEventCmd*>(event);
        job.kind = Job::kCommand;
        job.command = e->getCmd();
        job.text = e->getStr();
    } else {
        return;
    }
    // Encoding outside the lock: the processing thread never waits for it.
    if (job.kind == Job::kImage && imagesBuffered() >= kCompactBacklog)
        compactJob(job);
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        if (job.kind == Job::kImage) {
            const int limit = _impl->bufferSize;
            // A limit of 0 or less means no limit. With a limit of 1 and one image waiting, that
            // one is erased and the new one queued, so the count stays at 1.
            if (limit > 0 && _impl->imagesQueued >= limit) {
                // Drop the oldest waiting image: the newest is the most relevant.
                const auto oldest = std::find_if(_impl->jobs.begin(), _impl->jobs.end(),
                                                 [](const Job& j) { return j.kind == Job::kImage; });
                UDEBUG("Image %d dropped: the buffer holds %d images", oldest->imageId, limit);
                // The iterator is valid because imagesQueued matches the image jobs in the queue,
                // and at least one is waiting here. Every insertion and removal must keep that
                // count in step. Parameter and command jobs are not dropped and keep their order.
                _impl->jobs.erase(oldest);
                --_impl->imagesQueued;
                ++_impl->imagesDropped;
            }
            ++_impl->imagesQueued;
        }
        _impl->jobs.push_back(std::move(job));
    }
    _impl->wake.notify_one();
}

// Runs on the processing thread, so loading a large dictionary or database does not hold up the
// constructor's caller. Events arriving meanwhile wait in the queue.
void Zelmar::mainLoopBegin()
{
    _impl->initialize(true);
}

void Zelmar::mainLoopEnd()
{
    _impl->closeMemory();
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
        // The source may post the next image while this one is processed.
        job.receipt.reset();
        // Taken off the count as soon as it leaves the queue, so the image in progress uses no
        // room in the buffer.
        if (job.kind == Job::kImage)
            --_impl->imagesQueued;
    }
    switch (job.kind) {
    case Job::kImage:
        // Decoding happens here, outside the lock, so posting threads are not held up. Keypoints
        // and descriptors that came with the image are still there if it fails.
        if (!expandJob(job))
            UERROR("Image %d could not be restored from the queue; it is processed without its image", job.imageId);
        _impl->process(job);
        break;
    case Job::kParameters:
        _impl->ltm.waitSaver(); // the database may be configured
        // applyParameters() tells whether the change calls for a new set-up; otherwise the new
        // values are in force without touching the dictionary or the memory.
        if (_impl->applyParameters(job.parameters))
            _impl->initialize(false);
        break;
    case Job::kCommand:
        _impl->runCommand(job.command, job.text);
        break;
    }
}

} // namespace zelmar
