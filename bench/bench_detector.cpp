// Runs the reference detector on the demo sequence with the default
// parameters (or those given as Group/Name=value), as a camera would feed it,
// and prints precision, recall and per-image processing times.
// ZELMAR_DEMO_IMAGES_PER_LAP and ZELMAR_DEMO_SEED change the sequence.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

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
#include "BenchStats.h"

using namespace zelmar;

namespace {

// Highest likelihood of a place in memory (the virtual place left out).
double bestLikelihood(const Statistics& s)
{
    // Starting from 0 makes the result 0 when no place with a positive id has a likelihood.
    float best = 0.0f;
    for (const auto& l : s.likelihood())
        if (l.first > 0)
            best = std::max(best, l.second);
    return best;
}

} // namespace

// Images go through in lockstep: extract keypoints, post one event, wait for its record, then take
// the next. The exit status is 0 when the scores reach the limits at the end, 1 when they do not
// and 2 for a bad argument.
int main(int argc, char** argv)
{
    bool verbose = false;
    ParametersMap parameters;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else if (const char* eq = std::strchr(argv[i], '=')) {
            // Splits at the first '=', so a value may itself contain one: "A/B=x=y" stores "x=y"
            // under "A/B". A name given twice keeps the last value.
            parameters[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
        } else {
            std::fprintf(stderr, "usage: %s [-v] [Group/Name=value ...]\n", argv[0]);
            return 2;
        }
    }
    ULogger::setType(1);
    ULogger::level_ = verbose ? ULogger::kInfo : ULogger::kWarning;

    DemoSequence::Options options;
    if (const char* perLap = std::getenv("ZELMAR_DEMO_IMAGES_PER_LAP"))
        options.imagesPerLap = std::atoi(perLap);
    if (const char* seed = std::getenv("ZELMAR_DEMO_SEED"))
        options.seed = static_cast<unsigned int>(std::atoi(seed));
    DemoSequence demo(options);
    // Image ids start at 1. An image that revisits nothing has an empty list, printed as "-" in
    // the verbose output.
    std::map<int, std::vector<int>> truth;
    for (int id = 1; id <= demo.imagesCount(); ++id)
        truth[id] = demo.revisitedIds(id);

    // A fresh working directory: the detector reloads the memory it finds there.
    std::string directory = (std::filesystem::temp_directory_path() / "zelmar_bench_detector_XXXXXX").string();
    // The count is tested first, so no directory is made when the caller names one. mkdtemp writes
    // the unique name over the X's in place. From here on, a non-empty directory means that this
    // run created it and must delete it; clearing it protects a caller's own directory from the
    // removal at the end.
    if (!parameters.count(Parameters::kZelmarWorkingDirectory()) && mkdtemp(directory.data()))
        parameters[Parameters::kZelmarWorkingDirectory()] = directory;
    else
        directory.clear();
    ParametersMap all = Parameters::getDefaultParameters();
    for (const auto& p : parameters)
        all[p.first] = p.second;
    // The extractor gets the full set, defaults overlaid with the given values, while the core is
    // handed just the given ones; both must come from the same parameters for keypoints and
    // detector to agree.
    CamKeypointTreatment keypointTreatment(all);
    RecordCollector collector;
    Zelmar core(parameters);
    // Registered before the first image is posted, so that no record is missed. Being declared
    // before core, the collector is also destroyed after it.
    UEventsManager::addHandler(&collector);
    UEventsManager::addHandler(&core);
    core.start();

    std::vector<double> totals, extraction;
    std::map<int, int> loops;
    int rejected = 0;
    for (int id = 1; id <= demo.imagesCount(); ++id) {
        const cv::Mat image = demo.image(id);
        // The timer starts after the image is produced, so generating the sequence does not count
        // as extraction.
        UTimer timer;
        timer.start();
        cv::Mat descriptors;
        std::vector<cv::KeyPoint> keypoints;
        keypointTreatment.process(image, keypoints, descriptors);
        extraction.push_back(timer.ticks() * 1000.0);
        UEventsManager::post(new ImageEvent(image, id, keypoints, descriptors));
        // Holds back the next image until this one's record arrives, so one image is in flight at
        // a time. Each post must therefore bring one record: with none the loop would wait
        // forever, and with two the later records would be read against the wrong image.
        const Statistics s = collector.waitNext();
        totals.push_back(s.value(Statistics::kTimingTotal()));
        // Filed under the id the record itself carries; images without an accepted closure get no
        // entry.
        if (s.loopClosureId() > 0)
            loops[s.refImageId()] = s.loopClosureId();
        rejected += s.value(Statistics::kLoopRejectedHypothesis()) != 0.0f ? 1 : 0;
        if (verbose) {
            // Statistics are floats, ids included, hence %.0f for them; of several revisited ids
            // just the first is shown.
            std::printf(
                "%3d kp=%3d wm=%3.0f dict=%5.0f hyp=%3.0f (%.3f) loop=%3d rej=%.0f parent=%.0f truth=%s "
                "vp=%.2f best=%.2f total=%.1fms (mem %.1f lik %.1f post %.1f)\n",
                id, static_cast<int>(keypoints.size()), s.value(Statistics::kMemoryWorking_memory_size()),
                s.value(Statistics::kKeypointDictionary_size()), s.value(Statistics::kLoopHighest_hypothesis_id()),
                s.value(Statistics::kLoopHighest_hypothesis_value()), s.loopClosureId(),
                s.value(Statistics::kLoopRejectedHypothesis()), s.value(Statistics::kParent_id()),
                truth[id].empty() ? "-" : std::to_string(truth[id].front()).c_str(),
                s.value(Statistics::kLoopVp_likelihood()), bestLikelihood(s), totals.back(),
                s.value(Statistics::kTimingMemory_update()), s.value(Statistics::kTimingLikelihood_computation()),
                s.value(Statistics::kTimingPosterior_computation()));
        }
    }
    const LoopClosureScore score = scoreLoopClosures(truth, loops);
    std::printf("images %d, revisits %d, loop closures accepted %d (correct %d), rejected %d\n", score.images,
                score.revisits, score.accepted, score.correct, rejected);
    std::printf("precision %.3f, recall %.3f\n", score.precision(), score.recall());
    // totals holds the time the core reports for itself and extraction the time measured here
    // before the post, so the two are separate costs. median sorts its own copy.
    std::printf("processing per image: median %.2f ms, max %.2f ms; keypoint extraction median %.2f ms\n",
                median(totals), *std::max_element(totals.begin(), totals.end()), median(extraction));
    // The core is stopped before its working directory is deleted beneath it.
    core.kill();
    if (!directory.empty()) {
        // With an error code the removal does not throw, and a failure to delete leaves the
        // benchmark's result unchanged.
        std::error_code ec;
        std::filesystem::remove_all(directory, ec);
    }
    // One wrong closure is enough to fail, whereas some misses are allowed: of 10 revisits, 8
    // found pass and 6 do not.
    return score.precision() == 1.0 && score.recall() >= 0.7 ? 0 : 1;
}
