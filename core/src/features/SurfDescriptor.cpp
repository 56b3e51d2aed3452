/*
 * Computes the direction and the descriptor of one SURF keypoint from Haar responses on an
 * integral image. surfOrientation samples a disc around the point and finds the 60 degree sector
 * with the strongest summed response. surfDescriptor then reads the keypoint's angle, rotates a
 * 20x20 sampling grid by it and gathers the responses into 4x4 cells, so the angle has to be
 * stored in the keypoint between the two calls. Both work in units of half the keypoint's size and
 * share nothing but read-only tables.
 */
#include "features/SurfDescriptor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace zelmar {
namespace features {

namespace {

constexpr int kOrientationRadius = 6;
// Counts the integer points of a disc at compile time, so that arrays can be sized by it. Radius 6
// gives 113.
constexpr int pointsWithin(int radius)
{
    int n = 0;
    for (int a = -radius; a <= radius; ++a)
        for (int b = -radius; b <= radius; ++b)
            n += a * a + b * b <= radius * radius;
    return n;
}
constexpr int kOrientationSamples = pointsWithin(kOrientationRadius);
constexpr int kGridSamples = 20; // 4 subregions of 5 samples per side

// Offsets and weights of the disc's samples, in scales: i is the row offset and j the column
// offset.
struct OrientationPattern {
    std::array<int, kOrientationSamples> i{};
    std::array<int, kOrientationSamples> j{};
    std::array<float, kOrientationSamples> weight{};
    OrientationPattern()
    {
        int n = 0;
        for (int a = -kOrientationRadius; a <= kOrientationRadius; ++a) {
            for (int b = -kOrientationRadius; b <= kOrientationRadius; ++b) {
                // The same disc test as in pointsWithin. If the two differed, n would not end at
                // the arrays' size.
                if (a * a + b * b > kOrientationRadius * kOrientationRadius)
                    continue;
                i[n] = a;
                j[n] = b;
                // Gaussian of sigma 2 scales.
                weight[n] = static_cast<float>(std::exp(-(a * a + b * b) / 8.0));
                ++n;
            }
        }
    }
};

struct GridWeights {
    std::array<float, kGridSamples * kGridSamples> weight{};
    GridWeights()
    {
        // Gaussian of sigma 3.3 scales centred on the keypoint.
        for (int a = 0; a < kGridSamples; ++a) {
            for (int b = 0; b < kGridSamples; ++b) {
                // Indices 0 to 19 have their middle at 9.5, so the grid has no sample on the
                // keypoint itself.
                const double u = a - 9.5, v = b - 9.5;
                weight[a * kGridSamples + b] = static_cast<float>(std::exp(-(u * u + v * v) / (2 * 3.3 * 3.3)));
            }
        }
    }
};

// The side is even, so the filter splits into equal halves, and at least 2: a factor of 0.3 rounds
// to 0 and still gives 2.
int haarSide(double scaleFactor)
{
    return std::max(2, 2 * cvRound(scaleFactor));
}

} // namespace

float surfOrientation(const BoxSums& sums, const cv::KeyPoint& keypoint)
{
    // Built on the first call. C++ makes this initialisation thread-safe, which matters as
    // keypoints are processed in parallel.
    static const OrientationPattern pattern;
    const double scale = keypoint.size / 2.0;
    const int side = haarSide(2 * scale); // 4 scales
    std::array<float, kOrientationSamples> dxs, dys, angles;
    std::array<int, kOrientationSamples> order;
    for (int n = 0; n < kOrientationSamples; ++n) {
        double dx, dy;
        haar(sums, keypoint.pt.x + pattern.j[n] * scale, keypoint.pt.y + pattern.i[n] * scale, side, dx, dy);
        dxs[n] = static_cast<float>(dx * pattern.weight[n]);
        dys[n] = static_cast<float>(dy * pattern.weight[n]);
        angles[n] = cv::fastAtan2(dys[n], dxs[n]);
        order[n] = n;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return angles[a] < angles[b]; });

    // Window of 60 degrees sliding over the responses sorted by angle; the
    // index runs over two turns to wrap around.
    auto angleAt = [&](int k) {
        return k < kOrientationSamples ? angles[order[k]] : angles[order[k - kOrientationSamples]] + 360.0f;
    };
    auto sampleAt = [&](int k) { return order[k % kOrientationSamples]; };
    double bestX = 0, bestY = 0, bestNorm = -1;
    double sumX = 0, sumY = 0;
    int end = 0;
    for (int start = 0; start < kOrientationSamples; ++start) {
        // end moves forward only, so the sums are updated and not recomputed. The bound stops a
        // sample from entering twice, and a sample is within 0 degrees of itself, so the one
        // subtracted below has been added before.
        while (end < start + kOrientationSamples && angleAt(end) - angleAt(start) < 60.0f) {
            sumX += dxs[sampleAt(end)];
            sumY += dys[sampleAt(end)];
            ++end;
        }
        const double norm = sumX * sumX + sumY * sumY;
        // Starting from -1, the first window is taken even when all responses are zero.
        if (norm > bestNorm) {
            bestNorm = norm;
            bestX = sumX;
            bestY = sumY;
        }
        sumX -= dxs[sampleAt(start)];
        sumY -= dys[sampleAt(start)];
    }
    return cv::fastAtan2(static_cast<float>(bestY), static_cast<float>(bestX));
}

void surfDescriptor(const BoxSums& sums, const cv::KeyPoint& keypoint, bool extended, float* out)
{
    static const GridWeights grid;
    const int length = extended ? 128 : 64;
    std::fill(out, out + length, 0.0f);
    const double scale = keypoint.size / 2.0;
    const int side = haarSide(scale); // 2 scales
    // A negative angle is OpenCV's mark for no orientation and is treated as upright.
    const double angle = keypoint.angle < 0 ? 0.0 : keypoint.angle * CV_PI / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    for (int a = 0; a < kGridSamples; ++a) {
        const double v = (a - 9.5) * scale;
        for (int b = 0; b < kGridSamples; ++b) {
            const double u = (b - 9.5) * scale;
            // Rotates the grid offset by the keypoint's angle into image coordinates. The
            // responses are turned back by the same angle below.
            const double fx = keypoint.pt.x + c * u - s * v;
            const double fy = keypoint.pt.y + s * u + c * v;
            double rx, ry;
            haar(sums, fx, fy, side, rx, ry);
            const double w = grid.weight[a * kGridSamples + b];
            // Responses in the keypoint's frame.
            const float dx = static_cast<float>(w * (c * rx + s * ry));
            const float dy = static_cast<float>(w * (-s * rx + c * ry));
            // Sample a = 7, b = 12 falls in cell row 1, column 2, which is cell 6 and starts at
            // value 24, or 48 when extended.
            float* cell = out + ((a / 5) * 4 + b / 5) * (extended ? 8 : 4);
            if (!extended) {
                cell[0] += dx;
                cell[1] += std::abs(dx);
                cell[2] += dy;
                cell[3] += std::abs(dy);
            } else {
                // The extended form splits the dx sums by the sign of dy (values 0 to 3) and the
                // dy sums by the sign of dx (values 4 to 7).
                float* byDy = cell + (dy < 0 ? 0 : 2);
                byDy[0] += dx;
                byDy[1] += std::abs(dx);
                float* byDx = cell + (dx < 0 ? 4 : 6);
                byDx[0] += dy;
                byDx[1] += std::abs(dy);
            }
        }
    }
    double norm = 0;
    for (int k = 0; k < length; ++k)
        norm += static_cast<double>(out[k]) * out[k];
    // Without any response the values stay zero, since dividing by the norm would give NaN.
    if (norm > 0) {
        const float inv = static_cast<float>(1.0 / std::sqrt(norm));
        for (int k = 0; k < length; ++k)
            out[k] *= inv;
    }
}

} // namespace features
} // namespace zelmar
