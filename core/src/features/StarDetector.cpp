/*
 * Detects bright and dark blobs by comparing the mean brightness of a star-shaped centre with that
 * of the ring around it, at several sizes. detect runs in stages: projectResponses keeps the
 * strongest response of each pixel and its scale, a local extremum test picks candidates, and
 * lineRatio rejects those lying on edges or lines. The scale table from scalesUpTo is shared by
 * these stages, and the scale image stores indices into it. The heavy stages run in parallel,
 * while keypoints are appended serially in scan order.
 */
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include "features/FeatureImages.h"
#include "features/StarFilter.h"
#include "zelmar/core/Features2d.h"

namespace zelmar {

namespace {

// Outer radii of the filters, about sqrt(2) apart, and the inner ones about
// half as large, chosen among the same radii so that each star sum serves twice.
const int kOuterRadii[] = {2, 3, 4, 6, 8, 11, 16, 22, 32, 45, 64, 90, 128};
// Paired with kOuterRadii by position: outer radius 11 goes with inner radius 6. A value added
// here or there must also be in kRadii, or slotOf finds no slot for it.
const int kInnerRadii[] = {1, 1, 2, 3, 4, 6, 8, 11, 16, 22, 32, 45, 64};
// Must stay in ascending order, because the loops over radii stop at the first one that does not
// fit.
const int kRadii[] = {1, 2, 3, 4, 6, 8, 11, 16, 22, 32, 45, 64, 90, 128};
constexpr int kRadiusCount = sizeof(kRadii) / sizeof(kRadii[0]);
// The response is twice the difference of the two means: a centre of 200 in a ring of 150 gives
// 100.
constexpr double kResponseGain = 2.0;

struct Scale {
    int inner;
    int outer;
    int innerSlot; // index in kRadii
    int outerSlot;
    int margin; // farthest pixel of the outer star from its centre
    double innerWeight;
    double ringWeight;
};

// Returns kRadiusCount for a radius that is not in the table, which is no valid slot.
int slotOf(int radius)
{
    return static_cast<int>(std::find(std::begin(kRadii), std::end(kRadii), radius) - std::begin(kRadii));
}

std::vector<Scale> scalesUpTo(int maxSize)
{
    std::vector<Scale> scales;
    for (std::size_t k = 0; k < std::size(kOuterRadii); ++k) {
        // maxSize limits the outer radius: 45 and 50 both give the ten scales up to 45. The first
        // scale is kept even for a smaller maxSize, so front() and back() can be used on the
        // result.
        if (kOuterRadii[k] > maxSize && !scales.empty())
            break;
        Scale s;
        s.outer = kOuterRadii[k];
        s.inner = kInnerRadii[k];
        s.innerSlot = slotOf(s.inner);
        s.outerSlot = slotOf(s.outer);
        s.margin = features::StarFilter::diamondRadius(s.outer);
        // For inner radius 1 and outer radius 2 the areas are 14 and 50, giving weights 2/14 and
        // 2/36. On a flat image the two terms then cancel.
        const double innerArea = features::StarFilter::area(s.inner);
        const double outerArea = features::StarFilter::area(s.outer);
        s.innerWeight = kResponseGain / innerArea;
        s.ringWeight = kResponseGain / (outerArea - innerArea);
        scales.push_back(s);
    }
    return scales;
}

// For each pixel the strongest response over the scales, and that scale.
void projectResponses(const features::StarFilter& filter, const std::vector<Scale>& scales, cv::Mat& response,
                      cv::Mat& scaleIndex)
{
    const int width = filter.width(), height = filter.height();
    response = cv::Mat::zeros(height, width, CV_32F);
    scaleIndex = cv::Mat::zeros(height, width, CV_8U);
    // The last scale has the largest outer radius, so its slot bounds the sums that are needed.
    const int radii = scales.back().outerSlot + 1;
    int diamonds[kRadiusCount];
    for (int k = 0; k < radii; ++k)
        diamonds[k] = features::StarFilter::diamondRadius(kRadii[k]);
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& range) {
        // One buffer per range, reused from row to row without clearing. Stale entries are not
        // read, because the margin tests below admit just the positions filled for the current
        // row.
        std::vector<double> sums(static_cast<std::size_t>(radii) * width);
        for (int y = range.start; y < range.end; ++y) {
            // Star sums of every radius that fits around this row.
            for (int k = 0; k < radii; ++k) {
                const int r = kRadii[k], d = diamonds[k];
                if (y < d || y >= height - d)
                    break;
                double* out = &sums[static_cast<std::size_t>(k) * width];
                for (int x = d; x < width - d; ++x)
                    out[x] = filter.square(x, y, r) + filter.diamond(x, y, d);
            }
            float* out = response.ptr<float>(y);
            uchar* index = scaleIndex.ptr<uchar>(y);
            for (int k = 0; k < static_cast<int>(scales.size()); ++k) {
                const Scale& s = scales[k];
                // Margins grow with the scale, so no later scale fits this row either.
                if (y < s.margin || y >= height - s.margin)
                    break;
                const double* inner = &sums[static_cast<std::size_t>(s.innerSlot) * width];
                const double* outer = &sums[static_cast<std::size_t>(s.outerSlot) * width];
                for (int x = s.margin; x < width - s.margin; ++x) {
                    // Positive for a centre brighter than its ring, negative for a darker one.
                    const float value =
                        static_cast<float>(inner[x] * s.innerWeight - (outer[x] - inner[x]) * s.ringWeight);
                    // The strict comparison keeps the smaller scale on a tie. A pixel without any
                    // response keeps value 0 and index 0.
                    if (std::abs(value) > std::abs(out[x])) {
                        out[x] = value;
                        index[x] = static_cast<uchar>(k);
                    }
                }
            }
        }
    });
}

// Harris-like ratio trace^2 / det of the gradients of `image` (CV_32F)
// around (x, y); infinite when the gradients all lie along one line.
double lineRatio(const cv::Mat& image, int x, int y, int radius)
{
    double xx = 0, yy = 0, xy = 0;
    // Central differences need a neighbour on both sides, so the window is clipped one pixel
    // inside the image.
    const int x0 = std::max(1, x - radius), x1 = std::min(image.cols - 2, x + radius);
    const int y0 = std::max(1, y - radius), y1 = std::min(image.rows - 2, y + radius);
    for (int v = y0; v <= y1; ++v) {
        const float* row = image.ptr<float>(v);
        const float* up = image.ptr<float>(v - 1);
        const float* down = image.ptr<float>(v + 1);
        for (int u = x0; u <= x1; ++u) {
            const double gx = row[u + 1] - row[u - 1];
            const double gy = down[u] - up[u];
            xx += gx * gx;
            yy += gy * gy;
            xy += gx * gy;
        }
    }
    const double trace = xx + yy;
    const double det = xx * yy - xy * xy;
    // A flat window has no gradients and returns 0, the value least like a line.
    if (trace <= 0)
        return 0;
    // Equal gradient energy in both directions gives 4, the minimum. Energies of 9 and 1 give 100
    // / 9, about 11, so larger means more line-like.
    return det > 0 ? trace * trace / det : HUGE_VAL;
}

} // namespace

// A suppression size of 1 compares a pixel with itself alone, so each response that reaches the
// threshold becomes a candidate.
StarDetector::StarDetector(int maxSize, int responseThreshold, int lineThresholdProjected, int lineThresholdBinarized,
                           int suppressNonmaxSize)
    : _maxSize(maxSize), _responseThreshold(responseThreshold), _lineThresholdProjected(lineThresholdProjected),
      _lineThresholdBinarized(lineThresholdBinarized), _suppressNonmaxSize(std::max(1, suppressNonmaxSize))
{
}

cv::Ptr<StarDetector> StarDetector::create(int maxSize, int responseThreshold, int lineThresholdProjected,
                                           int lineThresholdBinarized, int suppressNonmaxSize)
{
    return cv::makePtr<StarDetector>(maxSize, responseThreshold, lineThresholdProjected, lineThresholdBinarized,
                                     suppressNonmaxSize);
}

void StarDetector::detect(cv::InputArray image, std::vector<cv::KeyPoint>& keypoints, cv::InputArray mask)
{
    keypoints.clear();
    cv::Mat grey;
    const cv::Mat maskMat = mask.getMat();
    if (image.empty() || !features::toGrey(image.getMat(), grey, "StarDetector") ||
        !features::checkMask(maskMat, grey.size(), "StarDetector"))
        return;
    const std::vector<Scale> scales = scalesUpTo(_maxSize);
    // The smallest star reaches 3 pixels from its centre, so a side under 7 pixels leaves no place
    // for it.
    if (2 * scales.front().margin >= std::min(grey.cols, grey.rows))
        return;
    const features::StarFilter filter(grey);
    cv::Mat response, scaleIndex;
    projectResponses(filter, scales, response, scaleIndex);

    const float threshold = static_cast<float>(_responseThreshold);
    // Extrema of each sign over the window; a window wider than the image
    // leaves one of each.
    const int window = std::min(_suppressNonmaxSize, 2 * std::max(grey.cols, grey.rows) + 1);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(window, window));
    cv::Mat highest, lowest;
    cv::dilate(response, highest, kernel);
    cv::erode(response, lowest, kernel);
    const int border = scales.front().margin;
    std::vector<cv::Point> candidates;
    for (int y = border; y < grey.rows - border; ++y) {
        const float* row = response.ptr<float>(y);
        const float* high = highest.ptr<float>(y);
        const float* low = lowest.ptr<float>(y);
        for (int x = border; x < grey.cols - border; ++x) {
            const float value = row[x];
            // Equality with the window's maximum or minimum marks an extremum, so pixels of equal
            // value in one window all pass.
            const bool extremum = (value >= threshold && value == high[x]) || (-value >= threshold && value == low[x]);
            if (extremum && (maskMat.empty() || maskMat.at<uchar>(y, x)))
                candidates.emplace_back(x, y);
        }
    }

    // Binarised response: where it is as strong as the threshold allows, by sign.
    cv::Mat positive, negative;
    // THRESH_BINARY keeps values strictly above its limit. The small subtraction lets a response
    // equal to the threshold count as set.
    cv::threshold(response, positive, threshold - 1e-3, 1.0, cv::THRESH_BINARY);
    cv::threshold(-response, negative, threshold - 1e-3, 1.0, cv::THRESH_BINARY);
    // Chars rather than bools: vector<bool> packs its elements into shared words, which parallel
    // writes would corrupt.
    std::vector<char> kept(candidates.size(), 0);
    cv::parallel_for_(cv::Range(0, static_cast<int>(candidates.size())), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k) {
            const cv::Point p = candidates[k];
            // The test window has the outer radius of the scale that won at this pixel.
            const Scale& s = scales[scaleIndex.at<uchar>(p)];
            if (lineRatio(response, p.x, p.y, s.outer) > _lineThresholdProjected)
                continue;
            const cv::Mat& binary = response.at<float>(p) > 0 ? positive : negative;
            if (lineRatio(binary, p.x, p.y, s.outer) > _lineThresholdBinarized)
                continue;
            kept[k] = 1;
        }
    });
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        if (!kept[k])
            continue;
        const cv::Point p = candidates[k];
        const int index = scaleIndex.at<uchar>(p);
        // The size is the inner square's side, so inner radius 4 gives 9. The angle -1 means not
        // computed, the response keeps its sign, and the octave field holds the scale index.
        keypoints.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y),
                               static_cast<float>(2 * scales[index].inner + 1), -1.0f, response.at<float>(p), index);
    }
}

} // namespace zelmar
