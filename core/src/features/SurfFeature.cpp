/*
 * Detects blobs as local maxima of a box-filter Hessian determinant over position and filter size,
 * then gives them SURF orientations and descriptors. Both public calls go through run(), which
 * makes the image grey, builds one integral image and hands its sums to every later stage.
 * detectHessianBlobs() works in two parallel passes: the first fills the determinant layers, the
 * second only reads them to find and refine maxima. The first pass must have ended before the
 * second starts, because a search compares values across neighbouring rows and layers. Keypoints
 * are filtered before orientation and description, so descriptor row k belongs to keypoint k as
 * returned.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <korvo/ULogger.h>

#include "features/FeatureImages.h"
#include "features/SurfDescriptor.h"
#include "zelmar/core/Features2d.h"

namespace zelmar {

namespace {

using features::BoxSums;

// Filter sides of octave o grow by 6 * 2^o from 9 * 2^o + 3 (9, 15, 21, ...;
// 15, 27, 39, ...), sampled every 2^o pixels.
int filterSide(int octave, int layer)
{
    // The bracket is odd, so the side is odd and a multiple of 3: the filter has a centre pixel
    // and side / 3 is exact. Octave 1, layer 2 gives 3 * (4 * 3 + 1) = 39.
    return 3 * ((2 << octave) * (layer + 1) + 1);
}

// One filter size of an octave. Cell (i, j) of det is the response centred on pixel (j * step, i *
// step).
struct Layer {
    int side = 0;
    int margin = 0; // first and last valid grid index on each axis
    cv::Mat det;    // CV_32F, rows x cols of the octave's grid, 0 where the filter does not fit
};

// Runs once per layer before its bands are shared out, since it clears the whole matrix and sets
// the margin all bands read. The clearing matters because create() leaves the cells undefined and
// computeLayerRows() writes only those where the filter fits.
void prepareLayer(int step, Layer& layer)
{
    layer.det.setTo(0);
    // Smallest grid index whose filter fits.
    layer.margin = (layer.side / 2 + step - 1) / step;
}

// Rows [firstRow, lastRow) of a prepared layer.
void computeLayerRows(const BoxSums& sums, int step, Layer& layer, int firstRow, int lastRow)
{
    const int rows = layer.det.rows, cols = layer.det.cols;
    const int half = layer.side / 2;
    const int lobe = layer.side / 3;
    // Last index whose filter still ends inside the image: width 100, side 27 and step 2 give (99
    // - 13) / 2 = 43, so pixel 86 plus 13 reaches column 99.
    const int lastX = (sums.width() - 1 - half) / step;
    const int lastY = (sums.height() - 1 - half) / step;
    for (int i = std::max(layer.margin, firstRow); i <= lastY && i < rows && i < lastRow; ++i) {
        float* row = layer.det.ptr<float>(i);
        const int y = i * step;
        for (int j = layer.margin; j <= lastX && j < cols; ++j) {
            const features::Hessian h = features::boxHessian(sums, j * step, y, lobe);
            // Bright and dark blobs both score positive, as dxx and dyy then share a sign; a
            // saddle, where the signs differ, scores negative.
            row[j] = static_cast<float>(h.dxx * h.dyy - 0.81 * h.dxy * h.dxy);
        }
    }
}

// Fits a quadratic to the 3x3x3 neighbourhood; false when the extremum lies
// farther than one sample away.
bool interpolate(const cv::Mat& below, const cv::Mat& here, const cv::Mat& above, int i, int j, cv::Vec3d& offset)
{
    auto v = [](const cv::Mat& m, int r, int c) { return static_cast<double>(m.at<float>(r, c)); };
    const double centre = v(here, i, j);
    // Central differences in the order column, row, layer; offset comes back in that order, in
    // grid and layer units.
    const cv::Vec3d gradient((v(here, i, j + 1) - v(here, i, j - 1)) / 2, (v(here, i + 1, j) - v(here, i - 1, j)) / 2,
                             (v(above, i, j) - v(below, i, j)) / 2);
    const double dxx = v(here, i, j + 1) + v(here, i, j - 1) - 2 * centre;
    const double dyy = v(here, i + 1, j) + v(here, i - 1, j) - 2 * centre;
    const double dss = v(above, i, j) + v(below, i, j) - 2 * centre;
    const double dxy =
        (v(here, i + 1, j + 1) - v(here, i + 1, j - 1) - v(here, i - 1, j + 1) + v(here, i - 1, j - 1)) / 4;
    const double dxs = (v(above, i, j + 1) - v(above, i, j - 1) - v(below, i, j + 1) + v(below, i, j - 1)) / 4;
    const double dys = (v(above, i + 1, j) - v(above, i - 1, j) - v(below, i + 1, j) + v(below, i - 1, j)) / 4;
    const cv::Matx33d hessian(dxx, dxy, dxs, dxy, dyy, dys, dxs, dys, dss);
    cv::Vec3d solution;
    // The quadratic peaks where hessian * offset = -gradient. Along one axis, samples 2, 5, 4 give
    // slope 1 and curvature -4, so an offset of 0.25. A singular matrix has no single solution and
    // the candidate is dropped.
    if (!cv::solve(hessian, -gradient, solution, cv::DECOMP_LU))
        return false;
    offset = solution;
    return std::abs(offset[0]) < 1 && std::abs(offset[1]) < 1 && std::abs(offset[2]) < 1;
}

// Needs a layer on both sides of l and a cell on every side of (i, j); the bounds in findExtrema()
// ensure it.
bool isMaximum(const Layer* layers, int l, int i, int j)
{
    const float value = layers[l].det.at<float>(i, j);
    for (int dl = -1; dl <= 1; ++dl) {
        const cv::Mat& det = layers[l + dl].det;
        for (int di = -1; di <= 1; ++di) {
            const float* row = det.ptr<float>(i + di);
            for (int dj = -1; dj <= 1; ++dj) {
                // An equal neighbour also disqualifies, so two adjacent cells sharing the top
                // value yield no keypoint rather than two.
                if ((dl || di || dj) && row[j + dj] >= value)
                    return false;
            }
        }
    }
    return true;
}

struct Octave {
    int step = 1;
    int rows = 0;
    int cols = 0;
    std::vector<Layer> layers;
};

// Extrema on rows [firstRow, lastRow) of layer l, row by row.
void findExtrema(const BoxSums& sums, const cv::Mat& mask, int octave, const Octave& oct, int l, double threshold,
                 int firstRow, int lastRow, std::vector<cv::KeyPoint>& keypoints)
{
    const std::vector<Layer>& layers = oct.layers;
    const int step = oct.step;
    // The largest neighbouring filter bounds where all 27 values exist.
    const int first = layers[l + 1].margin + 1;
    const int half = layers[l + 1].side / 2;
    // The final - 1 leaves room for the neighbour at j + 1, as the + 1 in first does for j - 1.
    const int lastX = std::min((sums.width() - 1 - half) / step, oct.cols - 1) - 1;
    const int lastY = std::min((sums.height() - 1 - half) / step, oct.rows - 1) - 1;
    // Sides grow evenly within an octave, so this one difference serves for offsets towards the
    // smaller layer as well.
    const int sideStep = layers[l + 1].side - layers[l].side;
    for (int i = std::max(first, firstRow); i <= lastY && i < lastRow; ++i) {
        const float* row = layers[l].det.ptr<float>(i);
        for (int j = first; j <= lastX; ++j) {
            if (row[j] <= threshold || !isMaximum(layers.data(), l, i, j))
                continue;
            cv::Vec3d offset;
            if (!interpolate(layers[l - 1].det, layers[l].det, layers[l + 1].det, i, j, offset))
                continue;
            const float x = static_cast<float>((j + offset[0]) * step);
            const float y = static_cast<float>((i + offset[1]) * step);
            if (!mask.empty()) {
                const int mx = std::clamp(cvRound(x), 0, mask.cols - 1);
                const int my = std::clamp(cvRound(y), 0, mask.rows - 1);
                if (!mask.at<uchar>(my, mx))
                    continue;
            }
            // In octave 0, layer 1 has side 15 and sideStep is 6: a layer offset of 0.5 gives side
            // 18 and a keypoint size of 4.8. The response stored is the sampled determinant, not
            // the interpolated peak, and the angle stays 0 until run() sets it.
            const double side = layers[l].side + offset[2] * sideStep;
            keypoints.emplace_back(x, y, static_cast<float>(2.4 / 9.0 * side), 0.0f, row[j], octave);
        }
    }
}

void detectHessianBlobs(const BoxSums& sums, const cv::Mat& mask, int octaves, int octaveLayers, double threshold,
                        std::vector<cv::KeyPoint>& keypoints)
{
    // Octaves whose largest filter does not fit in the image find nothing.
    std::vector<Octave> pyramid;
    for (int o = 0; o < octaves; ++o) {
        // Sides grow with the octave, so once one does not fit no later one can. With 3 octave
        // layers the largest sides are 33, 63, 123, 243 and 483, so an image 480 pixels high stops
        // after four octaves.
        if (filterSide(o, octaveLayers + 1) > std::min(sums.width(), sums.height()))
            break;
        Octave oct;
        oct.step = 1 << o;
        oct.rows = (sums.height() - 1) / oct.step + 1;
        oct.cols = (sums.width() - 1) / oct.step + 1;
        // The two extra layers, the smallest and the largest, are never searched; they serve as
        // neighbours for the layers between.
        oct.layers.resize(octaveLayers + 2);
        for (int l = 0; l < octaveLayers + 2; ++l) {
            oct.layers[l].side = filterSide(o, l);
            oct.layers[l].det.create(oct.rows, oct.cols, CV_32F);
        }
        pyramid.push_back(std::move(oct));
    }
    const int perOctave = octaveLayers + 2;
    const int layerCount = static_cast<int>(pyramid.size()) * perOctave;
    // Layers differ in size by the octave's step squared: bands of rows
    // share the work out evenly among the threads.
    constexpr int kBandRows = 16;
    // layer is a flat index over all octaves, but the passes count differently: the first over
    // perOctave layers, the second over the searched ones only. With 3 octave layers, 4 means
    // octave 0, layer 4 in the first pass and octave 1, layer 2 in the second.
    struct Band { int layer, firstRow; };
    std::vector<Band> bands;
    for (int k = 0; k < layerCount; ++k) {
        Octave& oct = pyramid[k / perOctave];
        prepareLayer(oct.step, oct.layers[k % perOctave]);
        for (int r = 0; r < oct.rows; r += kBandRows)
            bands.push_back({k, r});
    }
    // Bands write separate rows, so no lock is needed, and the call returns only when all of them
    // are done.
    cv::parallel_for_(cv::Range(0, static_cast<int>(bands.size())), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            Octave& oct = pyramid[bands[b].layer / perOctave];
            computeLayerRows(sums, oct.step, oct.layers[bands[b].layer % perOctave], bands[b].firstRow,
                             bands[b].firstRow + kBandRows);
        }
    });
    const int searched = static_cast<int>(pyramid.size()) * octaveLayers;
    // Bands in the order of layers then rows: their keypoints joined keep it.
    std::vector<Band> searchBands;
    for (int k = 0; k < searched; ++k)
        for (int r = 0; r < pyramid[k / octaveLayers].rows; r += kBandRows)
            searchBands.push_back({k, r});
    // One list per band lets threads append without a lock and makes the keypoint order
    // independent of their scheduling.
    std::vector<std::vector<cv::KeyPoint>> found(searchBands.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(searchBands.size())), [&](const cv::Range& range) {
        for (int b = range.start; b < range.end; ++b) {
            const int k = searchBands[b].layer;
            const int o = k / octaveLayers;
            findExtrema(sums, mask, o, pyramid[o], 1 + k % octaveLayers, threshold, searchBands[b].firstRow,
                        searchBands[b].firstRow + kBandRows, found[b]);
        }
    });
    for (const auto& part : found)
        keypoints.insert(keypoints.end(), part.begin(), part.end());
}

} // namespace

// At least one octave layer is required: detectHessianBlobs() divides by that count.
SurfFeature::SurfFeature(double hessianThreshold, int octaves, int octaveLayers, bool extended, bool upright)
    : _hessianThreshold(hessianThreshold), _octaves(std::max(1, octaves)), _octaveLayers(std::max(1, octaveLayers)),
      _extended(extended), _upright(upright)
{
}

cv::Ptr<SurfFeature> SurfFeature::create(double hessianThreshold, int octaves, int octaveLayers, bool extended,
                                         bool upright)
{
    return cv::makePtr<SurfFeature>(hessianThreshold, octaves, octaveLayers, extended, upright);
}

void SurfFeature::detectAndCompute(cv::InputArray image, cv::InputArray mask, std::vector<cv::KeyPoint>& keypoints,
                                   cv::OutputArray descriptors, bool useProvidedKeypoints)
{
    // run() reads its mode from this number: negative describes the caller's keypoints, 0 keeps
    // all those detected, positive keeps at most that many.
    run(image, mask, useProvidedKeypoints ? -1 : 0, keypoints, descriptors);
}

void SurfFeature::detectStrongestAndCompute(cv::InputArray image, cv::InputArray mask, int strongest,
                                            std::vector<cv::KeyPoint>& keypoints, cv::OutputArray descriptors)
{
    // A negative count is raised to 0, meaning no limit; passed on as it is, it would select the
    // caller's keypoints instead.
    run(image, mask, std::max(0, strongest), keypoints, descriptors);
}

void SurfFeature::run(cv::InputArray image, cv::InputArray mask, int strongest, std::vector<cv::KeyPoint>& keypoints,
                      cv::OutputArray descriptors)
{
    const bool useProvidedKeypoints = strongest < 0;
    if (!useProvidedKeypoints)
        keypoints.clear();
    cv::Mat grey;
    const cv::Mat maskMat = mask.getMat();
    // On failure the caller's own keypoints are cleared too, so keypoints and descriptors are left
    // empty together.
    if (image.empty() || !features::toGrey(image.getMat(), grey, "SurfFeature") ||
        !features::checkMask(maskMat, grey.size(), "SurfFeature")) {
        keypoints.clear();
        if (descriptors.needed())
            descriptors.release();
        return;
    }
    cv::Mat integral;
    // Doubles hold these whole-number sums exactly; 32-bit floats stop doing so past 2^24, about
    // 65,800 white pixels.
    cv::integral(grey, integral, CV_64F);
    const BoxSums sums(integral);

    if (!useProvidedKeypoints) {
        detectHessianBlobs(sums, maskMat, _octaves, _octaveLayers, _hessianThreshold, keypoints);
        if (strongest > 0)
            features::keepStrongest(keypoints, static_cast<size_t>(strongest));
    }
    // Described keypoints lie in the image and have a size.
    const float width = static_cast<float>(grey.cols), height = static_cast<float>(grey.rows);
    // The negated comparisons also reject NaN, which fails every comparison. Provided keypoints
    // may be removed here, so callers must match descriptors to the list they get back.
    keypoints.erase(std::remove_if(keypoints.begin(), keypoints.end(),
                                   [&](const cv::KeyPoint& k) {
                                       return !(k.size > 0) || !(k.pt.x >= 0 && k.pt.x < width) ||
                                              !(k.pt.y >= 0 && k.pt.y < height);
                                   }),
                    keypoints.end());

    const bool wantDescriptors = descriptors.needed();
    if (_upright) {
        for (auto& k : keypoints)
            k.angle = 0;
    } else if (!useProvidedKeypoints || wantDescriptors) {
        cv::parallel_for_(cv::Range(0, static_cast<int>(keypoints.size())), [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k)
                keypoints[k].angle = features::surfOrientation(sums, keypoints[k]);
        });
    }
    if (!wantDescriptors)
        return;
    if (keypoints.empty()) {
        descriptors.release();
        return;
    }
    descriptors.create(static_cast<int>(keypoints.size()), descriptorSize(), CV_32F);
    // This header shares the output's memory, so each thread writes its rows straight into the
    // caller's matrix.
    cv::Mat out = descriptors.getMat();
    cv::parallel_for_(cv::Range(0, static_cast<int>(keypoints.size())), [&](const cv::Range& range) {
        for (int k = range.start; k < range.end; ++k)
            features::surfDescriptor(sums, keypoints[k], _extended, out.ptr<float>(k));
    });
}

} // namespace zelmar
