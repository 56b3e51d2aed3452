/*
 * Validates images and masks and trims keypoint lists for feature code. The two checks log an
 * error under the caller's name and return false instead of throwing, so callers must test the
 * result before using the output.
 */
#include "features/FeatureImages.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include <korvo/ULogger.h>

namespace zelmar {
namespace features {

bool toGrey(const cv::Mat& image, cv::Mat& grey, const char* caller)
{
    if (image.depth() != CV_8U || image.dims != 2) {
        UERROR("%s: images must be 8-bit (depth %d given)", caller, image.depth());
        return false;
    }
    switch (image.channels()) {
    case 1:
        // Shares the pixels with image instead of copying them, so writing into grey would change
        // the caller's image.
        grey = image;
        return true;
    case 3:
        cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        return true;
    case 4:
        cv::cvtColor(image, grey, cv::COLOR_BGRA2GRAY);
        return true;
    default:
        UERROR("%s: images must have 1, 3 or 4 channels (%d given)", caller, image.channels());
        return false;
    }
}

bool checkMask(const cv::Mat& mask, const cv::Size& size, const char* caller)
{
    if (mask.empty())
        return true;
    if (mask.type() != CV_8UC1 || mask.size() != size) {
        UERROR("%s: the mask must be an 8-bit single-channel image of %dx%d (%dx%d of type %d given)", caller,
               size.width, size.height, mask.cols, mask.rows, mask.type());
        return false;
    }
    return true;
}

void keepStrongest(std::vector<cv::KeyPoint>& keypoints, size_t count)
{
    // A list that is already short enough keeps its given order; it is not sorted.
    if (keypoints.size() <= count)
        return;
    std::stable_sort(keypoints.begin(), keypoints.end(), [](const cv::KeyPoint& a, const cv::KeyPoint& b) {
        return std::abs(a.response) > std::abs(b.response);
    });
    keypoints.resize(count);
}

} // namespace features
} // namespace zelmar
