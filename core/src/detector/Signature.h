#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "detector/SortedVectorMap.h"

namespace zelmar {

// Visual word id to the keypoint it was seen at (a word may repeat, in the
// order the keypoints came).
using WordKeypoints = SortedVectorMultimap<int, cv::KeyPoint>;
// Word id to its number of occurrences.
using WordCounts = SortedVectorUniqueMap<int, int>;

// One place of the memory: the visual words seen in an image.
struct Signature {
    int id = 0;
    // Number of similar consecutive images merged into this place.
    int weight = 0;
    WordKeypoints words;
    WordCounts wordCounts;
    cv::Mat image;
    // Places seen just before or after this one.
    std::set<int> neighbors;
    // Places this one was recognised as.
    std::set<int> loopClosureIds;

    void setWords(WordKeypoints newWords)
    {
        words = std::move(newWords);
        std::vector<std::pair<int, int>> counts;
        for (const auto& word : words) {
            if (counts.empty() || counts.back().first != word.first)
                counts.emplace_back(word.first, 0);
            ++counts.back().second;
        }
        wordCounts = WordCounts(std::move(counts));
    }
};

// Shared distinct words over the larger distinct word count, in [0, 1].
float signatureSimilarity(const Signature& a, const Signature& b);

} // namespace zelmar
