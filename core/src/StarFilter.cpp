#include "StarFilter.h"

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

int parity(int value)
{
    return value & 1;
}

} // namespace

StarFilter::StarFilter(const cv::Mat& grey)
    : _grey(grey), _integral(integralOf(grey)), _sums(_integral), _cones(grey.rows, grey.cols, CV_64F)
{
    // A cone is the pixel plus the two cones above-left and above-right,
    // less their overlap, the cone two rows up. Outside the image a cone
    // holds what the cone at the border of the same diagonal holds.
    for (int b = 0; b < grey.rows; ++b) {
        const uchar* pixels = grey.ptr<uchar>(b);
        double* row = _cones.ptr<double>(b);
        for (int a = 0; a < grey.cols; ++a)
            row[a] = pixels[a] + cone(a - 1, b - 1) + cone(a + 1, b - 1) - cone(a, b - 2);
    }
}

double StarFilter::cone(int a, int b) const
{
    if (a < 0) {
        b += a;
        a = 0;
    } else if (a >= _cones.cols) {
        b -= a - (_cones.cols - 1);
        a = _cones.cols - 1;
    }
    if (b < 0)
        return 0;
    // Callers only ask for cones ending inside the image rows.
    CV_DbgAssert(b < _cones.rows);
    return _cones.at<double>(b, a);
}

double StarFilter::quadrant(int c, int p, int q) const
{
    if (parity(p) != c)
        --p;
    if (parity(q) != c)
        ++q;
    return cone((p + q) / 2, (p - q) / 2);
}

double StarFilter::diamond(int cx, int cy, int d) const
{
    // In the rotated coordinates p = x + y, q = x - y the diamond is a
    // rectangle; each parity class of pixels forms its own lattice there.
    const int p0 = cx + cy - d, p1 = cx + cy + d;
    const int q0 = cx - cy - d, q1 = cx - cy + d;
    double sum = 0;
    for (int c = 0; c < 2; ++c)
        sum += quadrant(c, p1, q0) - quadrant(c, p0 - 1, q0) - quadrant(c, p1, q1 + 1) + quadrant(c, p0 - 1, q1 + 1);
    return sum;
}

} // namespace features
} // namespace zelmar
