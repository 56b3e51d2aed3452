#pragma once

#include <opencv2/core/types.hpp>

#include "features/FeatureImages.h"

namespace zelmar {
namespace features {

// Dominant direction in degrees [0, 360) of the Haar responses around the
// keypoint (radius 6 scales, where the scale is half the keypoint's size).
float surfOrientation(const BoxSums& sums, const cv::KeyPoint& keypoint);
// The 64 (128 when extended) unit-length values of the oriented 4x4 grid of
// Haar responses, written to out.
void surfDescriptor(const BoxSums& sums, const cv::KeyPoint& keypoint, bool extended, float* out);

} // namespace features
} // namespace zelmar
