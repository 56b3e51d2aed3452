#pragma once

// A plain ORB bag-of-words loop closure matcher over OpenCV, the figure the
// detector is compared with: ORB keypoints and binary descriptors, a
// vocabulary tree trained by k-means on other photographs than the route's
// (branching 10, depth 3: about 1,000 words), tf-idf vectors compared by
// their L1 distance through an inverted index. Each image is matched with
// the earlier images outside its recent window; the best one and its score
// are its loop closure hypothesis.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/hal/hal.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

class OrbBagOfWords {
public:
    static constexpr int kBranching = 10;
    static constexpr int kDepth = 3;

    explicit OrbBagOfWords(int features = 500) : _orb(cv::ORB::create(features)) {}

    // Trains the vocabulary on views of the photographs (each scaled as the
    // routes scale theirs, then swept by views of the route's size); false
    // when they give too few descriptors.
    bool train(const std::vector<std::string>& photos, const cv::Size& viewSize)
    {
        cv::Mat descriptors;
        std::vector<int> imageOf;
        int image = 0;
        for (const std::string& path : photos) {
            const cv::Mat photo = cv::imread(path, cv::IMREAD_GRAYSCALE);
            if (photo.empty())
                continue;
            const double scale = 2.2 * viewSize.width / photo.cols;
            cv::Mat scene;
            cv::resize(photo, scene, cv::Size(), scale, scale, cv::INTER_AREA);
            for (int y = 0; y + viewSize.height <= scene.rows; y += viewSize.height / 2) {
                for (int x = 0; x + viewSize.width <= scene.cols; x += viewSize.width / 2) {
                    std::vector<cv::KeyPoint> keypoints;
                    cv::Mat d;
                    _orb->detectAndCompute(scene(cv::Rect(x, y, viewSize.width, viewSize.height)), cv::noArray(),
                                           keypoints, d);
                    if (d.empty())
                        continue;
                    descriptors.push_back(d);
                    imageOf.insert(imageOf.end(), static_cast<size_t>(d.rows), image);
                    ++image;
                }
            }
        }
        if (descriptors.rows < kBranching * kBranching * kBranching)
            return false;
        _nodes.clear();
        _nodes.emplace_back();
        std::vector<int> all(static_cast<size_t>(descriptors.rows));
        for (int r = 0; r < descriptors.rows; ++r)
            all[static_cast<size_t>(r)] = r;
        cv::RNG rng(12345);
        split(0, descriptors, all, 0, rng);
        // Inverse document frequency over the training views.
        std::vector<std::vector<char>> seen(static_cast<size_t>(_words),
                                            std::vector<char>(static_cast<size_t>(image), 0));
        for (int r = 0; r < descriptors.rows; ++r)
            seen[static_cast<size_t>(quantize(descriptors.ptr(r)))]
                [static_cast<size_t>(imageOf[static_cast<size_t>(r)])] = 1;
        _idf.assign(static_cast<size_t>(_words), 0.0f);
        for (int w = 0; w < _words; ++w) {
            const double n = static_cast<double>(
                std::count(seen[static_cast<size_t>(w)].begin(), seen[static_cast<size_t>(w)].end(), 1));
            _idf[static_cast<size_t>(w)] = static_cast<float>(std::log(image / std::max(1.0, n)));
        }
        return true;
    }

    int words() const { return _words; }

    // Forgets the images matched so far (the vocabulary stays).
    void reset()
    {
        _index.clear();
        _images = 0;
    }

    struct Match {
        int id = 0;
        float score = 0.0f;
    };
    // Describes the image, matches it with the images added before the last
    // `window` ones and adds it as image `id`.
    Match process(const cv::Mat& image, int id, int window)
    {
        cv::Mat grey;
        if (image.channels() == 3)
            cv::cvtColor(image, grey, cv::COLOR_BGR2GRAY);
        else
            grey = image;
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        _orb->detectAndCompute(grey, cv::noArray(), keypoints, descriptors);
        // The L1-normalised tf-idf vector.
        std::map<int, float> vector;
        for (int r = 0; r < descriptors.rows; ++r) {
            const int w = quantize(descriptors.ptr(r));
            vector[w] += _idf[static_cast<size_t>(w)];
        }
        float total = 0.0f;
        for (const auto& v : vector)
            total += v.second;
        Match best;
        std::unordered_map<int, float> scores;
        for (auto& v : vector) {
            v.second = total > 0.0f ? v.second / total : 0.0f;
            const auto posting = _index.find(v.first);
            if (posting == _index.end())
                continue;
            // For unit L1 vectors, 1 - |a - b|/2 sums over the words both hold.
            for (const auto& p : posting->second)
                if (p.first <= id - window)
                    scores[p.first] += 0.5f * (v.second + p.second - std::abs(v.second - p.second));
        }
        for (const auto& s : scores)
            if (s.second > best.score || (s.second == best.score && s.first < best.id))
                best = {s.first, s.second};
        for (const auto& v : vector)
            if (v.second > 0.0f)
                _index[v.first].emplace_back(id, v.second);
        ++_images;
        return best;
    }

private:
    struct Node {
        cv::Mat centre; // packed bits, 1 x 32 bytes
        std::vector<int> children;
        int word = -1;
    };

    // Clusters the rows of node `node` into kBranching children, down to kDepth.
    void split(int node, const cv::Mat& descriptors, const std::vector<int>& rows, int depth, cv::RNG& rng)
    {
        if (depth == kDepth || static_cast<int>(rows.size()) <= kBranching) {
            _nodes[static_cast<size_t>(node)].word = _words++;
            return;
        }
        // k-means over the bits as floats; a centre's bit is its cluster's majority.
        cv::Mat bits(static_cast<int>(rows.size()), descriptors.cols * 8, CV_32F);
        for (size_t i = 0; i < rows.size(); ++i) {
            const uchar* d = descriptors.ptr(rows[i]);
            float* b = bits.ptr<float>(static_cast<int>(i));
            for (int k = 0; k < descriptors.cols * 8; ++k)
                b[k] = (d[k / 8] >> (k % 8)) & 1 ? 1.0f : 0.0f;
        }
        cv::Mat labels, centres;
        cv::setRNGSeed(static_cast<int>(rng.next()));
        cv::kmeans(bits, kBranching, labels, cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 8, 0.1),
                   1, cv::KMEANS_PP_CENTERS, centres);
        std::vector<std::vector<int>> parts(kBranching);
        for (size_t i = 0; i < rows.size(); ++i)
            parts[static_cast<size_t>(labels.at<int>(static_cast<int>(i)))].push_back(rows[i]);
        for (int c = 0; c < kBranching; ++c) {
            if (parts[static_cast<size_t>(c)].empty())
                continue;
            Node child;
            child.centre = cv::Mat::zeros(1, descriptors.cols, CV_8U);
            for (int k = 0; k < descriptors.cols * 8; ++k)
                if (centres.at<float>(c, k) > 0.5f)
                    child.centre.at<uchar>(0, k / 8) |= static_cast<uchar>(1 << (k % 8));
            const int index = static_cast<int>(_nodes.size());
            _nodes.push_back(child);
            _nodes[static_cast<size_t>(node)].children.push_back(index);
            split(index, descriptors, parts[static_cast<size_t>(c)], depth + 1, rng);
        }
    }

    int quantize(const uchar* descriptor) const
    {
        int node = 0;
        while (_nodes[static_cast<size_t>(node)].word < 0) {
            int best = -1, bestDistance = 1 << 30;
            for (const int child : _nodes[static_cast<size_t>(node)].children) {
                const int d = cv::hal::normHamming(descriptor, _nodes[static_cast<size_t>(child)].centre.ptr(), 32);
                if (d < bestDistance) {
                    bestDistance = d;
                    best = child;
                }
            }
            node = best;
        }
        return _nodes[static_cast<size_t>(node)].word;
    }

    cv::Ptr<cv::ORB> _orb;
    std::vector<Node> _nodes;
    int _words = 0;
    std::vector<float> _idf;
    // Word to (image, weight) of the images that hold it.
    std::unordered_map<int, std::vector<std::pair<int, float>>> _index;
    int _images = 0;
};
