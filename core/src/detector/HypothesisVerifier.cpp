#include "detector/HypothesisVerifier.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "detector/Signature.h"

namespace zelmar {

namespace {

constexpr double kMinInlierRatio = 0.3;

// Words seen once in each signature give unambiguous point pairs.
void uniquePairs(const Signature& a, const Signature& b, std::vector<cv::Point2f>& pa, std::vector<cv::Point2f>& pb)
{
    for (const auto& word : a.wordCounts) {
        if (word.second != 1)
            continue;
        const auto other = b.wordCounts.find(word.first);
        if (other == b.wordCounts.end() || other->second != 1)
            continue;
        pa.push_back(a.words.find(word.first)->second.pt);
        pb.push_back(b.words.find(word.first)->second.pt);
    }
}

// The most pairs one turn, shift and scale maps onto their places within a
// few pixels, trying every transformation two pairs give (all of them: a
// random sample would let the same images be told apart one run and not the
// next).
int similarityInliers(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to)
{
    constexpr double kMaxError = 8.0;
    constexpr double kMinScale = 0.25, kMaxScale = 4.0;
    // The pairs the transformations are made from, enough to find a view's.
    constexpr size_t kMaxSampled = 48;
    const size_t count = std::min(from.size(), to.size());
    const size_t sampled = std::min(count, kMaxSampled);
    int best = 0;
    for (size_t i = 0; i < sampled; ++i) {
        for (size_t j = i + 1; j < sampled; ++j) {
            const cv::Point2d p = from[j] - from[i], q = to[j] - to[i];
            const double length = p.dot(p);
            if (length < 1.0)
                continue;
            // q = (a -b; b a) p
            const double a = p.dot(q) / length, b = p.cross(q) / length;
            const double scale = std::hypot(a, b);
            if (scale < kMinScale || scale > kMaxScale)
                continue;
            const cv::Point2d shift(to[i].x - (a * from[i].x - b * from[i].y), to[i].y - (b * from[i].x + a * from[i].y));
            int inliers = 0;
            for (size_t k = 0; k < count; ++k) {
                const cv::Point2d mapped(a * from[k].x - b * from[k].y + shift.x, b * from[k].x + a * from[k].y + shift.y);
                inliers += cv::norm(mapped - cv::Point2d(to[k])) <= kMaxError ? 1 : 0;
            }
            best = std::max(best, inliers);
        }
    }
    return best;
}

// Fewer pairs than this are explained by chance as well in one layout as in
// another.
constexpr int kMinLayoutInliers = 4;

// Whether the signature's words do not all lie at one point.
bool spread(const Signature& signature)
{
    if (signature.words.size() < 2)
        return false;
    const cv::Point2f first = signature.words.begin()->second.pt;
    for (const auto& word : signature.words)
        if (cv::norm(word.second.pt - first) >= 1.0)
            return true;
    return false;
}

} // namespace

bool HypothesisVerifier::Layout::mirrored() const
{
    return measured && flipped >= kMinLayoutInliers && flipped > direct;
}

bool HypothesisVerifier::Layout::shown() const
{
    return !measured || direct >= kMinLayoutInliers;
}

bool HypothesisVerifier::Layout::clearlyShown() const
{
    return measured && direct >= kMinLayoutInliers && direct > 2 * flipped;
}

bool HypothesisVerifier::Layout::chance() const
{
    // A view of the place shares about half of its pairs in one layout; so
    // many pairs of a view leave the chance layouts behind.
    constexpr int kMinPairs = 8;
    return measured && pairs >= kMinPairs && direct <= flipped;
}

HypothesisVerifier::Layout HypothesisVerifier::layout(const Signature& current, const Signature& place)
{
    Layout layout;
    std::vector<cv::Point2f> pa, pb;
    uniquePairs(current, place, pa, pb);
    layout.measured = spread(current) && spread(place);
    layout.pairs = static_cast<int>(pa.size());
    layout.direct = similarityInliers(pa, pb);
    std::vector<cv::Point2f> flipped = pa;
    for (cv::Point2f& p : flipped)
        p.x = -p.x;
    layout.flipped = similarityInliers(flipped, pb);
    return layout;
}

bool HypothesisVerifier::verify(const Signature& current, const Signature& place, std::string& reason) const
{
    switch (_options.strategy) {
    case kSimilarity: {
        const float similarity = signatureSimilarity(current, place);
        if (similarity >= _options.similarity)
            return true;
        reason = "similarity " + std::to_string(similarity) + " < " + std::to_string(_options.similarity);
        return false;
    }
    case kEpipolar: {
        std::vector<cv::Point2f> pa, pb;
        uniquePairs(current, place, pa, pb);
        const size_t minimum = static_cast<size_t>(std::max(8, _options.matchCountMin));
        if (pa.size() < minimum) {
            reason = std::to_string(pa.size()) + " unique matches < " + std::to_string(minimum);
            return false;
        }
        std::vector<unsigned char> inliers;
        cv::Mat f;
        try {
            f = cv::findFundamentalMat(pa, pb, cv::FM_RANSAC, _options.ransacParam1, _options.ransacParam2, inliers);
        } catch (const cv::Exception& e) {
            reason = "no fundamental matrix (" + e.err + ")";
            return false;
        }
        size_t count = 0;
        for (unsigned char inlier : inliers)
            count += inlier ? 1 : 0;
        if (f.empty() || count < minimum) {
            reason = std::to_string(count) + " inliers of the fundamental matrix < " + std::to_string(minimum);
            return false;
        }
        // Any set of pairs leaves the minimal sample of 7 and some more by
        // chance as inliers: a true match explains a good share of the others.
        if (static_cast<double>(count - 7) < kMinInlierRatio * static_cast<double>(pa.size() - 7)) {
            reason = std::to_string(count) + " inliers of " + std::to_string(pa.size()) +
                     " matches: the geometry explains too few";
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}

} // namespace zelmar
