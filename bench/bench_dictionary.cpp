// The dictionary alone: images of 200 new words each (random descriptors,
// none matches a word) quantized at full rate. Prints by 250 images the words
// in RAM, the resident memory per word, the peak resident memory and the mean
// time per image of quantize and of the words' removals and returns. With
// --keep N the oldest words leave RAM by batches once more than N are held,
// as the long-term memory releases them; with --return R as well, each image
// brings back R words that left (as a place retrieved does), which leave
// again in their turn. With --index N it measures instead the KD forest a
// chunk is searched through beside OpenCV's KD-tree index over the same N
// rows (4 trees, 64 checks, queries near rows, on 15 threads): build time,
// time per 1,000 queries, and how often each finds the exact two nearest.
// Usage: bench_dictionary [--images N] [--keep N] [--return R] | --index N
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <future>

#include <opencv2/core.hpp>
#include <opencv2/flann.hpp>

#include "detector/ChunkIndex.h"
#include "detector/VWDictionary.h"

using namespace zelmar;

namespace {

constexpr int kDimension = 64;

// A field of /proc/self/status in MB.
double statusMB(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == key) {
            double kB = 0;
            status >> kB;
            return kB / 1024.0;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return 0;
}

// The descriptor of a word, the same each time it is asked for: words that
// come back need not be kept here.
void wordRow(int id, float* row)
{
    cv::Mat r(1, kDimension, CV_32F, row);
    cv::RNG(static_cast<uint64>(id) * 7919u + 1u).fill(r, cv::RNG::UNIFORM, 0.0, 1.0);
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs search(first, count, indices, distances) over the queries on 15
// threads, five times; returns the mean time in ms and leaves the answers.
template <typename Search>
double timeSearches(int queries, int k, std::vector<int>& indices, std::vector<float>& distances, Search search)
{
    constexpr int kThreads = 15, kRounds = 5;
    indices.assign(static_cast<size_t>(queries * k), -1);
    distances.assign(indices.size(), 0.0f);
    const int per = (queries + kThreads - 1) / kThreads;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::future<void>> running;
        for (int first = 0; first < queries; first += per)
            running.push_back(std::async(std::launch::async, [&, first] {
                const int count = std::min(queries, first + per) - first;
                search(first, count, indices.data() + first * k, distances.data() + first * k);
            }));
        for (auto& r : running)
            r.get();
    }
    return msSince(start) / kRounds;
}

int compareIndexes(int rows)
{
    constexpr int kQueries = 1000, kK = 2, kTrees = 4, kChecks = 64;
    cv::RNG rng(3);
    cv::Mat words(rows, kDimension, CV_32F), queries(kQueries, kDimension, CV_32F);
    rng.fill(words, cv::RNG::NORMAL, 0.0, 1.0);
    for (int r = 0; r < rows; ++r)
        cv::normalize(words.row(r), words.row(r));
    // Words seen again, changed a little.
    for (int q = 0; q < kQueries; ++q) {
        cv::Mat noise(1, kDimension, CV_32F);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, 0.08);
        cv::normalize(cv::Mat(words.row(rng.uniform(0, rows)) + noise), queries.row(q));
    }
    cv::Mat exactDistances, exact;
    cv::batchDistance(queries, words, exactDistances, CV_32F, exact, cv::NORM_L2SQR, kK);
    const auto agreement = [&](const std::vector<int>& indices, int j) {
        int same = 0;
        for (int q = 0; q < kQueries; ++q)
            same += indices[static_cast<size_t>(q * kK + j)] == exact.at<int>(q, j) ? 1 : 0;
        return static_cast<double>(same) / kQueries;
    };
    std::vector<int> indices;
    std::vector<float> distances;

    auto start = std::chrono::steady_clock::now();
    const ChunkIndex ours(words.ptr<float>(), rows, kDimension, kTrees);
    const double oursBuild = msSince(start);
    const double oursSearch = timeSearches(kQueries, kK, indices, distances, [&](int first, int count, int* i, float* d) {
        ours.search(queries.ptr<float>(first), count, kK, kChecks, i, d);
    });
    const double oursFirst = agreement(indices, 0), oursSecond = agreement(indices, 1);

    start = std::chrono::steady_clock::now();
    const cvflann::Matrix<float> matrix(words.ptr<float>(), static_cast<size_t>(rows), kDimension);
    cvflann::KDTreeIndex<cvflann::L2<float>> theirs(matrix, cvflann::KDTreeIndexParams(kTrees));
    theirs.buildIndex();
    const double theirsBuild = msSince(start);
    const double theirsSearch = timeSearches(kQueries, kK, indices, distances, [&](int first, int count, int* i, float* d) {
        const cvflann::Matrix<float> q(queries.ptr<float>(first), static_cast<size_t>(count), kDimension);
        cvflann::Matrix<int> im(i, static_cast<size_t>(count), kK);
        cvflann::Matrix<float> dm(d, static_cast<size_t>(count), kK);
        theirs.knnSearch(q, im, dm, kK, cvflann::SearchParams(kChecks));
    });
    std::printf("%d rows        build ms  ms per 1000 queries  nearest exact  second exact\n", rows);
    std::printf("ours         %9.0f %20.1f %14.3f %13.3f\n", oursBuild, oursSearch, oursFirst, oursSecond);
    std::printf("OpenCV       %9.0f %20.1f %14.3f %13.3f\n", theirsBuild, theirsSearch, agreement(indices, 0),
                agreement(indices, 1));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int images = 1000;
    int keep = 0;
    int back = 0;
    int indexRows = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc)
            images = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--return") == 0 && i + 1 < argc)
            back = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--index") == 0 && i + 1 < argc)
            indexRows = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--images N] [--keep N] [--return R] | --index N\n", argv[0]);
            return 2;
        }
    }
    if (indexRows != 0) {
        if (indexRows < 2) {
            std::fprintf(stderr, "--index needs 2 rows at least\n");
            return 2;
        }
        return compareIndexes(indexRows);
    }
    if (images < 1 || keep < 0 || back < 0 || (back > 0 && keep == 0)) {
        std::fprintf(stderr, "--images must be positive, --keep and --return not negative, --return needs --keep\n");
        return 2;
    }
    constexpr int kWordsPerImage = 200;
    VWDictionary dictionary;
    cv::RNG rng(1);
    const double startMB = statusMB("VmRSS:");
    // Words in RAM, the oldest first, and words that left.
    std::deque<int> inRam;
    std::vector<int> left;
    double quantizeMs = 0, removeMs = 0, returnMs = 0;
    int timed = 0;
    std::printf("images    words  RSS MB  B/word  peak RSS MB  quantize ms  remove ms  return ms\n");
    for (int image = 1; image <= images; ++image) {
        cv::Mat descriptors(kWordsPerImage, kDimension, CV_32F);
        for (int r = 0; r < kWordsPerImage; ++r)
            wordRow(dictionary.lastId() + 1 + r, descriptors.ptr<float>(r));
        const int lastId = dictionary.lastId();
        auto start = std::chrono::steady_clock::now();
        const std::vector<int> ids = dictionary.quantize(descriptors);
        quantizeMs += msSince(start);
        for (const int id : ids)
            if (id > lastId)
                inRam.push_back(id);
        ++timed;
        if (back > 0 && !left.empty()) {
            // Words of a place that left long ago and words that left lately, alike.
            std::vector<int> ids;
            cv::Mat rows(0, kDimension, CV_32F);
            for (int n = 0; n < back && !left.empty(); ++n) {
                const size_t at = static_cast<size_t>(rng.uniform(0, static_cast<int>(left.size())));
                ids.push_back(left[at]);
                left[at] = left.back();
                left.pop_back();
                rows.push_back(cv::Mat(1, kDimension, CV_32F));
                wordRow(ids.back(), rows.ptr<float>(rows.rows - 1));
            }
            start = std::chrono::steady_clock::now();
            dictionary.addWords(ids, rows);
            returnMs += msSince(start);
            inRam.insert(inRam.end(), ids.begin(), ids.end());
        }
        // Batches of an eighth of the words kept, as the long-term memory does.
        if (keep > 0 && dictionary.size() > keep + keep / 8) {
            std::vector<int> leaving;
            while (dictionary.size() - static_cast<int>(leaving.size()) > keep) {
                leaving.push_back(inRam.front());
                inRam.pop_front();
            }
            start = std::chrono::steady_clock::now();
            dictionary.removeWords(leaving);
            removeMs += msSince(start);
            left.insert(left.end(), leaving.begin(), leaving.end());
        }
        if (image % 250 == 0 || image == images) {
            const double rss = statusMB("VmRSS:");
            std::printf("%6d %8d %7.0f %7.0f %12.0f %12.2f %10.2f %10.2f\n", image, dictionary.size(), rss,
                        (rss - startMB) * 1048576.0 / std::max(1, dictionary.size()), statusMB("VmHWM:"),
                        quantizeMs / timed, removeMs / timed, returnMs / timed);
            std::fflush(stdout);
            quantizeMs = removeMs = returnMs = 0;
            timed = 0;
        }
    }
    return 0;
}
