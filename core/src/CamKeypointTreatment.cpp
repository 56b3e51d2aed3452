/*
 * Finds keypoints in an image and computes their SIFT descriptors. parseParameters() turns text
 * settings into limits, a region of interest and a ready detector, and the constructor runs it
 * once so that process() has a detector to use. process() converts the image to grey, masks it to
 * the region, detects, keeps the strongest keypoints and describes those. Both work on the state
 * in Impl, so later parameters affect the images processed after them.
 */
#include <algorithm>
#include <sstream>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>

#include "zelmar/core/Camera.h"

namespace zelmar {

namespace {

// The values are the numbers used in the parameter text, so they must not be renumbered.
enum DetectorStrategy { kDetectorSurf = 0, kDetectorStar = 1, kDetectorSift = 2 };
enum DescriptorStrategy { kDescriptorSift = 3 };

struct SiftOptions {
    double contrastThreshold = Parameters::defaultSIFTThreshold();
    double edgeThreshold = Parameters::defaultSIFTEdgeThreshold();
};

// The one place that maps a detector strategy to a detector. SIFT stands in
// for the strategies this build cannot offer.
cv::Ptr<cv::Feature2D> createDetector(int strategy, const SiftOptions& sift)
{
    (void)strategy;
    // The leading 0 puts no limit on the number of features: process() makes its own cut
    // afterwards. The 3 is the number of layers per octave.
    return cv::SIFT::create(0, 3, sift.contrastThreshold, sift.edgeThreshold);
}

// The answer decides whether a warning is logged; the detector created is the same either way.
bool isDetectorAvailable(int strategy)
{
    return strategy == kDetectorSift;
}

bool isDescriptorAvailable(int strategy)
{
    return strategy == kDescriptorSift;
}

} // namespace

// The ratios are the margins cut off at the left, right, top and bottom. For "0.25 0.25 0 0.5" on
// a 320x240 image the margins are 80, 80, 0 and 120 pixels, giving a 160x120 region at (80, 0).
cv::Rect computeRoi(const std::string& roiRatios, const cv::Size& imageSize, bool* ok)
{
    const cv::Rect whole(0, 0, imageSize.width, imageSize.height);
    std::istringstream in(roiRatios);
    // The classic locale reads "0.5" with a decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    std::vector<double> r;
    double v = 0.0;
    while (in >> v)
        r.push_back(v);
    // eof() shows that reading reached the end of the text, so a stray semicolon after the fourth
    // number makes the text invalid.
    const bool parsed = in.eof() && r.size() == 4;
    // Opposite margins must add up to less than 1: 0.5 and 0.5 are each in range but would leave
    // no width.
    const bool inRange = parsed && std::all_of(r.begin(), r.end(), [](double x) { return x >= 0.0 && x < 1.0; }) &&
                         r[0] + r[1] < 1.0 && r[2] + r[3] < 1.0;
    if (ok)
        *ok = inRange;
    if (!inRange)
        return whole;
    const int left = static_cast<int>(r[0] * imageSize.width);
    const int right = static_cast<int>(r[1] * imageSize.width);
    const int top = static_cast<int>(r[2] * imageSize.height);
    const int bottom = static_cast<int>(r[3] * imageSize.height);
    const cv::Rect roi(left, top, imageSize.width - left - right, imageSize.height - top - bottom);
    // Rounding or an empty image can still leave no area. The whole image is then returned while
    // ok stays true, since it judges the ratios alone.
    return roi.area() > 0 ? roi : whole;
}

struct CamKeypointTreatment::Impl {
    int wordsPerImage = Parameters::defaultKpWordsPerImage();
    std::string roiRatios = Parameters::defaultKpRoiRatios();
    int detectorStrategy = Parameters::defaultKpDetectorStrategy();
    int descriptorStrategy = Parameters::defaultKpDescriptorStrategy();
    SiftOptions sift;
    // Null until the first parseParameters(), which uses that to recognise the first call.
    cv::Ptr<cv::Feature2D> detector;
};

CamKeypointTreatment::CamKeypointTreatment(const ParametersMap& parameters) : _impl(std::make_unique<Impl>())
{
    parseParameters(parameters);
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
CamKeypointTreatment::~CamKeypointTreatment() = default;

// Settings missing from the map keep their current value, so a map with a single changed key is
// enough.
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
        if (n < 0)
            UWARN("\"%s\" = %d is not valid: keeping %d", Parameters::kKpWordsPerImage().c_str(), n, d.wordsPerImage);
        else
            d.wordsPerImage = n;
    }
    if (find(Parameters::kKpRoiRatios(), value)) {
        bool ok = false;
        // The size is arbitrary: only ok is wanted, and it does not depend on the size.
        computeRoi(value, cv::Size(100, 100), &ok);
        if (!ok)
            UWARN("\"%s\" = \"%s\" is not four ratios (left right top bottom) in [0, 1) leaving part of the image: "
                  "the whole image is used",
                  Parameters::kKpRoiRatios().c_str(), value.c_str());
        // Refused ratios do not bring back the previous ones, unlike a refused word limit.
        d.roiRatios = ok ? value : std::string();
    }
    // The first parse warns about the default strategies too.
    const bool first = !d.detector;
    const int oldDetector = d.detectorStrategy;
    const int oldDescriptor = d.descriptorStrategy;
    const SiftOptions oldSift = d.sift;
    if (find(Parameters::kKpDetectorStrategy(), value))
        d.detectorStrategy = uStr2Int(value);
    if (find(Parameters::kKpDescriptorStrategy(), value))
        d.descriptorStrategy = uStr2Int(value);
    if (find(Parameters::kSIFTThreshold(), value))
        d.sift.contrastThreshold = uStr2Double(value);
    if (find(Parameters::kSIFTEdgeThreshold(), value))
        d.sift.edgeThreshold = uStr2Double(value);
    // The detector is rebuilt only when something it is made from has changed. The descriptor
    // strategy is not among these.
    if (first || d.detectorStrategy != oldDetector || d.sift.contrastThreshold != oldSift.contrastThreshold ||
        d.sift.edgeThreshold != oldSift.edgeThreshold)
        d.detector = createDetector(d.detectorStrategy, d.sift);
    if ((first || d.detectorStrategy != oldDetector) && !isDetectorAvailable(d.detectorStrategy))
        UWARN("Keypoint detector strategy %d is not available in this build: SIFT is used instead", d.detectorStrategy);
    if ((first || d.descriptorStrategy != oldDescriptor) && !isDescriptorAvailable(d.descriptorStrategy))
        UWARN("Keypoint descriptor strategy %d is not available in this build: SIFT descriptors are used instead",
              d.descriptorStrategy);
}

void CamKeypointTreatment::process(const cv::Mat& image, std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors)
{
    // Cleared before the first return, so an empty image never leaves the results of an earlier
    // one.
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

    const cv::Rect roi = computeRoi(_impl->roiRatios, grey.size());
    cv::Mat mask;
    // Without a mask the detector searches everywhere, so one is built only when the region leaves
    // something out.
    if (roi.area() != grey.size().area()) {
        mask = cv::Mat::zeros(grey.size(), CV_8UC1);
        mask(roi).setTo(255);
    }
    _impl->detector->detect(grey, keypoints, mask);

    // A limit of 0 keeps all keypoints. Otherwise the strongest responses stay, and the stable
    // sort keeps equal ones in detection order.
    if (_impl->wordsPerImage > 0 && keypoints.size() > static_cast<std::size_t>(_impl->wordsPerImage)) {
        std::stable_sort(keypoints.begin(), keypoints.end(),
                         [](const cv::KeyPoint& a, const cv::KeyPoint& b) { return a.response > b.response; });
        keypoints.resize(static_cast<std::size_t>(_impl->wordsPerImage));
    }
    // Done after the cut, so no descriptor is computed for a dropped keypoint. It gets the
    // unmasked image, so patches at the region's border can use pixels beyond it.
    if (!keypoints.empty())
        _impl->detector->compute(grey, keypoints, descriptors);
}

} // namespace zelmar
