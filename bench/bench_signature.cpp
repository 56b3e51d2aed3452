// What an image of the photograph routes becomes before the core compares
// it: keypoints, descriptors and visual words, without the Bayes filter.
// For each route it prints the keypoints per image, the dictionary growth,
// how many of a revisit's words the true place also has (repeatability), how
// many of a revisit's descriptors become new words, and (--exact) how often
// the dictionary's approximate search misses the exact nearest word and how
// the two nearest words of the descriptors the ratio test rejects lie, and
// (--distances) how far new-word descriptors lie from their nearest word.
//   bench_signature [mild|strong ...] [--images N] [--seed S] [--exact] [--scenes] [--distances] [Group/Name=value ...]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>
#include <korvo/UTimer.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/PhotoRoute.h>

#include "BenchStats.h"
#include "detector/VWDictionary.h"

using namespace zelmar;

namespace {

// A command line name and the image changes it selects; runRoute() puts the changes into its own
// copy of the options.
struct Route {
    const char* name;
    PhotoRoute::Changes changes;
};

// Turns the text parameters into the dictionary's typed options. at() throws on a missing key, so
// the map has to start from the full defaults, as main() does; command line overrides only replace
// keys already there.
VWDictionary::Options dictionaryOptions(const ParametersMap& p)
{
    VWDictionary::Options o;
    o.nnStrategy = uStr2Int(p.at(Parameters::kKpNNStrategy()));
    o.nndrUsed = uStr2Bool(p.at(Parameters::kKpNndrUsed()));
    o.nndrRatio = uStr2Float(p.at(Parameters::kKpNndrRatio()));
    o.minDistUsed = uStr2Bool(p.at(Parameters::kKpMinDistUsed()));
    o.minDist = uStr2Float(p.at(Parameters::kKpMinDist()));
    o.maxLeafs = uStr2Int(p.at(Parameters::kKpMaxLeafs()));
    o.incremental = uStr2Bool(p.at(Parameters::kKpIncrementalDictionary()));
    o.parallelized = uStr2Bool(p.at(Parameters::kKpParallelized()));
    return o;
}

// Returns a float copy with each row scaled to length 1, so (3, 4) becomes (0.6, 0.8). The input
// keeps its values.
cv::Mat normalised(const cv::Mat& descriptors)
{
    cv::Mat rows;
    descriptors.convertTo(rows, CV_32F);
    for (int r = 0; r < rows.rows; ++r) {
        const double n = cv::norm(rows.row(r));
        // A row of zeros has no direction and stays as it is, which avoids dividing by 0.
        if (n > 0)
            rows.row(r) /= n;
    }
    return rows;
}

// Exact search of the dictionary before quantize(): how the approximate one
// compares.
struct ExactCheck {
    long queries = 0;
    long exactAccepted = 0;  // the ratio test passes on the exact neighbours
    long sameWord = 0;       // approximate id == exact nearest word
    long approxAccepted = 0; // matched an existing word
    long rejectedTrue = 0;   // became a new word though the nearest word is the true place's
    long acceptedTrue = 0;   // matched a word of the true place
    long rejectedTwoTrue = 0; // ... and the second nearest word is the true place's too
    // Descriptors the ratio test rejects, by whether their two nearest words
    // are both the true place's or both another's: the nearest word's
    // distance, and how far apart the two words lie for that distance.
    struct Rejected {
        std::vector<double> nearest, apart;
    } rejectedOfTrue, rejectedOfOthers;
};

// Finds the two true nearest words of each descriptor by brute force and sets them against the ids
// quantize() returned. The words must be those from before that call, with row r holding word r +
// 1, and ids must have one entry per descriptor. trueWords is the union over all the true places
// of the image.
void checkExact(const cv::Mat& words, const cv::Mat& descriptors, const std::vector<int>& ids, int oldSize,
                float ratio, const std::set<int>& trueWords, ExactCheck& check)
{
    // Two neighbours are needed for the ratio test, so images seen before the dictionary has two
    // words add nothing, not even to queries.
    if (words.rows < 2 || descriptors.empty())
        return;
    cv::Mat dists, indices;
    // Only the descriptors are normalised here; the words are compared as stored. The distances
    // come back squared and in rising order, the two nearest per row.
    cv::batchDistance(normalised(descriptors), words, dists, CV_32F, indices, cv::NORM_L2SQR, 2);
    for (int q = 0; q < descriptors.rows; ++q) {
        ++check.queries;
        // The ratio is squared because the distances are. With a ratio of 0.8 and distances 0.3
        // and 0.4, the test is 0.09 <= 0.64 x 0.16 = 0.1024, which passes just as 0.3 <= 0.32
        // does.
        const bool exact = dists.at<float>(q, 0) <= ratio * ratio * dists.at<float>(q, 1);
        check.exactAccepted += exact ? 1 : 0;
        // Ids run from 1 to oldSize for words that existed before the image; a higher one was made
        // by this call, and 0 or less is no word at all.
        const bool approx = ids[q] > 0 && ids[q] <= oldSize;
        check.approxAccepted += approx ? 1 : 0;
        // The index counts rows from 0 and ids count from 1, hence the + 1 here and below.
        check.sameWord += approx && ids[q] == indices.at<int>(q, 0) + 1 ? 1 : 0;
        check.acceptedTrue += approx && trueWords.count(ids[q]) ? 1 : 0;
        const bool nearestTrue = trueWords.count(indices.at<int>(q, 0) + 1) > 0;
        // Judged by the approximate outcome: the descriptor got no existing word, yet the exact
        // nearest one belongs to a true place. The next counter is the part of these where the
        // second nearest does too.
        check.rejectedTrue += !approx && nearestTrue ? 1 : 0;
        const bool secondTrue = trueWords.count(indices.at<int>(q, 1) + 1) > 0;
        check.rejectedTwoTrue += !approx && nearestTrue && secondTrue ? 1 : 0;
        // Goes by the exact ratio test, unlike the counters above. Pairs with one word of the true
        // place and one of another are left out, because there the ratio test is choosing between
        // places.
        if (!exact && nearestTrue == secondTrue) {
            const double d1 = std::sqrt(static_cast<double>(dists.at<float>(q, 0)));
            const double apart = cv::norm(words.row(indices.at<int>(q, 0)), words.row(indices.at<int>(q, 1)));
            ExactCheck::Rejected& r = nearestTrue ? check.rejectedOfTrue : check.rejectedOfOthers;
            r.nearest.push_back(d1);
            // Relative to the nearest distance, so descriptors can be compared: words 0.2 apart at
            // a distance of 0.4 give 0.5. Below 1, the two words are closer to each other than the
            // descriptor is to either.
            r.apart.push_back(d1 > 0 ? apart / d1 : 0.0);
        }
    }
}

// Distance of a new-word descriptor to its nearest existing word: how far
// the words a soft vote could go to lie, for the true place and for others.
struct NearestDistances {
    std::vector<double> newTrue, newOther, newUnrevisited, matchedTrue;

    void add(const std::vector<int>& ids, const std::vector<VWDictionary::Nearest>& nearest, int oldSize,
             const std::set<int>& trueWords, bool revisit)
    {
        // Runs over ids and reads nearest at the same index, so both must come from the same
        // quantize() call.
        for (size_t q = 0; q < ids.size(); ++q) {
            const VWDictionary::Nearest& n = nearest[q];
            // No neighbour was found, so there is no distance to record.
            if (n.word1 <= 0)
                continue;
            // distance1 is squared; the root makes it comparable with the printed L2 figures.
            const double d = std::sqrt(static_cast<double>(n.distance1));
            if (ids[q] > 0 && ids[q] <= oldSize) {
                // Matches to a word no true place has are not kept. For an image of a new place
                // trueWords is empty, so its matches are never kept either.
                if (trueWords.count(ids[q]))
                    matchedTrue.push_back(d);
            } else if (!revisit) {
                newUnrevisited.push_back(d);
            } else {
                (trueWords.count(n.word1) ? newTrue : newOther).push_back(d);
            }
        }
    }
    static void print(const char* name, std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        // The index is cut down to a whole number: the p10 of 50 values is index 5, the sixth
        // smallest. An empty group prints zeros with a count of 0.
        auto at = [&](double q) { return n ? values[std::min(n - 1, static_cast<size_t>(q * n))] : 0.0; };
        std::printf("  %-44s %6zu: p10 %.3f p25 %.3f median %.3f p75 %.3f p90 %.3f\n", name, n, at(0.1), at(0.25),
                    at(0.5), at(0.75), at(0.9));
    }
    void print() const
    {
        std::printf("distance to the nearest existing word (L2 of normalised descriptors):\n");
        print("revisit, matched a true place's word", matchedTrue);
        print("revisit, new word, nearest is the true place's", newTrue);
        print("revisit, new word, nearest is another place's", newOther);
        print("image of a new place, new word", newUnrevisited);
    }
};

double share(long part, long whole)
{
    // A route without counted queries prints 0 instead of dividing by 0.
    return whole ? static_cast<double>(part) / whole : 0.0;
}

// Replays one route in order through a new dictionary, so routes don't influence each other. For
// each image the dictionary's state is noted first, then quantize() extends it, the outcome is
// checked against the words of the true places, and only then are the image's own words stored for
// later revisits.
void runRoute(const Route& route, const std::vector<std::string>& photos, PhotoRoute::Options options,
              const ParametersMap& parameters, bool exact, bool perScene, bool distances)
{
    options.changes = route.changes;
    const PhotoRoute photoRoute(photos, options);
    CamKeypointTreatment treatment(parameters);
    VWDictionary dictionary;
    const VWDictionary::Options dictOptions = dictionaryOptions(parameters);
    dictionary.setOptions(dictOptions);

    std::vector<double> keypoints, featureMs, quantizeMs, revisitRepeat, revisitNew, otherNew;
    std::map<int, std::set<int>> imageWords;
    std::map<std::string, std::vector<double>> sceneKeypoints, sceneRepeat;
    ExactCheck check;
    NearestDistances nearestDistances;
    int poor = 0;
    UTimer timer;
    for (int id = 1; id <= photoRoute.imagesCount(); ++id) {
        // The images source reads JPEG files written at quality 95.
        std::vector<uchar> encoded;
        cv::imencode(".jpg", photoRoute.image(id), encoded, {cv::IMWRITE_JPEG_QUALITY, 95});
        const cv::Mat image = cv::imdecode(encoded, cv::IMREAD_COLOR);
        // Started after the JPEG round trip, so drawing and coding the image are not part of the
        // feature time.
        timer.start();
        std::vector<cv::KeyPoint> kps;
        cv::Mat descriptors;
        treatment.process(image, kps, descriptors);
        featureMs.push_back(timer.ticks() * 1000.0);
        keypoints.push_back(static_cast<double>(kps.size()));
        poor += kps.size() < 30 ? 1 : 0;
        sceneKeypoints[photoRoute.sceneName(id)].push_back(static_cast<double>(kps.size()));

        // Must be read before quantize(), which may add words: this size is what tells old ids
        // from new ones in everything below.
        const int oldSize = dictionary.size();
        // A deep copy, since checkExact() needs the words as they were after quantize() has
        // changed the dictionary. It is made before the timer starts, so --exact doesn't lengthen
        // the quantize figure.
        const cv::Mat before = exact ? dictionary.words().clone() : cv::Mat();
        timer.start();
        std::vector<VWDictionary::Nearest> nearest;
        // Nearest words are asked for only with --distances; filling them then falls within the
        // measured time.
        const std::vector<int> ids = dictionary.quantize(descriptors, distances ? &nearest : nullptr);
        quantizeMs.push_back(timer.ticks() * 1000.0);
        const std::vector<int> truth = photoRoute.revisitedIds(id);
        if (distances) {
            // The words of all true places together: a match counts as right if any of them has
            // the word.
            std::set<int> trueWords;
            for (int t : truth)
                trueWords.insert(imageWords[t].begin(), imageWords[t].end());
            nearestDistances.add(ids, nearest, oldSize, trueWords, !truth.empty());
        }
        if (exact && !truth.empty()) {
            std::set<int> trueWords;
            for (int t : truth)
                trueWords.insert(imageWords[t].begin(), imageWords[t].end());
            checkExact(before, descriptors, ids, oldSize, dictOptions.nndrRatio, trueWords, check);
        }
        // A reference into a map stays valid when other keys are added, so the imageWords[t]
        // lookups further down can't disturb it.
        std::set<int>& words = imageWords[id];
        int fresh = 0;
        for (int w : ids) {
            // Counted per descriptor while the set keeps each word once, so several descriptors
            // given the same new word all count as fresh.
            if (w > oldSize)
                ++fresh;
            if (w > 0)
                words.insert(w);
        }
        // An image without descriptors stays in the keypoint figures but has no share of new words
        // and isn't counted among the revisits printed.
        if (ids.empty())
            continue;
        const double freshShare = static_cast<double>(fresh) / static_cast<double>(ids.size());
        if (truth.empty()) {
            otherNew.push_back(freshShare);
            continue;
        }
        revisitNew.push_back(freshShare);
        // Words of the revisit the best true place also has.
        double best = 0;
        // Takes the best single place, not the union used above. If the revisit has 120 distinct
        // words and its true places share 30 and 18 of them, the result is 30 / 120 = 0.25.
        for (int t : truth) {
            std::vector<int> common;
            std::set_intersection(words.begin(), words.end(), imageWords[t].begin(), imageWords[t].end(),
                                  std::back_inserter(common));
            best = std::max(best, words.empty() ? 0.0 : static_cast<double>(common.size()) / words.size());
        }
        revisitRepeat.push_back(best);
        sceneRepeat[photoRoute.sceneName(id)].push_back(best);
    }
    // Sorted for the percentiles by index; with 200 images p10 is index 20 and p90 index 180. The
    // order of the images is lost here, so nothing after this may use it by id.
    std::sort(keypoints.begin(), keypoints.end());
    const size_t n = keypoints.size();
    std::printf("== %s: %d images, %zu revisits\n", route.name, photoRoute.imagesCount(), revisitRepeat.size());
    std::printf("keypoints per image: p10 %.0f, median %.0f, p90 %.0f; %d images under 30\n",
                n ? keypoints[n / 10] : 0.0, median(keypoints), n ? keypoints[n * 9 / 10] : 0.0, poor);
    std::printf("dictionary %d words, %.1f per image\n", dictionary.size(),
                n ? static_cast<double>(dictionary.size()) / n : 0.0);
    std::printf("revisit words the true place has: median %.3f; new words: revisit median %.3f, other median %.3f\n",
                median(revisitRepeat), median(revisitNew), median(otherNew));
    if (exact)
        std::printf("revisit descriptors: %.3f match an existing word, %.3f would on the exact neighbours, "
                    "%.3f of matches are the exact nearest word\n",
                    share(check.approxAccepted, check.queries), share(check.exactAccepted, check.queries),
                    share(check.sameWord, check.approxAccepted));
    if (exact)
        std::printf("revisit descriptors: %.3f match a word of the true place; %.3f become new words though their "
                    "nearest word is the true place's (%.3f its two nearest)\n",
                    share(check.acceptedTrue, check.queries), share(check.rejectedTrue, check.queries),
                    share(check.rejectedTwoTrue, check.queries));
    if (exact) {
        // Prints the typical nearest distance and the typical gap between the two words as a
        // multiple of it, once per group.
        auto print = [](const char* name, const ExactCheck::Rejected& r) {
            std::printf("  rejected, both nearest words %-14s %6zu: nearest at median %.3f, the two words apart by "
                        "median %.2f x that\n",
                        name, r.nearest.size(), median(r.nearest), median(r.apart));
        };
        print("the true place's", check.rejectedOfTrue);
        print("another's", check.rejectedOfOthers);
    }
    if (distances)
        nearestDistances.print();
    if (perScene) {
        // A scene that was never revisited has no entry in sceneRepeat; the lookup creates an
        // empty one and its count prints as 0.
        for (const auto& [scene, counts] : sceneKeypoints)
            std::printf("  %-28s %3zu images, keypoints median %4.0f, revisit words the true place has %.3f (%zu)\n",
                        scene.c_str(), counts.size(), median(counts), median(sceneRepeat[scene]),
                        sceneRepeat[scene].size());
    }
    std::printf("time per image (ms): features median %.2f, quantize median %.2f\n", median(featureMs),
                median(quantizeMs));
    // Makes a finished route visible at once when the output goes to a pipe or a file, where it
    // would otherwise stay buffered.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    PhotoRoute::Options options;
    ParametersMap parameters = Parameters::getDefaultParameters();
    std::vector<Route> routes;
    bool exact = false, perScene = false, distances = false;
    // The names accepted on the command line, and also the routes run when none is given.
    const Route known[] = {{"mild", PhotoRoute::kMild}, {"strong", PhotoRoute::kStrong}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A route is copied into the list each time it is named, so they run in the order given
        // and a repeated name runs again.
        const Route* named = nullptr;
        for (const Route& r : known)
            if (arg == r.name)
                named = &r;
        if (named) {
            routes.push_back(*named);
        } else if (arg == "--scenes") {
            perScene = true;
        } else if (arg == "--distances") {
            distances = true;
        } else if (arg == "--exact") {
            exact = true;
        } else if (arg == "--images" && i + 1 < argc) {
            // The value is taken only when another argument follows; a trailing --images or --seed
            // falls through to the usage text.
            options.images = std::atoi(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            options.seed = static_cast<unsigned int>(std::atoi(argv[++i]));
        } else if (const size_t eq = arg.find('='); eq != std::string::npos && parameters.count(arg.substr(0, eq))) {
            // Split at the first equals sign, so the value may contain more of them. The name has
            // to be a known parameter; a misspelt one ends in the usage text instead of being
            // ignored.
            parameters[arg.substr(0, eq)] = arg.substr(eq + 1);
        } else {
            std::fprintf(stderr, "usage: %s [mild|strong ...] [--images N] [--seed S] [--exact] [--scenes] [--distances] [Group/Name=value ...]\n",
                         argv[0]);
            return 2;
        }
    }
    if (routes.empty())
        routes.assign(std::begin(known), std::end(known));
    // Checked before the photos are listed; a non-empty message ends the run with the same code 2
    // as a wrong argument.
    const std::string missing = PhotoRoute::missingPhotosMessage();
    if (!missing.empty()) {
        std::fprintf(stderr, "No route: %s\n", missing.c_str());
        return 2;
    }
    ULogger::setType(1);
    ULogger::level_ = ULogger::kError;
    const std::vector<std::string> photos = PhotoRoute::installedPhotos();
    for (const Route& route : routes)
        runRoute(route, photos, options, parameters, exact, perScene, distances);
    return 0;
}
