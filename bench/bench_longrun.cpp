// A long run of the reference detector: 20,000 images (or
// ZELMAR_LONGRUN_IMAGES) of the demo sequence fed at full rate, as the
// images camera with no image rate limit does (a producer thread extracts
// the keypoints and posts each image as soon as the core has room for it;
// the core's buffer has no limit, so that every image is processed). Prints,
// per thousand images, the resident memory, the core's time per image, the
// working memory, the places transferred, the dictionary's words in RAM and
// the loop closures accepted, right against the demo's ground truth, with the
// share of the thousand's revisits they found;
// then the final save's time and the load time of a core
// restarted on the same memory. --paced waits for each image's record before
// posting the next one; --every N prints a line every N images as well (the
// time ratio then compares the lines ending at 1,000 and at the end). Extra
// arguments Group/Name=value change parameters.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <sqlite3.h>

#include <korvo/UConversion.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <korvo/UTimer.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/Zelmar.h>

#include "RecordCollector.h"

using namespace zelmar;

namespace {

double residentMB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    if (!(statm >> size >> resident))
        return 0.0;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Where the resident memory is: anonymous or file-backed pages, the heap
// in use and what the allocator holds free, SQLite's own heap.
void printMemory(int images)
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string key;
    double anonymous = 0, file = 0, value = 0;
    std::string unit;
    while (rollup >> key) {
        if (key == "Anonymous:" && rollup >> value >> unit)
            anonymous = value / 1024.0;
        else if ((key == "Shared_Clean:" || key == "Private_Clean:") && rollup >> value >> unit)
            file += value / 1024.0;
        else
            rollup.ignore(1 << 20, '\n');
    }
    double inUse = 0, heldFree = 0, mapped = 0, arenas = 0;
#ifdef __GLIBC__
    const struct mallinfo2 m = mallinfo2();
    inUse = static_cast<double>(m.uordblks) / 1048576.0;
    heldFree = static_cast<double>(m.fordblks) / 1048576.0;
    mapped = static_cast<double>(m.hblkhd) / 1048576.0;
    arenas = static_cast<double>(m.arena) / 1048576.0;
#endif
    std::fprintf(stderr, "memory %6d: anon %.0f clean %.0f MB; heap: arenas %.0f (in use %.0f, free %.0f), mmapped %.0f MB; sqlite %.1f MB\n",
                 images, anonymous, file, arenas, inUse, heldFree, mapped,
                 static_cast<double>(sqlite3_memory_used()) / 1048576.0);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mean(const std::vector<double>& v)
{
    double total = 0;
    for (const double x : v)
        total += x;
    return v.empty() ? 0 : total / static_cast<double>(v.size());
}

// Tells when the core has finished (re)initialising.
class InitWatcher : public UEventsHandler {
public:
    ~InitWatcher() override { UEventsManager::removeHandler(this); }
    bool wait(int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return _done; });
    }
    std::string info() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _info;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        if (event->getClassName() != "ZelmarEventInit")
            return;
        const auto* e = static_cast<const ZelmarEventInit*>(event);
        std::lock_guard<std::mutex> lock(_mutex);
        if (e->getStatus() == ZelmarEventInit::kInfo && e->getInfo().rfind("Memory database", 0) == 0)
            _info = e->getInfo();
        if (e->getStatus() == ZelmarEventInit::kInitialized) {
            _done = true;
            _wake.notify_all();
        }
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    bool _done = false;
    std::string _info;
};

// Extracts the keypoints of the demo images and posts them as a camera with
// no image rate limit does; paced, each image waits for the record of the
// one before.
class Feeder {
public:
    Feeder(const DemoSequence& demo, const ParametersMap& parameters, int images, bool paced)
        : _paced(paced), _thread([this, &demo, parameters, images] { run(demo, parameters, images); })
    {
    }
    ~Feeder() { _thread.join(); }
    void consumed(int count)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _consumed = count;
        }
        _wake.notify_all();
    }

private:
    // A finite source at full rate waits as the images camera does: the
    // core's queue neither grows without bound nor drops an image. Counted
    // by records here, the image being processed is one more.
    static constexpr long kMaxBacklog = Camera::kMaxImagesOnTheirWay + 1;

    void run(const DemoSequence& demo, const ParametersMap& parameters, int images)
    {
        CamKeypointTreatment keypointTreatment(parameters);
        for (int id = 1; id <= images; ++id) {
            const cv::Mat image = demo.image(id);
            cv::Mat descriptors;
            std::vector<cv::KeyPoint> keypoints;
            keypointTreatment.process(image, keypoints, descriptors);
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [&] {
                    const long waiting = id - 1 - _consumed;
                    return _paced ? waiting == 0 : waiting < kMaxBacklog;
                });
            }
            UEventsManager::post(new ImageEvent(image, id, keypoints, descriptors));
        }
    }

    const bool _paced;
    std::mutex _mutex;
    std::condition_variable _wake;
    int _consumed = 0;
    std::thread _thread;
};

// One line of figures per thousand images.
struct Thousand {
    std::vector<double> totals, updates, likelihoods, filters, retrievals, transfers;
    std::map<int, std::vector<int>> truth;
    std::map<int, int> loops;
    LoopClosureScore run;
    UTimer wall;

    void add(const Statistics& s, const DemoSequence& demo)
    {
        truth[s.refImageId()] = demo.revisitedIds(s.refImageId());
        loops[s.refImageId()] = s.loopClosureId();
        totals.push_back(s.value(Statistics::kTimingTotal()));
        updates.push_back(s.value(Statistics::kTimingMemory_update()));
        likelihoods.push_back(s.value(Statistics::kTimingLikelihood_computation()));
        filters.push_back(s.value(Statistics::kTimingPosterior_computation()) +
                          s.value(Statistics::kTimingHypotheses_creation()));
        retrievals.push_back(s.value(Statistics::kTimingReactivation()));
        transfers.push_back(s.value(Statistics::kTimingForgetting()));
    }
    // Prints the line and starts the next thousand; returns its mean time.
    double print(int images, const Statistics& last, float transferred, float retrieved)
    {
        const double wallMs = wall.restart() * 1000.0 / static_cast<double>(totals.size());
        const double meanMs = mean(totals);
        const LoopClosureScore score = scoreLoopClosures(truth, loops);
        run.accepted += score.accepted;
        run.correct += score.correct;
        run.revisits += score.revisits;
        run.detectedRevisits += score.detectedRevisits;
        std::printf("%6d %8.0f %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %7.0f %11.0f %9.0f %8.0f %9.1f %9.0f %6d %6d %7.3f\n", images,
                    residentMB(), median(totals), meanMs, mean(updates), mean(likelihoods), mean(filters), mean(retrievals), mean(transfers), wallMs,
                    last.value(Statistics::kMemoryWorking_memory_size()), transferred, retrieved,
                    last.value(Statistics::kMemoryImages_buffered()), last.value(Statistics::kMemoryDatabase_size()),
                    last.value(Statistics::kKeypointDictionary_size()), score.accepted, score.correct,
                score.recall());
        std::fflush(stdout);
        printMemory(images);
        truth.clear();
        loops.clear();
        totals.clear();
        updates.clear();
        likelihoods.clear();
        filters.clear();
        retrievals.clear();
        transfers.clear();
        return meanMs;
    }
};

// A core started on the memory the run left: how long it takes to load it.
void reportRestart(const ParametersMap& parameters)
{
    InitWatcher init;
    UEventsManager::addHandler(&init);
    Zelmar restarted(parameters);
    UTimer load;
    restarted.start();
    const bool loaded = init.wait(600000);
    std::printf("restart: %s in %.0f ms (%s), RSS %.0f MB\n", loaded ? "loaded" : "not loaded", load.ticks() * 1000.0,
                init.info().c_str(), residentMB());
    restarted.kill();
}

} // namespace

int main(int argc, char** argv)
{
    bool paced = false;
    int every = 1000;
    ParametersMap parameters;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--paced") == 0) {
            paced = true;
        } else if (std::strcmp(argv[i], "--every") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            every = std::atoi(argv[++i]);
        } else if (const char* eq = std::strchr(argv[i], '=')) {
            parameters[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
        } else {
            std::fprintf(stderr, "usage: %s [--paced] [--every IMAGES] [Group/Name=value ...]\n", argv[0]);
            return 2;
        }
    }
    ULogger::setType(1);
    ULogger::level_ = ULogger::kWarning;

    namespace fs = std::filesystem;
    std::string directory = (fs::temp_directory_path() / "zelmar_bench_longrun_XXXXXX").string();
    if (!mkdtemp(directory.data())) {
        std::fprintf(stderr, "cannot create a working directory\n");
        return 2;
    }
    parameters.emplace(Parameters::kZelmarWorkingDirectory(), directory);
    parameters[Parameters::kZelmarSMStateBufferSize()] = "0";
    ParametersMap all = Parameters::getDefaultParameters();
    for (const auto& p : parameters)
        all[p.first] = p.second;

    int images = 20000;
    if (const char* count = std::getenv("ZELMAR_LONGRUN_IMAGES"))
        images = std::max(1000, std::atoi(count));
    DemoSequence::Options options;
    options.imagesPerLap = 1000;
    options.laps = (images + options.imagesPerLap - 1) / options.imagesPerLap;
    const DemoSequence demo(options);

    std::printf("%d images at %s, buffer %s, time limit %s s; RSS at start %.0f MB\n", images,
                paced ? "the core's pace" : "full rate", all.at(Parameters::kZelmarSMStateBufferSize()).c_str(),
                all.at(Parameters::kZelmarTimeThr()).c_str(), residentMB());
    std::printf("%6s %8s %10s %10s %10s %10s %10s %10s %10s %10s %7s %11s %9s %8s %9s %9s %6s %6s %7s\n", "images", "RSS MB",
                "median ms", "mean ms", "update ms", "likeli. ms", "filter ms", "retrieve ms", "transfer ms", "wall ms", "WM", "transferred", "retrieved",
                "backlog", "db MB", "words", "loops", "right", "recall");

    RecordCollector collector;
    UEventsManager::addHandler(&collector);
    double saveMs = 0;
    double firstThousandMs = 0, lastThousandMs = 0;
    LoopClosureScore score;
    {
        Zelmar core(parameters);
        UEventsManager::addHandler(&core);
        core.start();
        Feeder feeder(demo, all, images, paced);
        Thousand thousand;
        float transferred = 0, retrieved = 0;
        for (int n = 1; n <= images; ++n) {
            const Statistics s = collector.waitNext();
            feeder.consumed(n);
            thousand.add(s, demo);
            transferred += s.value(Statistics::kMemorySignatures_removed());
            retrieved += s.value(Statistics::kMemorySignatures_reactivated());
            // The first and last thousands are compared whatever the lines printed.
            if (n % every == 0 || n % 1000 == 0 || n == images) {
                const double meanMs = thousand.print(n, s, transferred, retrieved);
                if (n % 1000 == 0 || n == images)
                    lastThousandMs = meanMs;
                if (n == std::min(1000, images))
                    firstThousandMs = meanMs;
            }
        }
        score = thousand.run;
        UEventsManager::removeHandler(&core);
        UTimer save;
        core.kill(); // saves the memory
        saveMs = save.ticks() * 1000.0;
    }
    const double dbMB = static_cast<double>(fs::file_size(directory + "/LTM.db")) / 1e6;
    std::printf("loop closures %d, right %d (precision %.3f, recall %.3f); time per image, last thousand over "
                "first: %.2f\n",
                score.accepted, score.correct, score.precision(), score.recall(),
                firstThousandMs > 0 ? lastThousandMs / firstThousandMs : 0.0);
    std::printf("final save %.0f ms, database %.1f MB, RSS after the save %.0f MB\n", saveMs, dbMB, residentMB());

    reportRestart(parameters);
    std::error_code ec;
    fs::remove_all(directory, ec);
    return 0;
}
