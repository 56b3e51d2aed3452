#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>

namespace zelmar {
namespace features {

// The 8-bit grey version of an image of 1, 3 or 4 channels; false (with an
// error logged under the caller's name) for anything else.
bool toGrey(const cv::Mat& image, cv::Mat& grey, const char* caller);
// True when the mask is empty or an 8-bit single-channel image of the size.
bool checkMask(const cv::Mat& mask, const cv::Size& size, const char* caller);
// Keeps the count keypoints of largest |response|, in that order, those of
// equal response in the order given (Star's response is signed: dark and
// bright blobs are as strong); all of them when there are no more.
void keepStrongest(std::vector<cv::KeyPoint>& keypoints, size_t count);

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
    // The integral at node (x, y), 0 <= x <= width(), 0 <= y <= height().
    double node(int x, int y) const { return _data[y * _step + x]; }
    // The integral at a point between its nodes, bilinear, cut to the image.
    double interpolated(double x, double y) const
    {
        x = std::clamp(x, 0.0, static_cast<double>(_width));
        y = std::clamp(y, 0.0, static_cast<double>(_height));
        const int x0 = std::min(static_cast<int>(x), _width - 1), y0 = std::min(static_cast<int>(y), _height - 1);
        const double ax = x - x0, ay = y - y0;
        const double* top = _data + y0 * _step + x0;
        const double* bottom = top + _step;
        return (1 - ay) * ((1 - ax) * top[0] + ax * top[1]) + ay * ((1 - ax) * bottom[0] + ax * bottom[1]);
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

// Haar wavelet responses of side `size` (even) centred at (x, y), cut to the
// image. Between pixels they are interpolated from the four pixels around:
// the same as taking them on the bilinear integral. Samples rounded to the
// nearest pixel would make a descriptor jump as its keypoint crosses a
// pixel's middle.
inline void haar(const BoxSums& sums, double x, double y, int size, double& dx, double& dy)
{
    const int half = size / 2;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    double c[3][3]; // the integral at the corners, c[row][column]
    if (ix - half >= 0 && iy - half >= 0 && ix + half < sums.width() && iy + half < sums.height()) {
        // Inside the image all corners lie as far between nodes: one set of weights.
        const double ax = x - ix, ay = y - iy;
        const double w00 = (1 - ax) * (1 - ay), w01 = ax * (1 - ay), w10 = (1 - ax) * ay, w11 = ax * ay;
        for (int r = 0; r < 3; ++r) {
            const int cy = iy + (r - 1) * half;
            for (int k = 0; k < 3; ++k) {
                const int cx = ix + (k - 1) * half;
                c[r][k] = w00 * sums.node(cx, cy) + w01 * sums.node(cx + 1, cy) + w10 * sums.node(cx, cy + 1) +
                          w11 * sums.node(cx + 1, cy + 1);
            }
        }
    } else {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                c[r][k] = sums.interpolated(x + (k - 1) * half, y + (r - 1) * half);
    }
    // Boxes [a, b) x [top, bottom) from their corners.
    auto box = [&c](int a, int b, int top, int bottom) { return c[bottom][b] - c[bottom][a] - c[top][b] + c[top][a]; };
    dx = box(1, 2, 0, 2) - box(0, 1, 0, 2);
    dy = box(0, 2, 1, 2) - box(0, 2, 0, 1);
}

} // namespace features
} // namespace zelmar
