// The dictionary alone: images of 200 new words each (random descriptors,
// none matches a word) quantized at full rate. Prints by 250 images the words
// in RAM, the resident memory per word, the peak resident memory and the mean
// quantize time. With --keep N the oldest words leave RAM by batches once
// more than N are held, as the long-term memory releases them.
// Usage: bench_dictionary [--images N] [--keep N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "detector/VWDictionary.h"

using namespace zelmar;

namespace {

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

} // namespace

int main(int argc, char** argv)
{
    int images = 1000;
    int keep = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--images") == 0 && i + 1 < argc)
            images = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc)
            keep = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--images N] [--keep N]\n", argv[0]);
            return 2;
        }
    }
    constexpr int kWordsPerImage = 200;
    VWDictionary dictionary;
    cv::RNG rng(1);
    const double startMB = statusMB("VmRSS:");
    int oldest = 1;
    double quantizeMs = 0;
    int timed = 0;
    std::printf("images    words  RSS MB  B/word  peak RSS MB  quantize ms\n");
    for (int image = 1; image <= images; ++image) {
        cv::Mat descriptors(kWordsPerImage, 64, CV_32F);
        rng.fill(descriptors, cv::RNG::UNIFORM, 0.0, 1.0);
        const auto start = std::chrono::steady_clock::now();
        dictionary.quantize(descriptors);
        quantizeMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        ++timed;
        // Batches of an eighth of the words kept, as the long-term memory does.
        if (keep > 0 && dictionary.size() > keep + keep / 8) {
            std::vector<int> leaving;
            for (; dictionary.size() - static_cast<int>(leaving.size()) > keep; ++oldest)
                leaving.push_back(oldest);
            dictionary.removeWords(leaving);
        }
        if (image % 250 == 0 || image == images) {
            const double rss = statusMB("VmRSS:");
            std::printf("%6d %8d %7.0f %7.0f %12.0f %12.2f\n", image, dictionary.size(), rss,
                        (rss - startMB) * 1048576.0 / std::max(1, dictionary.size()), statusMB("VmHWM:"),
                        quantizeMs / timed);
            std::fflush(stdout);
            quantizeMs = 0;
            timed = 0;
        }
    }
    return 0;
}
