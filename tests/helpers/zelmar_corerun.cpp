// Runs the reference detector alone on images of the demo sequence, for the
// tests that kill it or take its disk away. Prints one line per event on
// stdout, flushed at once so that a killed run leaves every line it printed:
//   init <status> <info>     initialisation steps of the core
//   place <id> <places>      an image became place <id>; places in memory
//   end <exit code> <unsaved>  the core stopped and saved its memory; places not saved
// The core's log goes to stderr (warnings and above). The exit code is 0, or 3
// when the core could not save places. Options:
//   --file-size-limit BYTES  no file of the process may grow past BYTES (a full disk)
//   --unprivileged           when run as root, run as "nobody" (permissions hold)
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <korvo/UConversion.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/Zelmar.h>

using namespace zelmar;

namespace {

// Prints the core's records and init steps as they come.
class Printer : public UEventsHandler {
public:
    ~Printer() override { UEventsManager::removeHandler(this); }
    bool waitRecords(int count)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        return _wake.wait_for(lock, std::chrono::seconds(60), [&] { return _records >= count; });
    }

protected:
    void handleEvent(UEvent* event) override
    {
        const std::string name = event->getClassName();
        if (name == "ZelmarEventInit") {
            const auto* e = static_cast<const ZelmarEventInit*>(event);
            std::printf("init %d %s\n", e->getStatus(), e->getInfo().c_str());
        } else if (name == "ZelmarEvent") {
            const Statistics& s = static_cast<const ZelmarEvent*>(event)->getStats();
            std::printf("place %d %.0f\n", s.refImageId(),
                        s.value(Statistics::kMemoryWorking_memory_size()) +
                            s.value(Statistics::kMemoryShort_time_memory_size()));
            std::lock_guard<std::mutex> lock(_mutex);
            ++_records;
            _wake.notify_all();
        } else {
            return;
        }
        std::fflush(stdout);
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    int _records = 0;
};

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s DIRECTORY FIRST LAST [--file-size-limit BYTES] [--unprivileged] [Group/Name=value ...]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage(argv[0]);
    const std::string directory = argv[1];
    const int first = std::atoi(argv[2]);
    const int last = std::atoi(argv[3]);
    ParametersMap parameters{{Parameters::kZelmarWorkingDirectory(), directory},
                             {Parameters::kMemMaxStMemSize(), "3"},
                             {Parameters::kZelmarMinMemorySizeForLoopDetection(), "5"}};
    for (int i = 4; i < argc; ++i) {
        if (std::strcmp(argv[i], "--file-size-limit") == 0 && i + 1 < argc) {
            // Past the limit a write fails (EFBIG) instead of raising SIGXFSZ.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t bytes = std::strtoull(argv[++i], nullptr, 10);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return usage(argv[0]);
        } else if (std::strcmp(argv[i], "--unprivileged") == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
                std::perror("cannot become nobody");
                return 2;
            }
        } else if (const char* eq = std::strchr(argv[i], '=')) {
            parameters[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
        } else {
            return usage(argv[0]);
        }
    }
    if (first < 1 || last < first)
        return usage(argv[0]);
    ULogger::setType(1);
    ULogger::level_ = ULogger::kWarning;

    DemoSequence::Options options;
    // The same sequence whatever the range: a restarted run goes on with it.
    options.imagesPerLap = 50;
    options.laps = std::max(2, (last + options.imagesPerLap - 1) / options.imagesPerLap);
    const DemoSequence demo(options);
    ParametersMap all = Parameters::getDefaultParameters();
    for (const auto& p : parameters)
        all[p.first] = p.second;
    CamKeypointTreatment keypointTreatment(all);

    Printer printer;
    UEventsManager::addHandler(&printer);
    int exitCode = 0;
    int unsaved = 0;
    {
        Zelmar core(parameters);
        UEventsManager::addHandler(&core);
        core.start();
        for (int id = first; id <= last; ++id) {
            const cv::Mat image = demo.image(id);
            cv::Mat descriptors;
            std::vector<cv::KeyPoint> keypoints;
            keypointTreatment.process(image, keypoints, descriptors);
            UEventsManager::post(new ImageEvent(image, id, keypoints, descriptors));
            if (!printer.waitRecords(id - first + 1)) {
                std::fprintf(stderr, "no record for image %d\n", id);
                exitCode = 1;
                break;
            }
        }
        UEventsManager::removeHandler(&core);
        core.kill(); // saves the memory
        unsaved = core.unsavedPlaces();
        if (exitCode == 0 && unsaved > 0)
            exitCode = 3;
    }
    UEventsManager::flush();
    std::printf("end %d %d\n", exitCode, unsaved);
    std::fflush(stdout);
    return exitCode;
}
