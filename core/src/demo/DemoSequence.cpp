/*
 * Renders a synthetic sequence of a camera circling over a random textured plane, and scores loop
 * closures against its truth. position() places an image on the circle, image() draws the plane
 * there, and revisitedIds() derives the truth from the same positions. Randomness comes from
 * hashing the seed with lattice, cell, lap or image numbers, so images can be asked for in any
 * order. write() hands images and truth to writeImageSequence(); readGroundTruth() reads such a
 * truth file back for scoreLoopClosures().
 */
#include "zelmar/core/DemoSequence.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <korvo/UFile.h>

#include "demo/SequenceWriter.h"

namespace zelmar {

namespace {

constexpr int kCellSize = 48;
// Shapes reach this far out of their cell.
constexpr int kCellMargin = 48;
// Share of the image area that two views must have in common to count as one place.
constexpr double kRevisitOverlap = 0.5;
constexpr double kPi = 3.14159265358979323846;

uint64_t mix(uint64_t a, uint64_t b)
{
    // splitmix64 step: neighbouring cells get unrelated streams.
    uint64_t z = a * 0x9E3779B97F4A7C15ull + b + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Smoothly interpolated random values on a lattice of the given spacing, in [0, 1].
double valueNoise(int x, int y, int spacing, unsigned int seed)
{
    // The top 53 bits over 2^53 give a double below 1. The casts to uint32_t give negative lattice
    // indices a defined value too.
    auto lattice = [&](int i, int j) {
        return static_cast<double>(mix(mix(seed, static_cast<uint32_t>(i)), static_cast<uint32_t>(j)) >> 11) /
               static_cast<double>(1ull << 53);
    };
    // floor, not integer division, since world coordinates go negative: x = -1 with spacing 6 lies
    // in cell -1 at fraction 5/6, where truncation would give cell 0 and a negative fraction.
    const int i = static_cast<int>(std::floor(static_cast<double>(x) / spacing));
    const int j = static_cast<int>(std::floor(static_cast<double>(y) / spacing));
    double fx = static_cast<double>(x - i * spacing) / spacing;
    double fy = static_cast<double>(y - j * spacing) / spacing;
    // The slope of this curve is 0 at both ends, so no creases show along the lattice lines.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const double top = lattice(i, j) * (1 - fx) + lattice(i + 1, j) * fx;
    const double bottom = lattice(i, j + 1) * (1 - fx) + lattice(i + 1, j + 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

cv::Scalar randomColor(cv::RNG& rng)
{
    return cv::Scalar(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
}

// Draws the shapes of one world cell into a view whose top left corner is at origin. The random
// stream depends on the seed and the cell alone, so overlapping views show the same shapes. The
// order of the draws is part of the picture: one more draw changes the shapes after it.
void drawCell(cv::Mat& view, int cellX, int cellY, const cv::Point& origin, unsigned int seed)
{
    cv::RNG rng(mix(mix(seed, static_cast<uint64_t>(cellX) & 0xffffffffu), static_cast<uint64_t>(cellY) & 0xffffffffu));
    const cv::Point corner(cellX * kCellSize - origin.x, cellY * kCellSize - origin.y);
    // The upper bound is excluded: one or two shapes.
    const int shapes = rng.uniform(1, 3);
    for (int s = 0; s < shapes; ++s) {
        const cv::Point centre = corner + cv::Point(rng.uniform(0, kCellSize), rng.uniform(0, kCellSize));
        const cv::Scalar color = randomColor(rng);
        switch (rng.uniform(0, 4)) {
        case 0: {
            std::vector<cv::Point> polygon;
            const int vertices = rng.uniform(3, 7);
            for (int v = 0; v < vertices; ++v) {
                // Each vertex keeps to its own sector, using at most 0.8 of it, so the vertices go
                // round the centre in order.
                const double angle = 2 * kPi * (v + rng.uniform(0.0, 0.8)) / vertices;
                const double radius = rng.uniform(8.0, 34.0);
                polygon.emplace_back(centre.x + static_cast<int>(radius * std::cos(angle)),
                                     centre.y + static_cast<int>(radius * std::sin(angle)));
            }
            cv::fillPoly(view, std::vector<std::vector<cv::Point>>{polygon}, color, cv::LINE_AA);
            break;
        }
        case 1:
            cv::ellipse(view, centre, cv::Size(rng.uniform(5, 26), rng.uniform(3, 16)), rng.uniform(0.0, 180.0), 0, 360,
                        color, rng.uniform(0, 2) ? cv::FILLED : 3, cv::LINE_AA);
            break;
        case 2: {
            // At most 36 pixels off on each axis. A longer reach than kCellMargin would cut shapes
            // off at the view's edge, because image() would not visit their cell.
            const cv::Point end = centre + cv::Point(rng.uniform(-36, 37), rng.uniform(-36, 37));
            cv::line(view, centre, end, color, rng.uniform(2, 7), cv::LINE_AA);
            break;
        }
        default: {
            const cv::Point size(rng.uniform(6, 30), rng.uniform(6, 30));
            cv::rectangle(view, centre - size / 2, centre + size / 2, color, cv::FILLED);
            cv::rectangle(view, centre - size / 4, centre + size / 4, randomColor(rng), cv::FILLED);
            break;
        }
        }
    }
}

} // namespace

// Raises the options to values the arithmetic can work with: position() divides by imagesPerLap,
// and the views must not be empty.
DemoSequence::DemoSequence(const Options& options) : _options(options)
{
    _options.laps = std::max(1, _options.laps);
    _options.imagesPerLap = std::max(2, _options.imagesPerLap);
    _options.width = std::max(16, _options.width);
    _options.height = std::max(16, _options.height);
}

DemoSequence::DemoSequence() : DemoSequence(Options()) {}

std::string DemoSequence::groundTruthFileName()
{
    return "GroundTruth.txt";
}

// Centre of image id in world pixels, with ids from 1. With 20 images per lap, id 25 is lap 1, k =
// 4, at 72 degrees. The drift of later laps is seeded by lap and k, so image() and revisitedIds()
// get the same position on each call.
cv::Point2f DemoSequence::position(int id) const
{
    const int lap = (id - 1) / _options.imagesPerLap;
    const int k = (id - 1) % _options.imagesPerLap;
    const double step = _options.stepRatio * _options.width;
    // Makes the circumference imagesPerLap steps long, so neighbouring images lie one step apart
    // along the circle.
    const double radius = step * _options.imagesPerLap / (2 * kPi);
    const double angle = 2 * kPi * k / _options.imagesPerLap;
    cv::Point2f p(static_cast<float>(radius * std::cos(angle)), static_cast<float>(radius * std::sin(angle)));
    if (lap > 0) {
        // Later laps drift a little off the first one.
        cv::RNG rng(mix(_options.seed + 1000u * static_cast<unsigned>(lap), static_cast<uint64_t>(k)));
        const float shift = 0.04f * _options.width;
        p += cv::Point2f(rng.uniform(-shift, shift), rng.uniform(-shift, shift));
    }
    return p;
}

cv::Mat DemoSequence::image(int id) const
{
    if (id < 1 || id > imagesCount())
        return cv::Mat();
    const int lap = (id - 1) / _options.imagesPerLap;
    const cv::Point2f centre = position(id);
    const cv::Point origin(static_cast<int>(std::lround(centre.x)) - _options.width / 2,
                           static_cast<int>(std::lround(centre.y)) - _options.height / 2);

    // Ground: value noise fixed to the world, so that every place has its
    // own texture, with a slowly varying tint.
    cv::Mat view(_options.height, _options.width, CV_8UC3);
    for (int y = 0; y < view.rows; ++y) {
        cv::Vec3b* row = view.ptr<cv::Vec3b>(y);
        for (int x = 0; x < view.cols; ++x) {
            const int wx = origin.x + x, wy = origin.y + y;
            const double fine = valueNoise(wx, wy, 6, _options.seed + 11u);
            const double coarse = valueNoise(wx, wy, 20, _options.seed + 23u);
            const double tint = valueNoise(wx, wy, 150, _options.seed + 37u);
            // From 40 to 230, before the tint.
            const double v = 40.0 + 90.0 * fine + 100.0 * coarse;
            // In BGR order: tint 0 gives 0.7 of v in blue and 1.3 in red, tint 1 the reverse. 1.3
            // * 230 = 299 exceeds a byte, hence saturate_cast.
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(v * (0.7 + 0.6 * tint)), cv::saturate_cast<uchar>(v),
                               cv::saturate_cast<uchar>(v * (1.3 - 0.6 * tint)));
        }
    }
    // Cells outside the view count too when their shapes can reach into it. With origin.x = -100,
    // (-100 - 48) / 48 = -3.08, so drawing starts at cell -4.
    const int firstX = static_cast<int>(std::floor(static_cast<double>(origin.x - kCellMargin) / kCellSize));
    const int lastX =
        static_cast<int>(std::floor(static_cast<double>(origin.x + _options.width + kCellMargin) / kCellSize));
    const int firstY = static_cast<int>(std::floor(static_cast<double>(origin.y - kCellMargin) / kCellSize));
    const int lastY =
        static_cast<int>(std::floor(static_cast<double>(origin.y + _options.height + kCellMargin) / kCellSize));
    // The ascending order stacks overlapping shapes the same way in each view.
    for (int cy = firstY; cy <= lastY; ++cy)
        for (int cx = firstX; cx <= lastX; ++cx)
            drawCell(view, cx, cy, origin, _options.seed);

    // Lighting of the lap, then sensor noise.
    const double gain = lap % 2 ? 0.9 : 1.0;
    // Odd laps are flatter and brighter: 100 becomes 0.9 * 100 + 35 = 125.
    const double bias = lap % 2 ? 35.0 : 0.0;
    view.convertTo(view, CV_8UC3, gain, bias);
    // Signed 16 bits, because the noise is negative half of the time; values are clipped to bytes
    // only after the sum.
    cv::Mat noise(view.size(), CV_16SC3);
    cv::RNG rng(mix(_options.seed, 1000000u + static_cast<uint64_t>(id)));
    rng.fill(noise, cv::RNG::NORMAL, 0, 4);
    cv::Mat noisy;
    view.convertTo(noisy, CV_16SC3);
    noisy += noise;
    noisy.convertTo(view, CV_8UC3);
    return view;
}

// Earlier images at least half a lap back whose view covers enough of this one; nearer ones
// overlap merely by being neighbours. The end of the first lap can already revisit its start.
std::vector<int> DemoSequence::revisitedIds(int id) const
{
    std::vector<int> ids;
    if (id < 1 || id > imagesCount())
        return ids;
    const cv::Point2f p = position(id);
    const double area = static_cast<double>(_options.width) * _options.height;
    for (int j = 1; j <= id - _options.imagesPerLap / 2; ++j) {
        const cv::Point2f q = position(j);
        // Clamped at 0, as two negative overlaps would multiply to a positive area. For 320x240
        // views 64 and 24 pixels apart, 256 * 216 = 55296 passes the limit of 38400.
        const double overlapX = std::max(0.0, _options.width - std::fabs(static_cast<double>(p.x - q.x)));
        const double overlapY = std::max(0.0, _options.height - std::fabs(static_cast<double>(p.y - q.y)));
        if (overlapX * overlapY >= kRevisitOverlap * area)
            ids.push_back(j);
    }
    return ids;
}

bool DemoSequence::write(const std::string& directory, std::string& error) const
{
    return writeImageSequence(
        directory, imagesCount(), [this](int id) { return image(id); },
        [this](int id) { return revisitedIds(id); }, error);
}

// Reads lines of an image id followed by the ids it revisits. The result is collected in a local
// map, so truth stays as it was when a line is refused.
bool DemoSequence::readGroundTruth(const std::string& path, std::map<int, std::vector<int>>& truth, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    std::map<int, std::vector<int>> read;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.empty() || line[0] == '#' || line[0] == '%')
            continue;
        std::istringstream fields(line);
        int id = 0;
        if (!(fields >> id) || id < 1) {
            error = "\"" + path + "\" line " + std::to_string(lineNumber) + ": no image id";
            return false;
        }
        std::vector<int> ids;
        int j = 0;
        while (fields >> j)
            ids.push_back(j);
        // Extraction stops at the end of the line or at text that is no number; only the first
        // sets eof. "3 1 x" is refused, "3" alone is an image without revisits.
        if (!fields.eof()) {
            error = "\"" + path + "\" line " + std::to_string(lineNumber) + ": not a list of ids";
            return false;
        }
        // A repeated id replaces its earlier list. Empty lists are kept, since scoreLoopClosures()
        // counts their images.
        read[id] = ids;
    }
    truth.swap(read);
    return true;
}

// Ids of 0 or below in acceptedLoops mean no loop. With truth 1: none, 2: 1, 3: 1 and loops 2 to 1
// and 3 to 2, the score is 3 images, 2 revisits, 2 accepted, 1 correct. The map holds one loop per
// image, so a correct loop is also one detected revisit.
LoopClosureScore scoreLoopClosures(const std::map<int, std::vector<int>>& truth,
                                   const std::map<int, int>& acceptedLoops)
{
    LoopClosureScore score;
    score.images = static_cast<int>(truth.size());
    for (const auto& t : truth)
        score.revisits += t.second.empty() ? 0 : 1;
    for (const auto& loop : acceptedLoops) {
        if (loop.second <= 0)
            continue;
        ++score.accepted;
        const auto t = truth.find(loop.first);
        if (t != truth.end() && std::find(t->second.begin(), t->second.end(), loop.second) != t->second.end()) {
            ++score.correct;
            ++score.detectedRevisits;
        }
    }
    return score;
}

} // namespace zelmar
