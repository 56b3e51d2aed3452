#pragma once

#include <algorithm>

#include <opencv2/core.hpp>

namespace zelmar {
namespace features {

// The 8-bit grey version of an image of 1, 3 or 4 channels; false (with an
// error logged under the caller's name) for anything else.
bool toGrey(const cv::Mat& image, cv::Mat& grey, const char* caller);
// True when the mask is empty or an 8-bit single-channel image of the size.
bool checkMask(const cv::Mat& mask, const cv::Size& size, const char* caller);

// Box sums on an integral image of doubles ((h+1) x (w+1)).
class BoxSums {
public:
    explicit BoxSums(const cv::Mat& integral)
        : _data(integral.ptr<double>()), _step(static_cast<int>(integral.step1())), _width(integral.cols - 1),
          _height(integral.rows - 1)
    {
    }
    int width() const { return _width; }
    int height() const { return _height; }

    // Sum over x in [x0, x1), y in [y0, y1); the box must lie in the image.
    double box(int x0, int y0, int x1, int y1) const
    {
        const double* top = _data + y0 * _step;
        const double* bottom = _data + y1 * _step;
        return bottom[x1] - bottom[x0] - top[x1] + top[x0];
    }
    // Same, with the box cut to the image first.
    double clampedBox(int x0, int y0, int x1, int y1) const
    {
        x0 = std::clamp(x0, 0, _width);
        x1 = std::clamp(x1, 0, _width);
        y0 = std::clamp(y0, 0, _height);
        y1 = std::clamp(y1, 0, _height);
        return box(x0, y0, x1, y1);
    }

private:
    const double* _data;
    int _step;
    int _width;
    int _height;
};

// Second derivatives at (x, y) approximated by box filters of lobe `lobe`
// (odd, filter side 3 * lobe). Each box is normalised by its own area, so a
// response is a difference of mean grey levels (0..255) whatever the scale:
// the Hessian determinant then has the scale SURF thresholds (100 to 1000)
// are known by. The filter must fit inside the image.
struct Hessian {
    double dxx;
    double dyy;
    double dxy;
};
inline Hessian boxHessian(const BoxSums& sums, int x, int y, int lobe)
{
    const int side = 3 * lobe;
    const int half = side / 2;
    const int lobeHalf = lobe / 2;
    // The lobes of dxx and dyy are lobe x (2 lobe - 1), those of dxy lobe x lobe.
    const double lobeNorm = 1.0 / (static_cast<double>(lobe) * (2 * lobe - 1));
    const double quadrantNorm = 1.0 / (static_cast<double>(lobe) * lobe);
    Hessian h;
    // Three lobes weighted 1, -2, 1: the whole strip minus three times the middle.
    h.dxx = sums.box(x - half, y - lobe + 1, x + half + 1, y + lobe) -
            3.0 * sums.box(x - lobeHalf, y - lobe + 1, x + lobeHalf + 1, y + lobe);
    h.dyy = sums.box(x - lobe + 1, y - half, x + lobe, y + half + 1) -
            3.0 * sums.box(x - lobe + 1, y - lobeHalf, x + lobe, y + lobeHalf + 1);
    h.dxy = sums.box(x - lobe, y - lobe, x, y) + sums.box(x + 1, y + 1, x + lobe + 1, y + lobe + 1) -
            sums.box(x + 1, y - lobe, x + lobe + 1, y) - sums.box(x - lobe, y + 1, x, y + lobe + 1);
    h.dxx *= lobeNorm;
    h.dyy *= lobeNorm;
    h.dxy *= quadrantNorm;
    return h;
}

// Haar wavelet responses of side `size` (even) centred at (x, y), cut to the image.
inline void haar(const BoxSums& sums, int x, int y, int size, double& dx, double& dy)
{
    const int half = size / 2;
    const int x0 = x - half, y0 = y - half, x1 = x + half, y1 = y + half;
    dx = sums.clampedBox(x, y0, x1, y1) - sums.clampedBox(x0, y0, x, y1);
    dy = sums.clampedBox(x0, y, x1, y1) - sums.clampedBox(x0, y0, x1, y);
}

} // namespace features
} // namespace zelmar
