// The heap a place costs in the working memory, beside the tree maps the
// memory kept before: the place's words with their keypoints, its word
// counts, its postings in the inverted index and its share of the WM word
// frequencies. Places of the demo's shape: 400 keypoints on about 390
// distinct words, new words for every place (an incremental dictionary on
// a route seen for the first time). The dictionary's words themselves are
// not counted. Usage: bench_placememory [places]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include <opencv2/core/types.hpp>

#include "detector/Memory.h"

using namespace zelmar;

namespace {

constexpr int kKeypoints = 400;
constexpr int kRepeated = 10; // keypoints falling on a word of the place already

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// The word ids of a place: new ones, a few repeated.
std::vector<int> wordsOf(int place)
{
    std::vector<int> words;
    const int first = (place - 1) * (kKeypoints - kRepeated) + 1;
    for (int k = 0; k < kKeypoints; ++k)
        words.push_back(first + (k < kKeypoints - kRepeated ? k : k % 7));
    return words;
}

// A place and the memory's indexes as tree maps.
struct TreePlace {
    std::multimap<int, cv::KeyPoint> words;
    std::map<int, int> wordCounts;
};

struct TreeMemory {
    std::map<int, TreePlace> places;
    std::map<int, std::set<int>> postings;
    std::unordered_map<int, int> frequencies;

    void add(int id)
    {
        TreePlace& p = places[id];
        for (const int w : wordsOf(id))
            p.words.emplace(w, cv::KeyPoint(1.0f, 2.0f, 3.0f));
        for (const auto& w : p.words)
            ++p.wordCounts[w.first];
        for (const auto& w : p.wordCounts) {
            postings[w.first].insert(id);
            ++frequencies[w.first];
        }
    }
};

Memory sortedMemory(int places)
{
    Memory memory;
    Memory::Options options;
    options.maxStMemSize = 1;
    options.similarityThr = 1.0f;
    memory.setOptions(options);
    for (int id = 1; id <= places; ++id) {
        std::vector<std::pair<int, cv::KeyPoint>> words;
        for (const int w : wordsOf(id))
            words.emplace_back(w, cv::KeyPoint(1.0f, 2.0f, 3.0f));
        Signature s;
        s.id = id;
        s.setWords(WordKeypoints(std::move(words)));
        memory.add(std::move(s));
    }
    return memory;
}

} // namespace

int main(int argc, char** argv)
{
    const int places = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    size_t before = heapInUse();
    double treeBytes = 0, sortedBytes = 0;
    {
        TreeMemory tree;
        for (int id = 1; id <= places; ++id)
            tree.add(id);
        treeBytes = static_cast<double>(heapInUse() - before) / places;
    }
    before = heapInUse();
    {
        const Memory memory = sortedMemory(places);
        sortedBytes = static_cast<double>(heapInUse() - before) / places;
        std::printf("%d places, %zu in WM, %d keypoints each\n", places, memory.workingMemory().size(), kKeypoints);
    }
    std::printf("heap per place: tree maps %.1f KB, sorted vectors %.1f KB (%.2fx less)\n", treeBytes / 1024.0,
                sortedBytes / 1024.0, sortedBytes > 0 ? treeBytes / sortedBytes : 0.0);
    return 0;
}
