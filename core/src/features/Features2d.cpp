/*
 * Builds keypoint detectors and descriptors from a map of string settings, and computes SURF or
 * SIFT descriptors for keypoints the caller supplies. The two factory functions at the end read
 * their settings through valueOf, which falls back to a default for a missing key. SIFT is left to
 * OpenCV, while the other strategies run SurfFeature first and may then append a few values per
 * keypoint. Those values come from an integral image, so their cost does not grow with the
 * keypoint's size. SurfFeature can drop keypoints, so they are computed after it, on the list it
 * leaves.
 */
#include "zelmar/core/Features2d.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>

#include "features/FeatureImages.h"

namespace zelmar {

namespace {

constexpr int kSiftMinSide = 8;

// Number of floats appended to a SURF row. It must match what the loop in detectAndCompute writes,
// because the output matrix is sized from it.
int extraValues(DescriptorStrategy strategy)
{
    switch (strategy) {
    case kDescriptorColorSurf:
        return 3;
    case kDescriptorLaplacianSurf:
        return 1;
    case kDescriptorHueSurf:
        return 2;
    default:
        return 0;
    }
}

// An image with neither one nor four channels is passed through without a copy, so the result may
// share its pixels with the input and must only be read.
cv::Mat toBgr(const cv::Mat& image)
{
    cv::Mat bgr;
    if (image.channels() == 1)
        cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
    else if (image.channels() == 4)
        cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
    else
        bgr = image;
    return bgr;
}

// Mean blue, green and red in [0, 1] of the square of the keypoint's size.
cv::Vec3d meanColour(const cv::Mat& integral, const cv::KeyPoint& keypoint)
{
    // A size of 20 gives half = 10 and a square of 21 pixels a side. The minimum of 1 keeps at
    // least 3x3 pixels for tiny keypoints.
    const int half = std::max(1, cvRound(keypoint.size / 2));
    const int x = cvRound(keypoint.pt.x), y = cvRound(keypoint.pt.y);
    // The integral has one row and column more than the image, so cols - 1 is the image's width.
    // x1 and y1 are exclusive ends, hence the + 1.
    const int x0 = std::max(0, x - half), x1 = std::min(integral.cols - 1, x + half + 1);
    const int y0 = std::max(0, y - half), y1 = std::min(integral.rows - 1, y + half + 1);
    const cv::Vec3d sum = integral.at<cv::Vec3d>(y1, x1) - integral.at<cv::Vec3d>(y0, x1) -
                          integral.at<cv::Vec3d>(y1, x0) + integral.at<cv::Vec3d>(y0, x0);
    const double area = static_cast<double>(x1 - x0) * (y1 - y0);
    return area > 0 ? sum / (255.0 * area) : cv::Vec3d();
}

// Hue as a vector scaled by the saturation.
cv::Vec2d hueVector(const cv::Vec3d& bgr)
{
    const double b = bgr[0], g = bgr[1], r = bgr[2];
    const double high = std::max({r, g, b}), low = std::min({r, g, b});
    const double range = high - low;
    // Black and pure greys have no hue. Returning the zero vector here also avoids dividing by
    // zero below.
    if (high <= 0 || range <= 0)
        return cv::Vec2d();
    double hue; // in sixths of a turn
    if (high == r)
        hue = (g - b) / range;
    else if (high == g)
        hue = 2 + (b - r) / range;
    else
        hue = 4 + (r - g) / range;
    // Pure blue gives hue = 4, so 240 degrees, and the vector (-0.5, -0.87). A negative hue, from
    // a red maximum with more blue than green, needs no wrapping since sine and cosine are
    // periodic.
    const double angle = hue * CV_PI / 3;
    const double saturation = range / high;
    return cv::Vec2d(saturation * std::cos(angle), saturation * std::sin(angle));
}

// +1 on a dark blob, -1 on a bright one, 0 where no filter fits.
float laplacianSign(const features::BoxSums& sums, const cv::KeyPoint& keypoint)
{
    const int x = cvRound(keypoint.pt.x), y = cvRound(keypoint.pt.y);
    // The keypoint's size is 2.4/9 of the box filter's side.
    int lobe = std::max(1, cvRound(keypoint.size * 9 / 2.4 / 3)) | 1;
    // Pixels between the centre and the nearest border. The filter reaches 3 * lobe / 2 from its
    // centre, so the lobe shrinks in steps of 2, staying odd, until it fits: with room 5, lobe 5
    // reaches 7 and is refused, lobe 3 reaches 4 and is taken.
    const int room = std::min({x, y, sums.width() - 1 - x, sums.height() - 1 - y});
    while (lobe > 1 && (3 * lobe) / 2 > room)
        lobe -= 2;
    // Even a lobe of 1 needs one pixel of room, so a keypoint on the border row or column ends
    // here.
    if ((3 * lobe) / 2 > room)
        return 0;
    const features::Hessian h = features::boxHessian(sums, x, y, lobe);
    const double trace = h.dxx + h.dyy;
    return trace > 0 ? 1.0f : (trace < 0 ? -1.0f : 0.0f);
}

// T is deduced from the fallback, so the type of the default value decides how the string is
// parsed. A default changed from int to float would change the parsing as well.
template <typename T>
T valueOf(const ParametersMap& parameters, const std::string& key, T fallback)
{
    const auto it = parameters.find(key);
    if (it == parameters.end())
        return fallback;
    if constexpr (std::is_same_v<T, bool>)
        return uStr2Bool(it->second);
    else if constexpr (std::is_same_v<T, int>)
        return uStr2Int(it->second);
    else
        return static_cast<T>(uStr2Double(it->second));
}

void noteGpuRequest(const ParametersMap& parameters)
{
    // One flag for the whole process, atomic so that of several threads only one logs. The setting
    // is tested before the exchange, so calls that do not ask for the GPU leave the warning
    // available.
    static std::atomic<bool> noted{false};
    if (valueOf(parameters, Parameters::kSURFGpuVersion(), Parameters::defaultSURFGpuVersion()) &&
        !noted.exchange(true))
        UWARN("%s", "No GPU is available: the CPU version of SURF is used.");
}

} // namespace

// The threshold 150, the 4 octaves and the 2 layers matter for detection alone. Here _surf just
// describes given keypoints, so extended and upright are the settings that count.
StrategyDescriptor::StrategyDescriptor(DescriptorStrategy strategy, bool extended, bool upright)
    : _strategy(strategy), _surf(SurfFeature::create(150, 4, 2, extended, upright))
{
}

cv::Ptr<StrategyDescriptor> StrategyDescriptor::create(DescriptorStrategy strategy, bool extended, bool upright)
{
    return cv::makePtr<StrategyDescriptor>(strategy, extended, upright);
}

int StrategyDescriptor::descriptorSize() const
{
    if (_strategy == kDescriptorSift)
        return 128;
    return _surf->descriptorSize() + extraValues(_strategy);
}

void StrategyDescriptor::detectAndCompute(cv::InputArray image, cv::InputArray mask,
                                          std::vector<cv::KeyPoint>& keypoints, cv::OutputArray descriptors,
                                          bool useProvidedKeypoints)
{
    (void)mask;
    cv::Mat grey;
    const cv::Mat input = image.getMat();
    // Without provided keypoints the list is emptied, which leads into the next branch: the caller
    // gets no keypoints and released descriptors.
    if (!useProvidedKeypoints) {
        UERROR("%s", "StrategyDescriptor detects no keypoints: give it the keypoints to describe");
        keypoints.clear();
    }
    if (keypoints.empty() || input.empty() || !features::toGrey(input, grey, "StrategyDescriptor")) {
        keypoints.clear();
        if (descriptors.needed())
            descriptors.release();
        return;
    }

    if (_strategy == kDescriptorSift) {
        // OpenCV's SIFT writes out of bounds on images of a few pixels.
        if (std::min(grey.cols, grey.rows) < kSiftMinSide) {
            UWARN("StrategyDescriptor: a %dx%d image is too small for SIFT descriptors (%dx%d at least)", grey.cols,
                  grey.rows, kSiftMinSide, kSiftMinSide);
            keypoints.clear();
            if (descriptors.needed())
                descriptors.release();
            return;
        }
        // SIFT reads the octave field as its own pyramid level.
        std::vector<cv::KeyPoint> copy = keypoints;
        for (auto& k : copy)
            k.octave = 0;
        cv::Mat sift;
        cv::SIFT::create()->compute(grey, copy, sift);
        // When SIFT drops keypoints, its shorter list replaces the caller's so that row k still
        // describes keypoint k. Otherwise the caller's list is left alone and keeps its octave
        // values.
        if (copy.size() != keypoints.size())
            keypoints = copy;
        sift.copyTo(descriptors);
        return;
    }

    cv::Mat surf;
    // This erases keypoints it cannot describe and sets angles, so the list must not be read for
    // the extra values before this call.
    _surf->compute(grey, keypoints, surf);
    const int extra = extraValues(_strategy);
    if (!extra || keypoints.empty()) {
        surf.copyTo(descriptors);
        return;
    }
    // Each row holds the SURF values first, then the extras. The extras are added after SURF's
    // normalisation, so the whole row is not of unit length.
    cv::Mat out(surf.rows, surf.cols + extra, CV_32F);
    surf.copyTo(out.colRange(0, surf.cols));
    cv::Mat integral;
    // The Laplacian reads a single-channel integral through BoxSums, while meanColour reads three
    // doubles per element and therefore needs the BGR one.
    if (_strategy == kDescriptorLaplacianSurf)
        cv::integral(grey, integral, CV_64F);
    else
        cv::integral(toBgr(input), integral, CV_64F);
    for (int k = 0; k < out.rows; ++k) {
        float* values = out.ptr<float>(k) + surf.cols;
        if (_strategy == kDescriptorLaplacianSurf) {
            values[0] = laplacianSign(features::BoxSums(integral), keypoints[k]);
            continue;
        }
        const cv::Vec3d colour = meanColour(integral, keypoints[k]);
        if (_strategy == kDescriptorColorSurf) {
            // The channels keep OpenCV's order: blue, green, red.
            for (int c = 0; c < 3; ++c)
                values[c] = static_cast<float>(colour[c]);
        } else {
            const cv::Vec2d hue = hueVector(colour);
            values[0] = static_cast<float>(hue[0]);
            values[1] = static_cast<float>(hue[1]);
        }
    }
    out.copyTo(descriptors);
}

cv::Ptr<cv::Feature2D> createKeypointDetector(const ParametersMap& parameters)
{
    const int strategy =
        valueOf(parameters, Parameters::kKpDetectorStrategy(), Parameters::defaultKpDetectorStrategy());
    if (strategy == 0) {
        noteGpuRequest(parameters);
        return SurfFeature::create(
            valueOf(parameters, Parameters::kSURFHessianThreshold(), Parameters::defaultSURFHessianThreshold()),
            valueOf(parameters, Parameters::kSURFOctaves(), Parameters::defaultSURFOctaves()),
            valueOf(parameters, Parameters::kSURFOctaveLayers(), Parameters::defaultSURFOctaveLayers()),
            valueOf(parameters, Parameters::kSURFExtended(), Parameters::defaultSURFExtended()),
            valueOf(parameters, Parameters::kSURFUpright(), Parameters::defaultSURFUpright()));
    }
    if (strategy == 1) {
        return StarDetector::create(
            valueOf(parameters, Parameters::kStarMaxSize(), Parameters::defaultStarMaxSize()),
            valueOf(parameters, Parameters::kStarResponseThreshold(), Parameters::defaultStarResponseThreshold()),
            valueOf(parameters, Parameters::kStarLineThresholdProjected(),
                    Parameters::defaultStarLineThresholdProjected()),
            valueOf(parameters, Parameters::kStarLineThresholdBinarized(),
                    Parameters::defaultStarLineThresholdBinarized()),
            valueOf(parameters, Parameters::kStarSuppressNonmaxSize(), Parameters::defaultStarSuppressNonmaxSize()));
    }
    // An unknown strategy yields null without a log message, so the caller has to test the result.
    return nullptr;
}

cv::Ptr<StrategyDescriptor> createKeypointDescriptor(const ParametersMap& parameters)
{
    const int strategy =
        valueOf(parameters, Parameters::kKpDescriptorStrategy(), Parameters::defaultKpDescriptorStrategy());
    // Checked before the cast to the enum below. The test relies on these two enumerators being
    // the lowest and the highest.
    if (strategy < kDescriptorSurf || strategy > kDescriptorHueSurf) {
        UERROR("Unknown descriptor strategy %d (0 to 4 expected)", strategy);
        return nullptr;
    }
    if (strategy != kDescriptorSift)
        noteGpuRequest(parameters);
    return StrategyDescriptor::create(
        static_cast<DescriptorStrategy>(strategy),
        valueOf(parameters, Parameters::kSURFExtended(), Parameters::defaultSURFExtended()),
        valueOf(parameters, Parameters::kSURFUpright(), Parameters::defaultSURFUpright()));
}

} // namespace zelmar
