// ctest-labels: threads
#include <QtTest>

#include <algorithm>
#include <set>

#include <opencv2/core.hpp>

#include "detector/ChunkIndex.h"
#include "detector/VWDictionary.h"

using namespace zelmar;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

constexpr int kDimension = 64;
// Small chunks, so that a few dozen words span several of them; an index
// visits all the rows of such a chunk, as an exhaustive search does.
constexpr int kRowsPerChunk = 16;

// Unit rows of random directions: far apart from each other.
cv::Mat randomRows(int count, uint64 seed)
{
    cv::RNG rng(seed);
    cv::Mat rows(count, kDimension, CV_32F);
    rng.fill(rows, cv::RNG::NORMAL, 0.0, 1.0);
    for (int r = 0; r < count; ++r)
        cv::normalize(rows.row(r), rows.row(r));
    return rows;
}

// The rows seen again, slightly changed.
cv::Mat noisy(const cv::Mat& rows, uint64 seed)
{
    cv::RNG rng(seed);
    cv::Mat noise(rows.size(), CV_32F);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 0.01);
    return rows + noise;
}

VWDictionary::Options options(int strategy, bool parallelized)
{
    VWDictionary::Options o;
    o.nnStrategy = strategy;
    o.parallelized = parallelized;
    o.rowsPerChunk = kRowsPerChunk;
    return o;
}

std::vector<int> range(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Ids a search over every word gives: the nearest word when it passes the
// ratio test, a new word otherwise (numbered on from nextId).
std::vector<int> exactIds(const cv::Mat& words, const std::vector<int>& wordIds, const cv::Mat& queries,
                          float ratio, int nextId)
{
    cv::Mat normalized;
    queries.copyTo(normalized);
    for (int r = 0; r < normalized.rows; ++r)
        cv::normalize(normalized.row(r), normalized.row(r));
    cv::Mat dists, indices;
    cv::batchDistance(normalized, words, dists, CV_32F, indices, cv::NORM_L2SQR, 2);
    std::vector<int> ids;
    for (int q = 0; q < normalized.rows; ++q) {
        const bool accepted = dists.at<float>(q, 0) <= ratio * ratio * dists.at<float>(q, 1);
        ids.push_back(accepted ? wordIds[static_cast<size_t>(indices.at<int>(q, 0))] : nextId++);
    }
    return ids;
}

} // namespace

class TestVWDictionary : public QObject {
    Q_OBJECT

private slots:
    void indexFindsTheNearestRows_data();
    void indexFindsTheNearestRows();
    void quantizeAgreesWithExactSearch_data();
    void quantizeAgreesWithExactSearch();
    void removedWordsLeaveEveryChunk_data();
    void removedWordsLeaveEveryChunk();
    void wordsComeBackUnderTheirIds_data();
    void wordsComeBackUnderTheirIds();
    void idsSurviveANewChunkSize();
    void assignedOverOneBeingIndexed();
    void removedWhileChunksAreCopied_data();
    void removedWhileChunksAreCopied();
    void wordsCycledThroughTheChunkBeingFilled_data();
    void wordsCycledThroughTheChunkBeingFilled();
    void indexesBuiltAsideAnswerAsThoseBuiltInLine();
};

// A forest allowed to check every row answers as an exhaustive search does:
// the k nearest rows, nearest first, -1 past the rows it has; also over rows
// all alike or bunched on one feature, which split unevenly.
void TestVWDictionary::indexFindsTheNearestRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("trees");
    QTest::addColumn<QString>("kind");
    QTest::newRow("one row") << 1 << 2 << 4 << "random";
    QTest::newRow("fewer rows than asked") << 5 << 8 << 4 << "random";
    QTest::newRow("one tree") << 300 << 2 << 1 << "random";
    QTest::newRow("forest") << 300 << 8 << 4 << "random";
    QTest::newRow("all alike") << 200 << 3 << 4 << "alike";
    QTest::newRow("bunched on one feature") << 2000 << 2 << 4 << "bunched";
}

void TestVWDictionary::indexFindsTheNearestRows()
{
    QFETCH(int, rows);
    QFETCH(int, k);
    QFETCH(int, trees);
    QFETCH(QString, kind);
    cv::Mat words = randomRows(rows, 30);
    if (kind == "alike")
        words = cv::repeat(words.row(0), rows, 1);
    if (kind == "bunched") {
        // One feature far wider than the rest, spread as powers: most rows
        // sit on one side of its mean.
        for (int r = 0; r < rows; ++r) {
            words.row(r) *= 0.01;
            words.at<float>(r, 0) = static_cast<float>(std::pow(2.0, (r % 60) - 30));
        }
    }
    const ChunkIndex index(words.ptr<float>(), rows, kDimension, trees);
    const cv::Mat queries = noisy(randomRows(20, 31), 32);
    std::vector<int> indices(static_cast<size_t>(queries.rows * k));
    std::vector<float> distances(indices.size());
    index.search(queries.ptr<float>(), queries.rows, k, rows * trees, indices.data(), distances.data());
    const int found = std::min(k, rows);
    cv::Mat exact;
    cv::batchDistance(queries, words, exact, CV_32F, cv::noArray(), cv::NORM_L2SQR);
    for (int q = 0; q < queries.rows; ++q) {
        std::vector<float> sorted(exact.ptr<float>(q), exact.ptr<float>(q) + rows);
        std::sort(sorted.begin(), sorted.end());
        std::set<int> seen;
        for (int j = 0; j < k; ++j) {
            const size_t at = static_cast<size_t>(q * k + j);
            if (j >= found) {
                QCOMPARE(indices[at], -1);
                continue;
            }
            QVERIFY(indices[at] >= 0 && indices[at] < rows);
            QVERIFY2(seen.insert(indices[at]).second, "a row given twice");
            QCOMPARE(distances[at], exact.at<float>(q, indices[at]));
            QVERIFY(std::abs(distances[at] - sorted[static_cast<size_t>(j)]) < 1e-6f);
        }
    }
}

// Words stored over several chunks (full, indexed, being filled) answer as a
// search over all of them does.
void TestVWDictionary::quantizeAgreesWithExactSearch_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<bool>("parallelized");
    QTest::addColumn<int>("words");
    QTest::newRow("naive, within one chunk") << int(VWDictionary::kNNNaive) << false << kRowsPerChunk - 1;
    QTest::newRow("naive, many chunks") << int(VWDictionary::kNNNaive) << false << 5 * kRowsPerChunk + 3;
    QTest::newRow("tree, one full chunk") << int(VWDictionary::kNNKdTree) << false << kRowsPerChunk;
    QTest::newRow("tree, one row over") << int(VWDictionary::kNNKdTree) << false << kRowsPerChunk + 1;
    QTest::newRow("forest, many chunks") << int(VWDictionary::kNNKdForest) << false << 7 * kRowsPerChunk + 5;
    QTest::newRow("forest, indexed aside") << int(VWDictionary::kNNKdForest) << true << 7 * kRowsPerChunk + 5;
}

void TestVWDictionary::quantizeAgreesWithExactSearch()
{
    QFETCH(int, strategy);
    QFETCH(bool, parallelized);
    QFETCH(int, words);
    VWDictionary dictionary;
    dictionary.setOptions(options(strategy, parallelized));
    const cv::Mat rows = randomRows(words, 1);
    // A few images' worth at a time, as images bring them.
    for (int first = 0; first < words; first += 7) {
        const int last = std::min(words, first + 7);
        QCOMPARE(dictionary.quantize(rows.rowRange(first, last)), range(first + 1, last));
    }
    QCOMPARE(dictionary.size(), words);
    QCOMPARE(dictionary.lastId(), words);

    // Words seen again, mixed with descriptors near none of them and with
    // descriptors halfway between two words.
    cv::Mat queries = noisy(rows, 2);
    queries.push_back(randomRows(10, 3));
    for (int r = 0; r + 1 < std::min(words, 10); r += 2) {
        queries.push_back(cv::Mat(rows.row(r) * 0.65 + rows.row(r + 1) * 0.35));
        queries.push_back(cv::Mat(rows.row(r) * 0.52 + rows.row(r + 1) * 0.48));
    }
    const std::vector<int> expected = exactIds(rows, range(1, words), queries, dictionary.options().nndrRatio,
                                               words + 1);
    QCOMPARE(dictionary.quantize(queries), expected);
    QCOMPARE(dictionary.quantize(noisy(rows, 4)), range(1, words));
}

// Words leave wherever they are: chunks that empty go, chunks left half
// empty are copied together; the words left keep their ids and answers.
void TestVWDictionary::removedWordsLeaveEveryChunk_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<bool>("parallelized");
    QTest::addColumn<std::vector<int>>("removed");
    const int words = 6 * kRowsPerChunk + 4;
    std::vector<int> everyOther, acrossTwo = range(kRowsPerChunk - 3, kRowsPerChunk + 3);
    for (int id = 1; id <= words; id += 2)
        everyOther.push_back(id);
    std::vector<int> mostButAFew = range(1, words - 5);
    mostButAFew.erase(mostButAFew.begin() + 20);
    for (const int strategy : {int(VWDictionary::kNNNaive), int(VWDictionary::kNNKdForest)}) {
        const char* name = strategy == VWDictionary::kNNNaive ? "naive" : "forest";
        for (const bool parallelized : {false, true}) {
            const QByteArray tag = QByteArray(name) + (parallelized ? ", aside" : ", in line");
            QTest::newRow(tag + ": every other word") << strategy << parallelized << everyOther;
            QTest::newRow(tag + ": a whole chunk") << strategy << parallelized << range(kRowsPerChunk + 1, 2 * kRowsPerChunk);
            QTest::newRow(tag + ": across two chunks") << strategy << parallelized << acrossTwo;
            QTest::newRow(tag + ": all but a few") << strategy << parallelized << mostButAFew;
            QTest::newRow(tag + ": all of them") << strategy << parallelized << range(1, words);
        }
    }
    QTest::newRow("unknown and repeated ids") << int(VWDictionary::kNNKdForest) << false
                                              << std::vector<int>{0, -3, 5, 5, words + 9, 6, 5};
}

void TestVWDictionary::removedWordsLeaveEveryChunk()
{
    QFETCH(int, strategy);
    QFETCH(bool, parallelized);
    QFETCH(std::vector<int>, removed);
    const int words = 6 * kRowsPerChunk + 4;
    VWDictionary dictionary;
    dictionary.setOptions(options(strategy, parallelized));
    const cv::Mat rows = randomRows(words, 5);
    dictionary.quantize(rows);
    const std::set<int> gone(removed.begin(), removed.end());
    std::vector<int> keptIds;
    cv::Mat kept;
    for (int id = 1; id <= words; ++id) {
        if (!gone.count(id)) {
            keptIds.push_back(id);
            kept.push_back(rows.row(id - 1));
        }
    }
    const int inRam = words - static_cast<int>(keptIds.size());
    QCOMPARE(dictionary.removeWords(removed), inRam);
    QCOMPARE(dictionary.removeWords(removed), 0);
    QCOMPARE(dictionary.size(), static_cast<int>(keptIds.size()));
    QCOMPARE(dictionary.lastId(), words);
    for (int id = 1; id <= words; ++id)
        QCOMPARE(dictionary.contains(id), !gone.count(id));
    if (!kept.empty()) {
        // Twice: before and after a job started by the removal is taken in.
        QCOMPARE(dictionary.quantize(noisy(kept, 6)), keptIds);
        QCOMPARE(dictionary.quantize(noisy(kept, 7)), keptIds);
        cv::Mat stored = dictionary.words();
        QCOMPARE(stored.rows, kept.rows);
        QCOMPARE(cv::norm(stored, kept, cv::NORM_INF) < 1e-6, true);
    }
    // A word gone is a new word when seen again.
    const auto left = std::find_if(gone.begin(), gone.end(), [&](int id) { return id >= 1 && id <= words; });
    if (left != gone.end()) {
        const int id = *left;
        QCOMPARE(dictionary.quantize(rows.row(id - 1)), std::vector<int>{words + 1});
    }
}

// Words brought back after leaving answer under their own ids, wherever
// their rows are stored now; those still in RAM are not added twice.
void TestVWDictionary::wordsComeBackUnderTheirIds_data()
{
    QTest::addColumn<bool>("parallelized");
    QTest::addColumn<std::vector<int>>("back");
    QTest::addColumn<int>("added");
    QTest::newRow("all that left") << false << range(11, 60) << 50;
    QTest::newRow("all that left, indexed aside") << true << range(11, 60) << 50;
    QTest::newRow("some in RAM already") << false << range(1, 30) << 20;
    QTest::newRow("none") << false << range(61, 70) << 0;
}

void TestVWDictionary::wordsComeBackUnderTheirIds()
{
    QFETCH(bool, parallelized);
    QFETCH(std::vector<int>, back);
    QFETCH(int, added);
    const int words = 70;
    VWDictionary dictionary;
    dictionary.setOptions(options(VWDictionary::kNNKdForest, parallelized));
    const cv::Mat rows = randomRows(words, 8);
    dictionary.quantize(rows);
    QCOMPARE(dictionary.removeWords(range(11, 60)), 50);
    cv::Mat backRows;
    for (const int id : back)
        backRows.push_back(rows.row(id - 1));
    QCOMPARE(dictionary.addWords(back, backRows), added);
    QCOMPARE(dictionary.size(), 20 + added);
    QCOMPARE(dictionary.lastId(), words);
    std::vector<int> present;
    cv::Mat presentRows;
    for (int id = 1; id <= words; ++id) {
        if (dictionary.contains(id)) {
            present.push_back(id);
            presentRows.push_back(rows.row(id - 1));
        }
    }
    QCOMPARE(static_cast<int>(present.size()), 20 + added);
    QCOMPARE(dictionary.quantize(noisy(presentRows, 9)), present);
    // Rows of another length are refused.
    QCOMPARE(dictionary.addWords({90}, cv::Mat::ones(1, kDimension / 2, CV_32F)), 0);
    QVERIFY(!dictionary.contains(90));
}

// Chunks of another size store the same words under the same ids.
void TestVWDictionary::idsSurviveANewChunkSize()
{
    VWDictionary dictionary;
    dictionary.setOptions(options(VWDictionary::kNNKdForest, false));
    const cv::Mat rows = randomRows(50, 10);
    dictionary.quantize(rows);
    QCOMPARE(dictionary.removeWords(range(1, 10)), 10);
    VWDictionary::Options bigger = dictionary.options();
    bigger.rowsPerChunk = 3 * kRowsPerChunk;
    dictionary.setOptions(bigger);
    QCOMPARE(dictionary.size(), 40);
    QCOMPARE(dictionary.lastId(), 50);
    QCOMPARE(dictionary.quantize(noisy(rows.rowRange(10, 50), 11)), range(11, 50));
    QCOMPARE(dictionary.quantize(randomRows(1, 12)), std::vector<int>{51});
}

// The dictionary assigned over one whose chunks are being indexed aside: the
// indexing ends before those chunks go (the sanitizers see it otherwise).
void TestVWDictionary::assignedOverOneBeingIndexed()
{
    const cv::Mat rows = randomRows(30, 14);
    for (int round = 0; round < 10; ++round) {
        VWDictionary target;
        target.setOptions(options(VWDictionary::kNNKdForest, true));
        target.quantize(randomRows(8 * kRowsPerChunk, 13));
        VWDictionary source;
        source.setOptions(options(VWDictionary::kNNKdForest, true));
        source.quantize(rows);
        target = std::move(source);
        QCOMPARE(target.size(), 30);
        QCOMPARE(target.quantize(noisy(rows, 15)), range(1, 30));
    }
}

void TestVWDictionary::removedWhileChunksAreCopied_data()
{
    QTest::addColumn<bool>("parallelized");
    QTest::newRow("in line") << false;
    QTest::newRow("aside") << true;
}

// Words that leave while sparse chunks are being copied together (the copy
// holds them already) are gone from the copy too once it takes over.
void TestVWDictionary::removedWhileChunksAreCopied()
{
    QFETCH(bool, parallelized);
    constexpr int kChunk = 2048;
    const int words = 3 * kChunk + 100;
    VWDictionary dictionary;
    VWDictionary::Options o = options(VWDictionary::kNNKdForest, parallelized);
    o.rowsPerChunk = kChunk;
    dictionary.setOptions(o);
    const cv::Mat rows = randomRows(words, 11);
    dictionary.quantize(rows);
    // Every chunk indexed in line: no job runs before the removal starts one.
    o.maxLeafs += 1;
    dictionary.setOptions(o);
    // The first two chunks left under half full: copied into one.
    std::vector<int> first = range(1, 1200), second = range(kChunk + 1, kChunk + 1200);
    first.insert(first.end(), second.begin(), second.end());
    QCOMPARE(dictionary.removeWords(first), 2400);
    // At once, while the copy is made: words of both chunks it copied.
    std::vector<int> more = range(1201, 1500), more2 = range(kChunk + 1201, kChunk + 1500);
    more.insert(more.end(), more2.begin(), more2.end());
    QCOMPARE(dictionary.removeWords(more), 600);
    std::set<int> gone(first.begin(), first.end());
    gone.insert(more.begin(), more.end());
    std::vector<int> keptIds;
    cv::Mat kept, left;
    for (int id = 1; id <= words; ++id) {
        if (gone.count(id))
            left.push_back(rows.row(id - 1));
        else {
            keptIds.push_back(id);
            kept.push_back(rows.row(id - 1));
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        QCOMPARE(dictionary.quantize(noisy(kept, 12 + pass)), keptIds);
        QCOMPARE(dictionary.size(), words - 3000);
        for (const int id : more)
            QVERIFY2(!dictionary.contains(id), qPrintable(QString("word %1 came back").arg(id)));
    }
    QCOMPARE(cv::norm(dictionary.words(), kept, cv::NORM_INF) < 1e-6, true);
    // The words that left are not found again.
    const std::vector<int> ids = dictionary.quantize(left);
    const auto found = std::find_if(ids.begin(), ids.end(), [&](int id) { return gone.count(id) != 0; });
    QVERIFY2(found == ids.end(), qPrintable(QString("a word that left found as %1").arg(found == ids.end() ? 0 : *found)));
}

void TestVWDictionary::wordsCycledThroughTheChunkBeingFilled_data()
{
    QTest::addColumn<int>("strategy");
    QTest::addColumn<bool>("parallelized");
    QTest::addColumn<int>("cycles");
    QTest::newRow("tree, once") << int(VWDictionary::kNNKdTree) << false << 1;
    QTest::newRow("forest, once") << int(VWDictionary::kNNKdForest) << false << 1;
    QTest::newRow("forest, five times") << int(VWDictionary::kNNKdForest) << false << 5;
    QTest::newRow("forest, five times, indexed aside") << int(VWDictionary::kNNKdForest) << true << 5;
}

// Places come back with their words and leave again: the words pass through
// the chunk being filled until most of its rows are words gone. The words
// left still find themselves and their nearest live word, where an index
// asked for a few neighbours would find only words gone (and make new words
// of words it has).
void TestVWDictionary::wordsCycledThroughTheChunkBeingFilled()
{
    QFETCH(int, strategy);
    QFETCH(bool, parallelized);
    QFETCH(int, cycles);
    constexpr int kChunk = 8192;
    constexpr int kBatch = 1500;
    // One word in kStep stays; the batch is a multiple of it.
    constexpr int kStep = 50;
    VWDictionary dictionary;
    VWDictionary::Options o = options(strategy, parallelized);
    o.rowsPerChunk = kChunk;
    dictionary.setOptions(o);
    const cv::Mat rows = randomRows(kBatch * cycles, 21);
    std::vector<int> keptIds;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const int first = cycle * kBatch;
        // New words, an image's worth at a time (ids given: a search over
        // random rows may take one for a word it has); then the words of
        // the batch before come back, and leave again with most of this one.
        for (int r = first; r < first + kBatch; r += 300)
            QCOMPARE(dictionary.addWords(range(r + 1, r + 300), rows.rowRange(r, r + 300)), 300);
        if (cycle > 0) {
            const std::vector<int> back = range(first - kBatch + 1, first);
            QCOMPARE(dictionary.addWords(back, rows.rowRange(first - kBatch, first)), kBatch - kBatch / kStep);
        }
        std::vector<int> leaving;
        for (int id = std::max(1, first - kBatch + 1); id <= first + kBatch; ++id)
            if (id % kStep != 0)
                leaving.push_back(id);
        dictionary.removeWords(leaving);
        for (int id = first + kStep; id <= first + kBatch; id += kStep)
            keptIds.push_back(id);
        QCOMPARE(dictionary.size(), static_cast<int>(keptIds.size()));
    }
    cv::Mat kept;
    for (const int id : keptIds)
        kept.push_back(rows.row(id - 1));
    for (int pass = 0; pass < 3; ++pass)
        QCOMPARE(dictionary.quantize(noisy(kept, 22 + pass)), keptIds);
    // Halfway between two live words: the answer of a search over all of them.
    cv::Mat between;
    for (size_t i = 0; i + 1 < keptIds.size(); i += 2)
        between.push_back(cv::Mat(kept.row(static_cast<int>(i)) * 0.6 + kept.row(static_cast<int>(i) + 1) * 0.4));
    QCOMPARE(dictionary.quantize(between),
             exactIds(kept, keptIds, between, dictionary.options().nndrRatio, dictionary.lastId() + 1));
}

// An index built on another thread is taken in at the same search as one
// built in line, whenever its thread ends: an approximate search (one leaf
// checked) answers from the indexes, so both dictionaries give the same ids
// only if they search the same indexes image after image.
void TestVWDictionary::indexesBuiltAsideAnswerAsThoseBuiltInLine()
{
    VWDictionary::Options o = options(VWDictionary::kNNKdForest, false);
    o.rowsPerChunk = 1024;
    o.maxLeafs = 1;
    VWDictionary inLine, aside;
    inLine.setOptions(o);
    o.parallelized = true;
    aside.setOptions(o);
    const cv::Mat seen = randomRows(600, 40);
    for (int image = 0; image < 60; ++image) {
        // Views of earlier words and new ones, as images bring them.
        cv::Mat descriptors = noisy(seen.rowRange((image * 10) % 550, (image * 10) % 550 + 50), 41 + image);
        descriptors.push_back(randomRows(30, 200 + image));
        const std::vector<int> expected = inLine.quantize(descriptors);
        QCOMPARE(aside.quantize(descriptors), expected);
    }
    QCOMPARE(aside.size(), inLine.size());
}

QTEST_GUILESS_MAIN(TestVWDictionary)
#include "tst_vwdictionary.moc"
