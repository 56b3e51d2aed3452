#include "detector/HypothesisVerifier.h"

#include <algorithm>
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

// Pairs a turn, shift and scale maps onto their places within a few pixels.
int similarityInliers(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to)
{
    constexpr double kMaxError = 8.0;
    std::vector<unsigned char> inliers;
    if (from.size() < 2 || cv::estimateAffinePartial2D(from, to, inliers, cv::RANSAC, kMaxError).empty())
        return 0;
    return static_cast<int>(std::count(inliers.begin(), inliers.end(), 1));
}

} // namespace

bool HypothesisVerifier::mirrored(const Signature& current, const Signature& place)
{
    // Fewer pairs than this are explained as well either way.
    constexpr int kMinMirroredInliers = 5;
    std::vector<cv::Point2f> pa, pb;
    uniquePairs(current, place, pa, pb);
    if (static_cast<int>(pa.size()) < kMinMirroredInliers)
        return false;
    std::vector<cv::Point2f> flipped = pa;
    for (cv::Point2f& p : flipped)
        p.x = -p.x;
    const int mirroredCount = similarityInliers(flipped, pb);
    return mirroredCount >= kMinMirroredInliers && mirroredCount > similarityInliers(pa, pb);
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
