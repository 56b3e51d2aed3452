// Keypoint extraction times on a generated 640x480 colour scene with the
// default parameters: SURF and Star detection, SURF descriptors and the
// other descriptor strategies; all threads, then one thread. Then the
// keypoints SURF and Star find on the route photographs at 640x480 and
// 320x240 for a few thresholds, and how well SURF's keypoints and
// descriptors survive the turns, scales and shifts of a revisit there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <korvo/UTimer.h>
#include <zelmar/core/Features2d.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/PhotoRoute.h>

#include "features/FeatureImages.h"
#include "features/SurfDescriptor.h"

namespace {

// The shapes come from a generator with a fixed seed, so they are the same at each run and timings
// stay comparable.
cv::Mat makeScene(int width, int height)
{
    cv::RNG rng(11);
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(120, 120, 120));
    // The number of shapes follows the area: 640 x 480 / 700 gives 438. Later shapes cover earlier
    // ones, and those reaching over the border are clipped by OpenCV.
    for (int i = 0; i < width * height / 700; ++i) {
        const cv::Point centre(rng.uniform(0, width), rng.uniform(0, height));
        const cv::Scalar colour(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        if (rng.uniform(0, 2))
            cv::circle(image, centre, rng.uniform(3, 30), colour, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(image, centre, centre + cv::Point(rng.uniform(4, 50), rng.uniform(4, 50)), colour,
                          cv::FILLED);
    }
    // Fine texture, as a camera's image has.
    cv::Mat noise(image.size(), CV_8UC3);
    // The matrix is unsigned, so negative draws are stored as 0 and the noise can only brighten a
    // pixel; the sum below saturates at 255.
    cv::randn(noise, cv::Scalar::all(0), cv::Scalar::all(8));
    image += noise;
    // The zero size lets OpenCV derive the kernel from the sigma of 1.0. Blurring last softens the
    // shapes' edges along with the noise.
    cv::GaussianBlur(image, image, cv::Size(0, 0), 1.0);
    return image;
}

// Median of the runs, in milliseconds.
double medianMs(const std::function<void()>& work, int runs = 15)
{
    work(); // warm-up
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        UTimer timer;
        work();
        times.push_back(timer.ticks() * 1000.0);
    }
    // Partial ordering is enough to place the middle value: with 15 runs, index 7 has seven times
    // on either side. runs must be at least 1.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

// threads is just a label for the output; the caller sets the real thread count beforehand.
void measure(const cv::Mat& image, const char* threads)
{
    const zelmar::ParametersMap defaults = zelmar::Parameters::getDefaultParameters();
    const cv::Ptr<cv::Feature2D> surf = zelmar::createKeypointDetector(defaults);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    // Each run refills the same vectors, so the count printed afterwards is that of the last run.
    const double surfMs = medianMs([&] { surf->detectAndCompute(image, cv::noArray(), keypoints, descriptors); });
    std::printf("[%s] SURF detection + 64-value descriptors: %zu keypoints in %.1f ms\n", threads, keypoints.size(),
                surfMs);
    // The same detector without descriptors: the difference from the time above is roughly what
    // the descriptors cost.
    const double detectMs = medianMs([&] { surf->detect(image, keypoints); });
    std::printf("[%s] SURF detection with orientation: %.1f ms\n", threads, detectMs);

    zelmar::ParametersMap starParameters = defaults;
    starParameters[zelmar::Parameters::kKpDetectorStrategy()] = "1";
    const cv::Ptr<cv::Feature2D> star = zelmar::createKeypointDetector(starParameters);
    std::vector<cv::KeyPoint> starKeypoints;
    const double starMs = medianMs([&] { star->detect(image, starKeypoints); });
    std::printf("[%s] Star detection: %zu keypoints in %.1f ms\n", threads, starKeypoints.size(), starMs);

    // All the strategies below describe this one set of keypoints, so their times can be compared.
    surf->detect(image, keypoints);
    // Indexed by the strategy's value, so the names must keep the order of the enumeration, from
    // kDescriptorSurf to kDescriptorHueSurf; a strategy added there needs a name here.
    const char* names[] = {"SURF", "Color+SURF", "Laplacian+SURF", "SIFT", "Hue+SURF"};
    for (int strategy = zelmar::kDescriptorSurf; strategy <= zelmar::kDescriptorHueSurf; ++strategy) {
        const cv::Ptr<zelmar::StrategyDescriptor> describe =
            zelmar::StrategyDescriptor::create(static_cast<zelmar::DescriptorStrategy>(strategy));
        // compute takes the keypoints by reference and may drop or change some, so each run works
        // on a fresh copy, whose small cost is included in the time.
        const double ms = medianMs([&] {
            std::vector<cv::KeyPoint> copy = keypoints;
            describe->compute(image, copy, descriptors);
        });
        std::printf("[%s] %s descriptors of %zu SURF keypoints: %.1f ms\n", threads, names[strategy], keypoints.size(),
                    ms);
    }
}

// The route's photographs in grey, resized to size.
std::vector<cv::Mat> greyPhotographs(const cv::Size& size)
{
    std::vector<cv::Mat> photos;
    for (const std::string& path : zelmar::PhotoRoute::installedPhotos()) {
        // imread returns an empty image for a file it cannot read; such a file is skipped, so the
        // result may be shorter than the list of paths, or empty.
        const cv::Mat photo = cv::imread(path, cv::IMREAD_GRAYSCALE);
        if (photo.empty())
            continue;
        cv::Mat resized;
        // Stretches to exactly the size asked for, whatever the photograph's proportions.
        // INTER_AREA averages the pixels it merges, which avoids aliasing that would show up as
        // false detail when shrinking.
        cv::resize(photo, resized, size, 0, 0, cv::INTER_AREA);
        photos.push_back(resized);
    }
    return photos;
}

// Median keypoint count over the photographs for each threshold.
void countOnPhotographs(const cv::Size& size)
{
    const std::vector<cv::Mat> photos = greyPhotographs(size);
    // Having no photographs is reported but is not an error; returning here also keeps medianCount
    // from indexing an empty list.
    if (photos.empty()) {
        std::printf("no photographs: %s\n", zelmar::PhotoRoute::missingPhotosMessage().c_str());
        return;
    }
    auto medianCount = [&](const cv::Ptr<cv::Feature2D>& detector) {
        std::vector<size_t> counts;
        for (const cv::Mat& photo : photos) {
            std::vector<cv::KeyPoint> keypoints;
            detector->detect(photo, keypoints);
            counts.push_back(keypoints.size());
        }
        // For an even number of photographs this takes the upper of the two middle counts: of 10,
        // the sixth smallest.
        std::nth_element(counts.begin(), counts.begin() + counts.size() / 2, counts.end());
        return counts[counts.size() / 2];
    };
    std::printf("%zu photographs at %dx%d, median keypoints:", photos.size(), size.width, size.height);
    for (double threshold : {100.0, 150.0, 300.0, 500.0, 1000.0})
        std::printf(" SURF %g: %zu;", threshold, medianCount(zelmar::SurfFeature::create(threshold)));
    for (int threshold : {15, 30, 60})
        std::printf(" Star %d: %zu;", threshold, medianCount(zelmar::StarDetector::create(45, threshold)));
    std::printf("\n");
}

// Keypoints of a photograph and of the same photograph turned, scaled and
// shifted: how many come back at the mapped position and scale, how far
// their orientation is from the expected one, and how far apart the two
// descriptors lie (L2 of unit vectors), as they are and, for SURF, when the
// warped one is described at the expected orientation.
struct Warp {
    // Angle in degrees and scale factor about the image centre, then a shift in pixels added to
    // both x and y.
    double degrees, scale, shift;
};

// Results for one detector and one warp, summed over the photographs. keypoints counts those whose
// mapped place lies well inside the frame; each one found again adds an entry to angleError and
// distance, and for SURF to distanceTrueAngle too.
struct Repeatability {
    size_t keypoints = 0, found = 0;
    std::vector<double> angleError, distance, distanceTrueAngle;
};

// Detects in both images, maps each keypoint of the photograph through the warp, and looks for the
// nearest keypoint of similar size in the warped image. Results are added to r, which the caller
// keeps from one photograph to the next.
void compareWarped(const cv::Ptr<cv::Feature2D>& detector, bool ours, const cv::Mat& photo, const Warp& w,
                   Repeatability& r)
{
    const cv::Point2f centre(photo.cols / 2.0f, photo.rows / 2.0f);
    cv::Mat warp = cv::getRotationMatrix2D(centre, w.degrees, w.scale);
    // getRotationMatrix2D gives a 2x3 matrix of doubles whose last column is the translation, so
    // the shift is applied after the turn and scaling.
    warp.at<double>(0, 2) += w.shift;
    warp.at<double>(1, 2) += w.shift;
    cv::Mat warped;
    // Without WARP_INVERSE_MAP the matrix is read as going from source to result, so the same one
    // maps the keypoints below. Reflecting at the border avoids black corners, whose edges would
    // attract keypoints of their own.
    cv::warpAffine(photo, warped, warp, photo.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    std::vector<cv::KeyPoint> a, b;
    cv::Mat da, db;
    detector->detectAndCompute(photo, cv::noArray(), a, da);
    detector->detectAndCompute(warped, cv::noArray(), b, db);
    cv::Mat warpedIntegral;
    // Needed to describe the warped image's keypoints again at a chosen angle, further down.
    cv::integral(warped, warpedIntegral, CV_64F);
    const zelmar::features::BoxSums warpedSums(warpedIntegral);
    const cv::Matx23d m = warp;
    for (size_t i = 0; i < a.size(); ++i) {
        const cv::Point2f p(static_cast<float>(m(0, 0) * a[i].pt.x + m(0, 1) * a[i].pt.y + m(0, 2)),
                            static_cast<float>(m(1, 0) * a[i].pt.x + m(1, 1) * a[i].pt.y + m(1, 2)));
        // Leaves out keypoints whose surroundings may fall outside the warped image, since their
        // loss says nothing about the detector. A size of 20 at scale 0.8 gives a margin of 40
        // pixels.
        const float margin = 2.5f * a[i].size * static_cast<float>(w.scale);
        if (p.x < margin || p.y < margin || p.x > photo.cols - margin || p.y > photo.rows - margin)
            continue;
        ++r.keypoints;
        int best = -1;
        double bestDistance = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            const double d = cv::norm(b[j].pt - p);
            const double ratio = b[j].size / (a[i].size * w.scale);
            // The position tolerance grows with the keypoint: a size of 20 allows 0.15 * 20 + 1 =
            // 4 pixels. The size limits are reciprocal, so too large and too small are treated
            // alike. Among the candidates the nearest wins; nothing stops two keypoints from
            // sharing one match.
            if (d < 0.15 * b[j].size + 1.0 && ratio > 0.8 && ratio < 1.25 && (best < 0 || d < bestDistance)) {
                best = static_cast<int>(j);
                bestDistance = d;
            }
        }
        if (best < 0)
            continue;
        ++r.found;
        // A positive angle turns the image anticlockwise on screen (y points down).
        const double expected = std::fmod(a[i].angle - w.degrees + 360.0, 360.0);
        // Takes the difference round the circle, then folds it into 0 to 180. From 5 degrees
        // turned by 8, 357 is expected: finding 2 gives an error of 5, and finding 350 gives 353,
        // folded to 7.
        double error = std::fmod(b[best].angle - expected + 360.0, 360.0);
        if (error > 180.0)
            error = 360.0 - error;
        r.angleError.push_back(error);
        r.distance.push_back(cv::norm(da.row(static_cast<int>(i)), db.row(best)));
        if (ours) {
            // Keeps the match's position and size but replaces its angle, so the distance shows
            // how much of the descriptor's change remains once the orientation error is taken
            // away.
            cv::KeyPoint turned = b[best];
            turned.angle = static_cast<float>(expected);
            cv::Mat described(1, da.cols, CV_32F);
            zelmar::features::surfDescriptor(warpedSums, turned, false, described.ptr<float>());
            r.distanceTrueAngle.push_back(cv::norm(da.row(static_cast<int>(i)), described));
        }
    }
}

// Takes the values by copy because nth_element reorders them. The index is rounded down and held
// to the last element: q = 0.75 of 8 values picks index 6, the seventh smallest.
double quantile(std::vector<double> values, double q)
{
    // A warp under which nothing was found again prints zeros.
    if (values.empty())
        return 0.0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(q * values.size()));
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[at];
}

// SURF beside OpenCV's SIFT (which doubles the image first) as a peer.
void repeatabilityOnPhotographs(const cv::Size& size)
{
    const std::vector<cv::Mat> photos = greyPhotographs(size);
    // Silent, because countOnPhotographs runs earlier in main and has already said that there are
    // none.
    if (photos.empty())
        return;
    // Each entry is degrees, scale, shift. The half-pixel shift makes every pixel an interpolated
    // one, while the whole-pixel shift moves the content unchanged; 0.8 and 1.25 are reciprocal
    // scales.
    const Warp warps[] = {{0, 1, 0.5}, {0, 1, 1}, {3, 1, 0}, {8, 1, 0}, {0, 0.8, 0}, {0, 1.25, 0}, {5, 0.9, 0}};
    const struct {
        const char* name;
        cv::Ptr<cv::Feature2D> detector;
        bool ours;
    } detectors[] = {{"SURF", zelmar::createKeypointDetector(zelmar::Parameters::getDefaultParameters()), true},
                     {"SIFT", cv::SIFT::create(), false}};
    std::printf("repeatability on %zu photographs at %dx%d (turned and scaled about the centre, shifted):\n",
                photos.size(), size.width, size.height);
    for (const Warp& w : warps) {
        for (const auto& d : detectors) {
            // Starts empty for each pair of warp and detector, so the quantiles pool all the
            // photographs but never mix two warps.
            Repeatability r;
            for (const cv::Mat& photo : photos)
                compareWarped(d.detector, d.ours, photo, w, r);
            // The test on keypoints avoids dividing by zero when none lies far enough inside the
            // frame.
            std::printf("  %s %4.1f deg x%.2f +%.1f px: %.3f of %5zu keypoints found again", d.name, w.degrees, w.scale,
                        w.shift, r.keypoints ? static_cast<double>(r.found) / r.keypoints : 0.0, r.keypoints);
            // SIFT gives a keypoint several orientations and unnormalised descriptors: only its keypoints compare.
            if (d.ours)
                std::printf("; orientation error median %.1f p90 %.1f deg; descriptor distance median %.3f p75 %.3f "
                            "(at the expected orientation %.3f %.3f)",
                            quantile(r.angleError, 0.5), quantile(r.angleError, 0.9), quantile(r.distance, 0.5),
                            quantile(r.distance, 0.75), quantile(r.distanceTrueAngle, 0.5),
                            quantile(r.distanceTrueAngle, 0.75));
            std::printf("\n");
        }
    }
}

} // namespace

int main()
{
    const cv::Mat image = makeScene(640, 480);
    std::printf("640x480 scene, default parameters\n");
    measure(image, "all threads");
    countOnPhotographs(cv::Size(640, 480));
    countOnPhotographs(cv::Size(320, 240));
    repeatabilityOnPhotographs(cv::Size(320, 240));
    // This setting holds for the whole process, so the single-thread measurement comes last; set
    // earlier, it would slow the photograph runs too. The scene is the same one as before, which
    // leaves the thread count as the difference.
    cv::setNumThreads(1);
    measure(image, "one thread");
    return 0;
}
