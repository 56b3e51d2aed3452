// The dictionary alone: images of 200 new words each (random descriptors,
// none matches a word) quantized at full rate. Prints by 250 images the words
// in RAM, the resident memory per word, the peak resident memory and the mean
// time per image of quantize and of the words' removals and returns. With
// --keep N the oldest words leave RAM by batches once more than N are held,
// as the long-term memory releases them; with --return R as well, each image
// brings back R words that left (as a place retrieved does), which leave
// again in their turn.
// Usage: bench_dictionary [--images N] [--keep N] [--return R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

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

} // namespace

int main(int argc, char** argv)
{
    int images = 1000;
    int keep = 0;
    int back = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc)
            images = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--return") == 0 && i + 1 < argc)
            back = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--images N] [--keep N] [--return R]\n", argv[0]);
            return 2;
        }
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
