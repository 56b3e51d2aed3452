// ctest-labels: threads
#include <QtTest>

#include <algorithm>
#include <set>

#include <opencv2/core.hpp>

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
    void quantizeAgreesWithExactSearch_data();
    void quantizeAgreesWithExactSearch();
    void removedWordsLeaveEveryChunk_data();
    void removedWordsLeaveEveryChunk();
    void wordsComeBackUnderTheirIds_data();
    void wordsComeBackUnderTheirIds();
    void idsSurviveANewChunkSize();
    void assignedOverOneBeingIndexed();
};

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

QTEST_GUILESS_MAIN(TestVWDictionary)
#include "tst_vwdictionary.moc"
