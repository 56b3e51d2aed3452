#include "features/StarFilter.h"

#include <opencv2/imgproc.hpp>

namespace zelmar {
namespace features {

namespace {

cv::Mat integralOf(const cv::Mat& grey)
{
    cv::Mat sums;
    cv::integral(grey, sums, CV_64F);
    return sums;
}

} // namespace

StarFilter::StarFilter(const cv::Mat& grey)
    : _grey(grey), _integral(integralOf(grey)), _sums(_integral), _stride(grey.cols + 2 * _pad),
      _cones(static_cast<std::size_t>(grey.rows + 2) * _stride, 0.0)
{
    const int width = grey.cols;
    // Outside the image a cone holds what the cone at the border of the same
    // diagonal holds (nothing when that one starts above the image).
    auto inside = [&](int a, int b) {
        if (a < 0) {
            b += a;
            a = 0;
        } else if (a >= width) {
            b -= a - (width - 1);
            a = width - 1;
        }
        return b < 0 ? 0.0 : cone(a, b);
    };
    for (int b = 0; b < grey.rows; ++b) {
        const uchar* pixels = grey.ptr<uchar>(b);
        double* row = &_cones[(b + 2) * _stride + _pad];
        // A cone is the pixel plus the two cones above-left and above-right,
        // less their overlap, the cone two rows up.
        for (int a = 0; a < width; ++a)
            row[a] = pixels[a] + inside(a - 1, b - 1) + inside(a + 1, b - 1) - inside(a, b - 2);
        for (int a = -_pad; a < 0; ++a)
            row[a] = inside(a, b);
        for (int a = width; a < width + _pad; ++a)
            row[a] = inside(a, b);
    }
}

} // namespace features
} // namespace zelmar
