#pragma once

#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "zelmar/core/Parameters.h"

namespace zelmar {

// Hessian blobs found with box filters on an integral image and described by
// Haar wavelet responses (64 values, 128 when extended), unit length.
// Keypoints: size 2.4/9 of the box filter's side (twice the blob's scale),
// angle in degrees (0 when upright), response the Hessian determinant,
// octave the octave index. Accepts 8-bit grey, BGR or BGRA images.
// Computing descriptors for given keypoints drops those whose centre lies
// outside the image or whose size is not positive, and (unless upright)
// replaces their angle by the orientation found in the image.
class SurfFeature : public cv::Feature2D {
public:
    explicit SurfFeature(double hessianThreshold = 150, int octaves = 4, int octaveLayers = 2, bool extended = false,
                         bool upright = false);
    static cv::Ptr<SurfFeature> create(double hessianThreshold = 150, int octaves = 4, int octaveLayers = 2,
                                       bool extended = false, bool upright = false);

    void detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint>& keypoints,
                          cv::OutputArray descriptors, bool useProvidedKeypoints = false) override;
    // Detects, keeps the `strongest` keypoints of largest |response| (all
    // when 0) and orients and describes those alone, on one integral image:
    // the same keypoints and descriptors as detecting, keeping them and
    // describing them apart.
    void detectStrongestAndCompute(cv::InputArray image, cv::InputArray mask, int strongest,
                                   std::vector<cv::KeyPoint>& keypoints, cv::OutputArray descriptors);
    int descriptorSize() const override { return _extended ? 128 : 64; }
    int descriptorType() const override { return CV_32F; }
    int defaultNorm() const override { return cv::NORM_L2; }
    cv::String getDefaultName() const override { return "zelmar.SurfFeature"; }
    bool empty() const override { return false; }

    double hessianThreshold() const { return _hessianThreshold; }
    int octaves() const { return _octaves; }
    int octaveLayers() const { return _octaveLayers; }
    bool isExtended() const { return _extended; }
    bool isUpright() const { return _upright; }

private:
    // Detects when strongest >= 0 (keeping that many, all when 0), else
    // describes the keypoints given.
    void run(cv::InputArray image, cv::InputArray mask, int strongest, std::vector<cv::KeyPoint>& keypoints,
             cv::OutputArray descriptors);

    double _hessianThreshold;
    int _octaves;
    int _octaveLayers;
    bool _extended;
    bool _upright;
};

// Centre-surround detector with star-shaped bi-level filters (an upright and
// a 45 degree square) whose outer radius grows up to maxSize. Each pixel
// keeps its strongest scale; extrema over a suppressNonmaxSize window whose
// |response| reaches responseThreshold are kept unless they lie on a line:
// the second-moment matrix of the response (lineThresholdProjected) or of
// its binarised form (lineThresholdBinarized) has trace^2/det over the
// threshold (4 for a round blob). The response is the difference between
// the inner and the surrounding mean grey levels (0..255).
// Keypoints: size the inner star's diameter, angle -1, octave the scale index.
class StarDetector : public cv::Feature2D {
public:
    explicit StarDetector(int maxSize = 45, int responseThreshold = 30, int lineThresholdProjected = 10,
                          int lineThresholdBinarized = 8, int suppressNonmaxSize = 5);
    static cv::Ptr<StarDetector> create(int maxSize = 45, int responseThreshold = 30, int lineThresholdProjected = 10,
                                        int lineThresholdBinarized = 8, int suppressNonmaxSize = 5);

    using cv::Feature2D::detect;
    void detect(cv::InputArray image, std::vector<cv::KeyPoint>& keypoints,
                cv::InputArray mask = cv::noArray()) override;
    cv::String getDefaultName() const override { return "zelmar.StarDetector"; }
    bool empty() const override { return false; }

    int maxSize() const { return _maxSize; }
    int responseThreshold() const { return _responseThreshold; }

private:
    int _maxSize;
    int _responseThreshold;
    int _lineThresholdProjected;
    int _lineThresholdBinarized;
    int _suppressNonmaxSize;
};

// The descriptors of "Kp/DescriptorStrategy". The colour values are taken
// from the mean colour of the square of the keypoint's size around it.
enum DescriptorStrategy {
    kDescriptorSurf = 0,
    // SURF then the mean blue, green and red, each in [0, 1] (3 values).
    kDescriptorColorSurf = 1,
    // SURF then the sign of the Laplacian at the keypoint's scale: +1 on a
    // dark blob, -1 on a bright one (1 value), so that blobs of opposite
    // contrast lie far apart.
    kDescriptorLaplacianSurf = 2,
    // The 128 SIFT values of OpenCV for the same keypoints.
    kDescriptorSift = 3,
    // SURF then the mean colour's hue as a vector scaled by its saturation,
    // S*cos(H) and S*sin(H) (2 values): grey has no hue and gives (0, 0).
    kDescriptorHueSurf = 4,
};

// Descriptors of one strategy for given keypoints (it detects nothing).
// Takes 8-bit grey, BGR or BGRA images.
class StrategyDescriptor : public cv::Feature2D {
public:
    explicit StrategyDescriptor(DescriptorStrategy strategy = kDescriptorSurf, bool extended = false,
                                bool upright = false);
    static cv::Ptr<StrategyDescriptor> create(DescriptorStrategy strategy = kDescriptorSurf, bool extended = false,
                                              bool upright = false);

    void detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint>& keypoints,
                          cv::OutputArray descriptors, bool useProvidedKeypoints = false) override;
    int descriptorSize() const override;
    int descriptorType() const override { return CV_32F; }
    int defaultNorm() const override { return cv::NORM_L2; }
    cv::String getDefaultName() const override { return "zelmar.StrategyDescriptor"; }
    bool empty() const override { return false; }

    DescriptorStrategy strategy() const { return _strategy; }

private:
    DescriptorStrategy _strategy;
    cv::Ptr<SurfFeature> _surf;
};

// The detector of "Kp/DetectorStrategy" 0 (SURF) or 1 (Star) with its
// parameters, missing ones at their defaults; null for any other strategy.
cv::Ptr<cv::Feature2D> createKeypointDetector(const ParametersMap& parameters);
// The descriptor of "Kp/DescriptorStrategy" with the SURF parameters; null
// (with an error logged) for an unknown strategy.
cv::Ptr<StrategyDescriptor> createKeypointDescriptor(const ParametersMap& parameters);

} // namespace zelmar
