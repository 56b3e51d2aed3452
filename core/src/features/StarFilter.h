#pragma once

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

#include "features/FeatureImages.h"

namespace zelmar {
namespace features {

// Constant-time sums over the star of radius r: the upright square of
// half-side r plus the 45 degree square (diamond) reaching r*sqrt(2) along
// the axes, their overlap counted twice.
class StarFilter {
public:
    // grey: 8-bit single channel.
    explicit StarFilter(const cv::Mat& grey);

    int width() const { return _grey.cols; }
    int height() const { return _grey.rows; }

    static int diamondRadius(int r) { return static_cast<int>(std::lround(r * std::sqrt(2.0))); }
    // Pixels of the star, overlap counted twice.
    static double area(int r)
    {
        const double d = diamondRadius(r);
        return (2.0 * r + 1) * (2.0 * r + 1) + 2 * d * d + 2 * d + 1;
    }

    // Square |x - cx| <= r, |y - cy| <= r, inside the image.
    double square(int cx, int cy, int r) const { return _sums.box(cx - r, cy - r, cx + r + 1, cy + r + 1); }
    // Diamond |x - cx| + |y - cy| <= d, inside the image.
    double diamond(int cx, int cy, int d) const
    {
        // In the rotated coordinates p = x + y, q = x - y the diamond is a
        // rectangle, and each parity class of pixels a lattice there: the
        // rectangle's four quadrant sums, one cone per class each.
        return cone(cx, cy + d) + cone(cx, cy + d - 1) - cone(cx - d - 1, cy - 1) - cone(cx - d, cy - 1) -
               cone(cx + d + 1, cy - 1) - cone(cx + d, cy - 1) + cone(cx, cy - d - 1) + cone(cx, cy - d - 2);
    }

private:
    // Sum of the pixels (u, v) with v <= b, |u - a| <= b - v and u + v of
    // the parity of a + b; -2 <= b, -2 <= a < width + 2.
    double cone(int a, int b) const { return _cones[(b + 2) * _stride + a + _pad]; }

    cv::Mat _grey;
    cv::Mat _integral;
    BoxSums _sums;
    static constexpr int _pad = 2;
    int _stride;
    std::vector<double> _cones; // two empty rows above, _pad columns each side
};

} // namespace features
} // namespace zelmar
