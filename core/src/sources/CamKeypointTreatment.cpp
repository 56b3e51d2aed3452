/*
 * Turns an image into keypoints and descriptors, with the detector and descriptor chosen by
 * parameters. The constructor hands its map to parseParameters(), which builds both feature
 * objects and keeps them in Impl; later calls rebuild them when one of their options changes.
 * process() limits detection to the region from computeRoi(), caps the number of keypoints and
 * describes those left. It works on whatever parseParameters() left in Impl and takes no lock, so
 * the two must not run at once on the same object.
 */
#include <algorithm>
#include <cmath>
#include <sstream>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>

#include "features/FeatureImages.h"
#include "zelmar/core/Camera.h"
#include "zelmar/core/Features2d.h"

namespace zelmar {

namespace {

enum DetectorStrategy { kDetectorSurf = 0, kDetectorStar = 1, kDetectorSift = 2 };

// Held as numbers beside the parameter map because cv::SIFT::create() takes them as arguments,
// whereas the other detectors read their options from the map.
struct SiftOptions {
    double contrastThreshold = Parameters::defaultSIFTThreshold();
    double edgeThreshold = Parameters::defaultSIFTEdgeThreshold();
};

// The one place that maps a detector strategy to a detector; `parameters`
// holds the detectors' options.
cv::Ptr<cv::Feature2D> createDetector(int strategy, const ParametersMap& parameters, const SiftOptions& sift)
{
    // 0 puts no limit on the features SIFT returns: the cap is applied later, in process(). 3 is
    // the number of layers per octave.
    if (strategy == kDetectorSift)
        return cv::SIFT::create(0, 3, sift.contrastThreshold, sift.edgeThreshold);
    // A copy, so that the fallback can overwrite the strategy without changing the options the
    // caller keeps.
    ParametersMap chosen = parameters;
    if (strategy != kDetectorSurf && strategy != kDetectorStar) {
        UWARN("Keypoint detector strategy %d is unknown: SURF is used instead", strategy);
        chosen[Parameters::kKpDetectorStrategy()] = uNumber2Str(static_cast<int>(kDetectorSurf));
    }
    return createKeypointDetector(chosen);
}

// Same fallback as createDetector(), but the known strategies are tested as a range, so the
// enumerators between the two ends must stay contiguous.
cv::Ptr<StrategyDescriptor> createDescriptor(int strategy, const ParametersMap& parameters)
{
    ParametersMap chosen = parameters;
    if (strategy < kDescriptorSurf || strategy > kDescriptorHueSurf) {
        UWARN("Keypoint descriptor strategy %d is unknown: SURF descriptors are used instead", strategy);
        chosen[Parameters::kKpDescriptorStrategy()] = uNumber2Str(static_cast<int>(kDescriptorSurf));
    }
    return createKeypointDescriptor(chosen);
}

// The options that make the detector or the descriptor.
bool isFeatureKey(const std::string& key)
{
    // rfind() with position 0 can match at the start of the key only, which makes it a prefix
    // test.
    return key.rfind("SURF/", 0) == 0 || key.rfind("Star/", 0) == 0 || key.rfind("SIFT/", 0) == 0 ||
           key == Parameters::kKpDetectorStrategy() || key == Parameters::kKpDescriptorStrategy();
}

} // namespace

// The ratios are the margins cut off at the left, right, top and bottom. With "0.25 0.25 0 0.5"
// and a 640x480 image, the margins are 160, 160, 0 and 240, so the result is the rectangle at
// (160, 0) of 320x240. Text that does not give four usable ratios yields the whole image, and ok,
// which may be null, tells the two cases apart.
cv::Rect computeRoi(const std::string& roiRatios, const cv::Size& imageSize, bool* ok)
{
    const cv::Rect whole(0, 0, imageSize.width, imageSize.height);
    std::istringstream in(roiRatios);
    // The classic locale reads "0.5" with a dot whatever the global locale is.
    in.imbue(std::locale::classic());
    std::vector<double> r;
    double v = 0.0;
    while (in >> v)
        r.push_back(v);
    // The loop stops at the first thing that is not a number; being at the end of the text then
    // proves that nothing unreadable was left over.
    const bool parsed = in.eof() && r.size() == 4;
    const bool inRange = parsed && std::all_of(r.begin(), r.end(), [](double x) { return x >= 0.0 && x < 1.0; }) &&
                         r[0] + r[1] < 1.0 && r[2] + r[3] < 1.0;
    if (ok)
        *ok = inRange;
    if (!inRange)
        return whole;
    // The casts drop the fraction, so a margin is rounded down: a quarter of 30 pixels cuts 7, not
    // 8.
    const int left = static_cast<int>(r[0] * imageSize.width);
    const int right = static_cast<int>(r[1] * imageSize.width);
    const int top = static_cast<int>(r[2] * imageSize.height);
    const int bottom = static_cast<int>(r[3] * imageSize.height);
    const cv::Rect roi(left, top, imageSize.width - left - right, imageSize.height - top - bottom);
    return roi.area() > 0 ? roi : whole;
}

struct CamKeypointTreatment::Impl {
    int wordsPerImage = Parameters::defaultKpWordsPerImage();
    std::string roiRatios = Parameters::defaultKpRoiRatios();
    int detectorStrategy = Parameters::defaultKpDetectorStrategy();
    int descriptorStrategy = Parameters::defaultKpDescriptorStrategy();
    SiftOptions sift;
    // The feature options gathered over the calls: a later call that passes a single option still
    // rebuilds with the earlier ones.
    ParametersMap featureParameters;
    cv::Ptr<cv::Feature2D> detector;
    cv::Ptr<StrategyDescriptor> descriptor;
    // The detector when it is SURF's.
    cv::Ptr<SurfFeature> surf;
};

CamKeypointTreatment::CamKeypointTreatment(const ParametersMap& parameters) : _impl(std::make_unique<Impl>())
{
    parseParameters(parameters);
}

CamKeypointTreatment::~CamKeypointTreatment() = default;

// Options absent from the map keep their present value, so a partial map is enough to change one
// setting.
void CamKeypointTreatment::parseParameters(const ParametersMap& parameters)
{
    Impl& d = *_impl;
    auto find = [&parameters](const std::string& key, std::string& value) {
        const auto it = parameters.find(key);
        if (it == parameters.end())
            return false;
        value = it->second;
        return true;
    };
    std::string value;
    if (find(Parameters::kKpWordsPerImage(), value)) {
        const int n = uStr2Int(value);
        // 0 is accepted: process() then skips keepStrongest().
        if (n < 0)
            UWARN("\"%s\" = %d is not valid: keeping %d", Parameters::kKpWordsPerImage().c_str(), n, d.wordsPerImage);
        else
            d.wordsPerImage = n;
    }
    if (find(Parameters::kKpRoiRatios(), value)) {
        bool ok = false;
        // The verdict depends on the ratios alone, so an arbitrary size serves to check them
        // before an image is known.
        computeRoi(value, cv::Size(100, 100), &ok);
        if (!ok)
            UWARN("\"%s\" = \"%s\" is not four ratios (left right top bottom) in [0, 1) leaving part of the image: "
                  "the whole image is used",
                  Parameters::kKpRoiRatios().c_str(), value.c_str());
        d.roiRatios = ok ? value : std::string();
    }
    // True on the first call, so both objects get built even from a map that holds no feature
    // option.
    bool featuresChanged = !d.detector;
    for (const auto& [key, text] : parameters) {
        if (!isFeatureKey(key))
            continue;
        auto it = d.featureParameters.find(key);
        // An option given again with the same text does not count as a change, which spares
        // rebuilding the detector.
        if (it == d.featureParameters.end() || it->second != text) {
            d.featureParameters[key] = text;
            featuresChanged = true;
        }
    }
    if (find(Parameters::kKpDetectorStrategy(), value))
        d.detectorStrategy = uStr2Int(value);
    if (find(Parameters::kKpDescriptorStrategy(), value))
        d.descriptorStrategy = uStr2Int(value);
    if (find(Parameters::kSIFTThreshold(), value))
        d.sift.contrastThreshold = uStr2Double(value);
    if (find(Parameters::kSIFTEdgeThreshold(), value))
        d.sift.edgeThreshold = uStr2Double(value);
    if (featuresChanged) {
        // Created after the strategies and SIFT thresholds above are read, so that one call can
        // change several of them together.
        d.detector = createDetector(d.detectorStrategy, d.featureParameters, d.sift);
        d.descriptor = createDescriptor(d.descriptorStrategy, d.featureParameters);
        d.surf = d.detectorStrategy == kDetectorSurf ? d.detector.dynamicCast<SurfFeature>() : nullptr;
    }
}

void CamKeypointTreatment::process(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors)
{
    // Emptied first: the early returns below then leave no results of an earlier image behind.
    keypoints.clear();
    descriptors.release();
    if (image.empty())
        return;
    cv::Mat grey;
    if (image.channels() == 3)
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = image;

    // Worked out for each image, as the margins in pixels depend on its size.
    const cv::Rect roi = computeRoi(_impl->roiRatios, grey.size());
    cv::Mat mask;
    // The mask stays empty when the region is the whole image, which OpenCV takes as no mask.
    if (roi.area() != grey.size().area()) {
        mask = cv::Mat::zeros(grey.size(), CV_8UC1);
        mask(roi).setTo(255);
    }
    // SURF keypoints with SURF descriptors: one integral image, and only the
    // keypoints kept oriented.
    if (_impl->surf && _impl->descriptorStrategy == kDescriptorSurf) {
        // The keypoint limit goes into the call, since this path returns before the general
        // selection below.
        _impl->surf->detectStrongestAndCompute(grey, mask, _impl->wordsPerImage, keypoints, descriptors);
        return;
    }
    _impl->detector->detect(grey, keypoints, mask);
    if (_impl->wordsPerImage > 0)
        features::keepStrongest(keypoints, static_cast<std::size_t>(_impl->wordsPerImage));
    // Without keypoints there is nothing to describe, and the descriptors stay empty.
    if (keypoints.empty())
        return;
    // SIFT describes its own keypoints from its own pyramid levels.
    if (_impl->detectorStrategy == kDetectorSift && _impl->descriptorStrategy == kDescriptorSift)
        _impl->detector->compute(grey, keypoints, descriptors);
    else
        _impl->descriptor->compute(image, keypoints, descriptors);
}

} // namespace zelmar
