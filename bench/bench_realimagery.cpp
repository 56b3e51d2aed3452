// Runs the detector with the default parameters (or those given as
// Group/Name=value) over routes through real photographs: the route is
// written as image files, read back by the images source, described by the
// keypoint treatment and fed to the core, as a camera would. Prints, for each
// route, precision, recall, recall at 100% precision, how often the best
// likelihood and the best hypothesis are the right place, words per image and
// time per image.
// Beside them, an ORB bag-of-words matcher's recall at 100% precision and
// time per image on the same images (--no-orb leaves it out).
//   bench_realimagery [-v] [--digest] [--no-orb] [mild|strong|mixed|harsh]
//                     [--images N] [--seed S] [--size WxH] [Group/Name=value ...]
// Without a route name it runs mild (600 images), strong (600), mixed (2400)
// and harsh (600: stronger light changes and blur, a larger step aside).
// --digest prints a checksum of each record's results (timings and the
// process' memory left out) and of the whole run: a change made for speed
// alone leaves them as they were; two runs give the same ones.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <iterator>
#include <set>
#include <vector>

#include <unistd.h>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <korvo/UTimer.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/PhotoRoute.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/Zelmar.h>

#include "BenchStats.h"
#include "OrbBagOfWords.h"
#include "RecordCollector.h"

using namespace zelmar;

namespace {

bool contains(const std::vector<int>& ids, int id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

struct Route {
    const char* name;
    PhotoRoute::Changes changes;
    int images;
};

struct Outcome {
    int id = 0;
    int loop = 0;
    int hypothesis = 0;
    float value = 0;
};

// Recall when the loop threshold is raised just above the strongest false
// loop closure.
double recallAtFullPrecision(const std::map<int, std::vector<int>>& truth, const std::vector<Outcome>& outcomes,
                             int revisits)
{
    float falseLevel = -1.0f;
    for (const Outcome& o : outcomes)
        if (o.loop > 0 && !contains(truth.at(o.id), o.loop))
            falseLevel = std::max(falseLevel, o.value);
    int found = 0;
    for (const Outcome& o : outcomes)
        found += o.loop > 0 && o.value > falseLevel && contains(truth.at(o.id), o.loop) ? 1 : 0;
    return revisits ? static_cast<double>(found) / revisits : 0.0;
}

// Distinct words shared over the larger distinct word count.
double sharedRatio(const std::vector<int>& a, const std::vector<int>& b)
{
    std::vector<int> common;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
    const size_t largest = std::max(a.size(), b.size());
    return largest ? static_cast<double>(common.size()) / largest : 0.0;
}

// The WM place of highest likelihood (the virtual place left out); 0 when
// none stands above the others.
int bestLikelihoodPlace(const Statistics& s)
{
    int best = 0;
    float value = 1.0f;
    for (const auto& l : s.likelihood()) {
        if (l.first > 0 && l.second > value) {
            value = l.second;
            best = l.first;
        }
    }
    return best;
}

// FNV-1a over the bytes of values.
class Digest {
public:
    template <typename T>
    void add(const T& value)
    {
        addBytes(&value, sizeof(T));
    }
    void addBytes(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            _value = (_value ^ bytes[i]) * 1099511628211ull;
    }
    void addWords(const std::multimap<int, cv::KeyPoint>& words)
    {
        add(words.size());
        for (const auto& w : words) {
            const cv::KeyPoint& k = w.second;
            add(w.first);
            for (const float v : {k.pt.x, k.pt.y, k.size, k.angle, k.response})
                add(v);
            add(k.octave);
            add(k.class_id);
        }
    }
    void addImage(const IplImage* image)
    {
        if (!image) {
            add(0);
            return;
        }
        const cv::Mat m = cv::cvarrToMat(image);
        add(m.rows);
        add(m.cols);
        add(m.type());
        for (int r = 0; r < m.rows; ++r)
            addBytes(m.ptr(r), m.elemSize() * static_cast<size_t>(m.cols));
    }
    uint64_t value() const { return _value; }

private:
    uint64_t _value = 14695981039346656037ull;
};

// Checksum of what a record says about the image: ids, posterior,
// likelihood, weights, words, images and every value but the timings and
// the process' memory, which differ from run to run.
uint64_t resultDigest(const Statistics& s)
{
    Digest d;
    d.add(s.refImageId());
    d.add(s.loopClosureId());
    for (const auto* map : {&s.posterior(), &s.likelihood()}) {
        d.add(map->size());
        for (const auto& p : *map) {
            d.add(p.first);
            d.add(p.second);
        }
    }
    for (const auto& w : s.weights()) {
        d.add(w.first);
        d.add(w.second);
    }
    d.addWords(s.refWords());
    d.addWords(s.loopWords());
    d.addImage(s.refImage());
    d.addImage(s.loopClosureImage());
    const std::set<std::string> varying = {Statistics::kMemoryProcess_memory_used(),
                                           Statistics::kMemoryImages_buffered(), Statistics::kMemoryDatabase_size()};
    for (const auto& v : s.data()) {
        if (v.first.rfind("Timing/", 0) == 0 || varying.count(v.first))
            continue;
        d.addBytes(v.first.data(), v.first.size());
        d.add(v.second);
    }
    return d.value();
}

// The installed photographs that no route is made of: the ORB matcher's
// vocabulary is trained on them.
std::vector<std::string> otherPhotos()
{
    namespace fs = std::filesystem;
    const std::vector<std::string> routePhotos = PhotoRoute::installedPhotos();
    std::vector<std::string> others;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/usr/share/wallpapers", ec)) {
        // The smallest landscape image of the wallpaper, its size in its name.
        std::string chosen;
        long area = 0;
        for (const auto& file : fs::directory_iterator(entry.path() / "contents" / "images", ec)) {
            int width = 0, height = 0;
            if (std::sscanf(file.path().filename().c_str(), "%dx%d", &width, &height) != 2 || width < height)
                continue;
            if (chosen.empty() || static_cast<long>(width) * height < area) {
                chosen = file.path().string();
                area = static_cast<long>(width) * height;
            }
        }
        if (!chosen.empty() && std::find(routePhotos.begin(), routePhotos.end(), chosen) == routePhotos.end() &&
            std::none_of(routePhotos.begin(), routePhotos.end(),
                         [&](const std::string& photo) { return photo.rfind(entry.path().string() + "/", 0) == 0; }))
            others.push_back(chosen);
    }
    for (const auto& entry : fs::directory_iterator("/usr/share/backgrounds/mate/abstract", ec))
        if (entry.path().extension() == ".jpg" &&
            std::find(routePhotos.begin(), routePhotos.end(), entry.path().string()) == routePhotos.end())
            others.push_back(entry.path().string());
    std::sort(others.begin(), others.end());
    return others;
}

// The ORB matcher over the route's image files: time per image (reading
// the file left out) and recall at precision 1.0, the images of the recent
// window (the detector's short-term memory) never matched.
void runOrbMatcher(OrbBagOfWords& orb, const std::string& images, const PhotoRoute& route, int window)
{
    orb.reset();
    std::vector<double> ms;
    std::vector<std::pair<bool, float>> best; // right, score
    int revisits = 0, bestRight = 0;
    UTimer timer;
    for (int id = 1; id <= route.imagesCount(); ++id) {
        const cv::Mat image = cv::imread(images + "/" + std::to_string(id) + ".jpg", cv::IMREAD_COLOR);
        timer.start();
        const OrbBagOfWords::Match match = orb.process(image, id, window);
        ms.push_back(timer.ticks() * 1000.0);
        std::vector<int> truth = route.revisitedIds(id);
        truth.erase(std::remove_if(truth.begin(), truth.end(), [&](int j) { return j > id - window; }), truth.end());
        revisits += truth.empty() ? 0 : 1;
        bestRight += contains(truth, match.id) ? 1 : 0;
        if (match.id > 0)
            best.emplace_back(contains(truth, match.id), match.score);
    }
    float falseLevel = -1.0f;
    for (const auto& b : best)
        if (!b.first)
            falseLevel = std::max(falseLevel, b.second);
    int found = 0;
    for (const auto& b : best)
        found += b.first && b.second > falseLevel ? 1 : 0;
    const double share = revisits ? 1.0 / revisits : 0.0;
    std::printf("ORB bag-of-words matcher (%d words, trained on other photographs): revisits %d, recall at 100%% "
                "precision %.3f, best match right %.1f%% of revisiting images, time per image median %.2f ms\n",
                orb.words(), revisits, found * share, 100.0 * bestRight * share, median(ms));
}

bool runRoute(const Route& route, const std::vector<std::string>& photos, PhotoRoute::Options options,
              const ParametersMap& parameters, bool verbose, bool digest, OrbBagOfWords* orb)
{
    options.changes = route.changes;
    if (options.images <= 0)
        options.images = route.images;
    UTimer timer;
    timer.start();
    const PhotoRoute photoRoute(photos, options);
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("zelmar_bench_realimagery_" + std::to_string(getpid()));
    std::filesystem::remove_all(directory);
    std::string error;
    if (!photoRoute.write((directory / "images").string(), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    std::map<int, std::vector<int>> truth;
    for (int id = 1; id <= photoRoute.imagesCount(); ++id)
        truth[id] = photoRoute.revisitedIds(id);
    std::printf("== route %s: %d images %dx%d from %d photographs, seed %u (written in %.1f s)\n", route.name,
                photoRoute.imagesCount(), options.width, options.height, photoRoute.photosCount(), options.seed,
                timer.ticks());

    ParametersMap chosen = parameters;
    chosen[Parameters::kZelmarWorkingDirectory()] = (directory / "memory").string();
    ParametersMap all = Parameters::getDefaultParameters();
    for (const auto& p : chosen)
        all[p.first] = p.second;
    CameraImages camera((directory / "images").string());
    if (!camera.init()) {
        std::fprintf(stderr, "cannot read the route's images\n");
        return false;
    }
    CamKeypointTreatment keypointTreatment(all);
    RecordCollector collector;
    Zelmar core(chosen);
    UEventsManager::addHandler(&collector);
    UEventsManager::addHandler(&core);
    core.start();

    std::vector<double> featureMs, coreMs, totalMs, keypoints, words;
    // The core's stages.
    const std::vector<std::pair<const char*, std::string>> stages = {
        {"memory update", Statistics::kTimingMemory_update()},
        {"likelihood", Statistics::kTimingLikelihood_computation()},
        {"posterior", Statistics::kTimingPosterior_computation()},
        {"hypotheses", Statistics::kTimingHypotheses_creation()},
        {"verification", Statistics::kTimingHypotheses_validation()},
        {"reactivation", Statistics::kTimingReactivation()},
        {"forgetting", Statistics::kTimingForgetting()},
        {"trash", Statistics::kTimingEmptying_memory_trash()},
        {"statistics", Statistics::kTimingStatistics_creation()}};
    std::vector<std::vector<double>> stageMs(stages.size());
    std::vector<Outcome> outcomes;
    int rejected = 0, wordless = 0, revisits = 0, bestRight = 0, likelihoodRight = 0;
    float dictionary = 0;
    std::map<int, std::vector<int>> imageWords;
    std::map<int, int> mergedInto;
    // The places the memory holds in short-term memory, as it keeps them.
    std::deque<int> shortTerm;
    const int shortTermSize = std::max(1, std::atoi(all[Parameters::kMemMaxStMemSize()].c_str()));
    int rehearsed = 0;
    Digest runDigest;
    // Reading the image file, and what the core's record takes past the
    // core's own time (the record's end, the log, the bus).
    std::vector<double> decodeMs, deliveryMs;
    for (;;) {
        int id = 0;
        timer.start();
        const cv::Mat image = camera.takeImage(&id);
        if (image.empty())
            break;
        decodeMs.push_back(timer.ticks() * 1000.0);
        timer.start();
        std::vector<cv::KeyPoint> kps;
        cv::Mat descriptors;
        keypointTreatment.process(image, kps, descriptors);
        featureMs.push_back(timer.ticks() * 1000.0);
        timer.start();
        UEventsManager::post(new ImageEvent(image, id, kps, descriptors));
        const Statistics s = collector.waitNext();
        deliveryMs.push_back(timer.ticks() * 1000.0 - s.value(Statistics::kTimingTotal()));
        if (digest) {
            const uint64_t value = resultDigest(s);
            runDigest.add(value);
            std::printf("digest %d %016" PRIx64 "\n", id, value);
        }
        coreMs.push_back(s.value(Statistics::kTimingTotal()));
        for (size_t k = 0; k < stages.size(); ++k)
            stageMs[k].push_back(s.value(stages[k].second));
        totalMs.push_back(featureMs.back() + coreMs.back());
        std::set<int> distinct;
        for (const auto& w : s.refWords())
            distinct.insert(w.first);
        keypoints.push_back(static_cast<double>(kps.size()));
        words.push_back(static_cast<double>(distinct.size()));
        wordless += distinct.empty() ? 1 : 0;
        dictionary = s.value(Statistics::kKeypointDictionary_size());
        Outcome o;
        o.id = id;
        o.loop = s.loopClosureId();
        o.hypothesis = static_cast<int>(s.value(Statistics::kLoopHighest_hypothesis_id()));
        o.value = s.value(Statistics::kLoopHighest_hypothesis_value());
        outcomes.push_back(o);
        rejected += s.value(Statistics::kLoopRejectedHypothesis()) != 0.0f ? 1 : 0;
        const int parent = static_cast<int>(s.value(Statistics::kParent_id()));
        if (parent)
            mergedInto[parent] = id;
        // Earlier merges are known by now: the truth of this image is final.
        std::vector<int> places = truthOfMergedPlaces({{id, truth[id]}}, mergedInto)[id];
        // Short-term memory is never searched for loop closures: a revisit of
        // places still there is rehearsal (the image may even absorb its
        // place), not a loop closure to find.
        if (!places.empty() && std::all_of(truth[id].begin(), truth[id].end(), [&](int p) {
                // Where the place lives now: the last of the places it was merged into.
                const int living = truthOfMergedPlaces({{id, {p}}}, mergedInto)[id].back();
                return living == id || std::find(shortTerm.begin(), shortTerm.end(), living) != shortTerm.end();
            })) {
            ++rehearsed;
            truth[id].clear();
            places.clear();
        }
        if (parent)
            shortTerm.erase(std::remove(shortTerm.begin(), shortTerm.end(), parent), shortTerm.end());
        shortTerm.push_back(id);
        while (static_cast<int>(shortTerm.size()) > shortTermSize)
            shortTerm.pop_front();
        const int likely = bestLikelihoodPlace(s);
        if (!places.empty()) {
            ++revisits;
            bestRight += contains(places, o.hypothesis) ? 1 : 0;
            likelihoodRight += contains(places, likely) ? 1 : 0;
        }
        imageWords[id].assign(distinct.begin(), distinct.end());
        if (verbose) {
            // Words shared with the best true image and the best other one.
            double sharedTrue = 0, sharedOther = 0;
            for (const auto& earlier : imageWords) {
                if (earlier.first >= id - 20)
                    break;
                const double r = sharedRatio(imageWords[id], earlier.second);
                double& best = contains(places, earlier.first) ? sharedTrue : sharedOther;
                best = std::max(best, r);
            }
            std::printf("     shared words: true %.3f, other %.3f\n", sharedTrue, sharedOther);
            // The filter's belief in the true places and in the virtual place.
            double trueBelief = 0, virtualBelief = 0;
            for (const auto& p : s.posterior()) {
                if (p.first < 0)
                    virtualBelief += static_cast<double>(p.second);
                else if (contains(places, p.first))
                    trueBelief += static_cast<double>(p.second);
            }
            std::printf("     belief: true %.4f, virtual %.4f, wm %.0f\n", trueBelief, virtualBelief,
                        static_cast<double>(s.value(Statistics::kMemoryWorking_memory_size())));
            const char* verdict = o.loop <= 0 ? "" : contains(places, o.loop) ? " ok" : " FALSE";
            const auto l = s.likelihood().find(likely);
            std::printf("%4d %-22s kp=%4zu words=%4zu hyp=%4d (%.3f)%s ov=%.2f lik=%4d%s L=%.1f vp=%.1f loop=%4d%s "
                        "truth=%s\n",
                        id, photoRoute.sceneName(id).c_str(), kps.size(), distinct.size(), o.hypothesis, o.value,
                        contains(places, o.hypothesis) ? "+" : " ", photoRoute.overlap(id, o.hypothesis), likely,
                        contains(places, likely) ? "+" : " ",
                        l == s.likelihood().end() ? 0.0 : static_cast<double>(l->second),
                        static_cast<double>(s.value(Statistics::kLoopVp_likelihood())), o.loop, verdict,
                        places.empty() ? "-" : std::to_string(places.back()).c_str());
        }
    }
    core.kill();
    UEventsManager::removeHandler(&core);
    UEventsManager::removeHandler(&collector);
    std::error_code sizeError;
    const double databaseMB =
        static_cast<double>(std::filesystem::file_size(directory / "memory" / "LTM.db", sizeError)) / 1e6;
    if (!sizeError)
        std::printf("memory database %.1f MB, %.1f MB per 1,000 images\n", databaseMB,
                    outcomes.empty() ? 0.0 : databaseMB * 1000.0 / static_cast<double>(outcomes.size()));

    std::map<int, int> loops;
    for (const Outcome& o : outcomes)
        if (o.loop > 0)
            loops[o.id] = o.loop;
    truth = truthOfMergedPlaces(truth, mergedInto);
    const LoopClosureScore score = scoreLoopClosures(truth, loops);
    const double share = revisits ? 1.0 / revisits : 0.0;
    std::printf("revisits %d (and %d of places still in short-term memory, left out), loop closures accepted %d "
                "(correct %d), rejected hypotheses %d\n",
                score.revisits, rehearsed, score.accepted, score.correct, rejected);
    std::printf("precision %.3f, recall %.3f, recall at 100%% precision %.3f\n", score.precision(), score.recall(),
                recallAtFullPrecision(truth, outcomes, score.revisits));
    std::printf("right place: best hypothesis %.1f%%, best likelihood %.1f%% of revisiting images\n",
                100.0 * bestRight * share, 100.0 * likelihoodRight * share);
    std::printf("keypoints per image median %.0f; words per image median %.0f, %d images without words; "
                "dictionary %.0f words\n",
                median(keypoints), median(words), wordless, static_cast<double>(dictionary));
    std::printf("time per image (ms): features median %.2f, core median %.2f, both median %.2f max %.2f\n",
                median(featureMs), median(coreMs), median(totalMs),
                totalMs.empty() ? 0.0 : *std::max_element(totalMs.begin(), totalMs.end()));
    std::printf("outside features and core, median / mean (ms): image file read %.2f / %.2f, record out and bus "
                "%.2f / %.2f\n",
                median(decodeMs), mean(decodeMs), median(deliveryMs), mean(deliveryMs));
    if (digest)
        std::printf("results digest %016" PRIx64 "\n", runDigest.value());
    // Medians of stages do not add up to the median of the core: the mean
    // tells where the time goes over the route.
    std::printf("core stages median / mean (ms):");
    for (size_t k = 0; k < stages.size(); ++k)
        std::printf(" %s %.2f / %.2f%s", stages[k].first, median(stageMs[k]), mean(stageMs[k]),
                    k + 1 < stages.size() ? "," : "\n");
    if (orb)
        runOrbMatcher(*orb, (directory / "images").string(), photoRoute, shortTermSize);
    std::filesystem::remove_all(directory);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    bool verbose = false, digest = false, noOrb = false;
    ParametersMap parameters;
    PhotoRoute::Options options;
    options.images = 0;
    std::vector<Route> routes;
    const Route known[] = {{"mild", PhotoRoute::kMild, 600},
                           {"strong", PhotoRoute::kStrong, 600},
                           {"mixed", PhotoRoute::kMixed, 2400},
                           {"harsh", PhotoRoute::kHarsh, 600}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const Route* named = nullptr;
        for (const Route& r : known)
            if (arg == r.name)
                named = &r;
        if (arg == "-v") {
            verbose = true;
        } else if (arg == "--digest") {
            digest = true;
        } else if (arg == "--no-orb") {
            noOrb = true;
        } else if (named) {
            routes.push_back(*named);
        } else if (arg == "--images" && i + 1 < argc) {
            options.images = std::atoi(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            options.seed = static_cast<unsigned int>(std::atoi(argv[++i]));
        } else if (arg == "--size" && i + 1 < argc &&
                   std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) == 2) {
        } else if (const char* eq = std::strchr(argv[i], '=')) {
            parameters[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
        } else {
            std::fprintf(stderr,
                         "usage: %s [-v] [--digest] [--no-orb] [mild|strong|mixed|harsh ...] [--images N] [--seed S] "
                         "[--size WxH] [Group/Name=value ...]\n",
                         argv[0]);
            return 2;
        }
    }
    if (routes.empty())
        routes.assign(std::begin(known), std::end(known));
    const std::string missing = PhotoRoute::missingPhotosMessage();
    if (!missing.empty()) {
        std::fprintf(stderr, "No route: %s\n", missing.c_str());
        return 2;
    }
    ULogger::setType(1);
    // -v also shows why each hypothesis was rejected.
    ULogger::level_ = verbose ? ULogger::kInfo : ULogger::kError;
    const std::vector<std::string> photos = PhotoRoute::installedPhotos();
    OrbBagOfWords orb;
    bool withOrb = !noOrb;
    if (withOrb) {
        UTimer timer;
        timer.start();
        const std::vector<std::string> others = otherPhotos();
        withOrb = orb.train(others, cv::Size(options.width, options.height));
        if (withOrb)
            std::printf("ORB vocabulary: %d words from %zu other photographs (%.1f s)\n", orb.words(), others.size(),
                        timer.ticks());
        else
            std::printf("No ORB matcher: too few other photographs to train its vocabulary on\n");
    }
    for (const Route& route : routes)
        if (!runRoute(route, photos, options, parameters, verbose, digest, withOrb ? &orb : nullptr))
            return 1;
    return 0;
}
