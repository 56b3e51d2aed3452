#pragma once

#include <map>
#include <set>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

namespace zelmar {

// One place of the memory: the visual words seen in an image.
struct Signature {
    int id = 0;
    // Number of similar consecutive images merged into this place.
    int weight = 0;
    // Visual word id to the keypoint it was seen at (a word may repeat).
    std::multimap<int, cv::KeyPoint> words;
    // Word id to its number of occurrences.
    std::map<int, int> wordCounts;
    cv::Mat image;
    // Places seen just before or after this one.
    std::set<int> neighbors;
    // Places this one was recognised as.
    std::set<int> loopClosureIds;

    void setWords(const std::multimap<int, cv::KeyPoint>& newWords)
    {
        words = newWords;
        wordCounts.clear();
        for (const auto& word : words)
            ++wordCounts[word.first];
    }
};

// Shared distinct words over the larger distinct word count, in [0, 1].
float signatureSimilarity(const Signature& a, const Signature& b);

} // namespace zelmar
