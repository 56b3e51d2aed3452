#include <QtTest>

#include <limits>

#include "detector/Memory.h"

using namespace zelmar;

namespace {

// A place holding words first to last, each once.
Signature placeOf(int id, int first, int last)
{
    std::vector<std::pair<int, cv::KeyPoint>> words;
    for (int w = first; w <= last; ++w)
        words.emplace_back(w, cv::KeyPoint(static_cast<float>(w), 0.0f, 3.0f));
    Signature s;
    s.id = id;
    s.setWords(WordKeypoints(std::move(words)));
    return s;
}

// Place id holding words 100 id to 100 id + 9, or, as a view of place
// revisited, its first "shared" words and its own for the rest.
Signature viewOf(int id, int revisited = 0, int shared = 0)
{
    std::vector<std::pair<int, cv::KeyPoint>> words;
    for (int w = 0; w < 10; ++w)
        words.emplace_back(w < shared ? 100 * revisited + w : 100 * id + w, cv::KeyPoint(static_cast<float>(w), 0.0f, 3.0f));
    Signature s;
    s.id = id;
    s.setWords(WordKeypoints(std::move(words)));
    return s;
}

// Places 1 to count in a chain, each reaching WM as the next one comes; views
// maps a place to the place it is a view of.
// Each image a place of its own, the oldest of STM reaching WM as the next
// image comes once STM holds stmSize.
void keepImagesApart(Memory& memory, int stmSize)
{
    Memory::Options options;
    options.maxStMemSize = stmSize;
    options.similarityThr = 1.0f;
    memory.setOptions(options);
}

void addChain(Memory& memory, int count, const std::map<int, int>& views = {}, int shared = 6)
{
    keepImagesApart(memory, 1);
    for (int id = 1; id <= count; ++id) {
        const auto view = views.find(id);
        memory.add(view == views.end() ? viewOf(id) : viewOf(id, view->second, shared));
    }
}

std::vector<int> sorted(std::set<int> ids)
{
    return std::vector<int>(ids.begin(), ids.end());
}

float virtualPlaceScore(const Memory& memory, const Signature& image)
{
    float virtualPlace = 0.0f, chance = 0.0f;
    memory.computeScores(image, {}, virtualPlace, chance);
    return virtualPlace;
}

} // namespace

class TestMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPlaceEnteringWmIsTold();
    void foldingTakesTheOlderPlaceOfALoopClosure_data();
    void foldingTakesTheOlderPlaceOfALoopClosure();
    void foldedPlaceIsFoundByItsNewestWords();
    void virtualPlaceHoldsTheWordsMostPlacesShare_data();
    void virtualPlaceHoldsTheWordsMostPlacesShare();
    void weightsSaturateInsteadOfOverflowing_data();
    void weightsSaturateInsteadOfOverflowing();
};

void TestMemory::weightsSaturateInsteadOfOverflowing_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("folded");
    constexpr int kMax = std::numeric_limits<int>::max();
    QTest::newRow("ordinary") << 5 << 2 << 8;
    // A weight read from a file someone else wrote.
    QTest::newRow("near the largest int") << kMax - 1 << 2 << kMax;
    QTest::newRow("the largest int") << kMax << kMax << kMax;
}

void TestMemory::weightsSaturateInsteadOfOverflowing()
{
    QFETCH(int, stored);
    QFETCH(int, added);
    QFETCH(int, folded);
    Memory memory;
    addChain(memory, 8, {{6, 2}});
    memory.addWeight(2, stored);
    memory.addWeight(2, added);
    const int expected = static_cast<int>(std::min<long long>(static_cast<long long>(stored) + added, std::numeric_limits<int>::max()));
    QCOMPARE(memory.signature(2)->weight, expected);
    memory.addLoopClosure(6, 2);
    memory.addWeight(6, 1);
    WordKeypoints replaced;
    QCOMPARE(memory.foldIntoRevisited(6, replaced), 2);
    QCOMPARE(memory.signature(2)->weight, folded);
}

void TestMemory::aPlaceEnteringWmIsTold()
{
    Memory memory;
    keepImagesApart(memory, 2);
    memory.add(placeOf(1, 1, 10));
    memory.add(placeOf(2, 11, 20));
    QVERIFY(memory.enteredWorkingMemory().empty());
    memory.add(placeOf(3, 21, 30));
    QCOMPARE(memory.enteredWorkingMemory(), std::vector<int>{1});
    memory.add(placeOf(4, 31, 40));
    QCOMPARE(memory.enteredWorkingMemory(), std::vector<int>{2});
}

void TestMemory::foldingTakesTheOlderPlaceOfALoopClosure_data()
{
    QTest::addColumn<int>("newer");
    QTest::addColumn<int>("revisited");
    QTest::addColumn<bool>("revisitedTakenOut");
    QTest::addColumn<int>("foldedInto");
    QTest::addColumn<bool>("previousToo");
    QTest::addColumn<int>("shared");
    QTest::addColumn<std::vector<int>>("neighbours");
    // Chain 1-2-...-8 (8 in STM); place "newer", a view of "shared" of the
    // ten words of place "revisited", was recognised as it (and the place
    // before it too, folded first: previousToo); neighbours: those of the
    // place that stays.
    QTest::newRow("the older place takes the newer one") << 6 << 2 << false << 2 << false << 6
                                                         << std::vector<int>{1, 3, 5, 7};
    QTest::newRow("half the words are the same scene") << 6 << 2 << false << 2 << false << 5
                                                       << std::vector<int>{1, 3, 5, 7};
    QTest::newRow("a view of another scene stays a place") << 6 << 2 << false << 0 << false << 4
                                                           << std::vector<int>{5, 7};
    QTest::newRow("a place is folded into no newer one") << 2 << 6 << false << 0 << false << 6
                                                         << std::vector<int>{1, 3};
    QTest::newRow("nothing is folded into a place out of WM") << 6 << 2 << true << 0 << false << 6
                                                              << std::vector<int>{5, 7};
    QTest::newRow("a place of STM is not folded") << 8 << 2 << false << 0 << false << 6 << std::vector<int>{7};
    // The camera moving on from the place it is at.
    QTest::newRow("the next place is no other view") << 3 << 2 << false << 0 << false << 6
                                                     << std::vector<int>{2, 4};
    // The place keeps the first view of the visit, not the words of the
    // views after it along the path.
    QTest::newRow("the next view of the same visit stays a place") << 6 << 2 << false << 0 << true << 6
                                                                   << std::vector<int>{2, 7};
}

void TestMemory::foldingTakesTheOlderPlaceOfALoopClosure()
{
    QFETCH(int, newer);
    QFETCH(int, revisited);
    QFETCH(bool, revisitedTakenOut);
    QFETCH(int, foldedInto);
    QFETCH(bool, previousToo);
    QFETCH(int, shared);
    QFETCH(std::vector<int>, neighbours);
    Memory memory;
    std::map<int, int> views{{newer, revisited}};
    if (previousToo)
        views[newer - 1] = revisited;
    addChain(memory, 8, views, shared);
    WordKeypoints replaced;
    if (previousToo) {
        memory.addLoopClosure(newer - 1, revisited);
        QCOMPARE(memory.foldIntoRevisited(newer - 1, replaced), revisited);
    }
    memory.addLoopClosure(newer, revisited);
    memory.addWeight(revisited, 2);
    memory.addWeight(newer, 1);
    Signature taken;
    if (revisitedTakenOut)
        QVERIFY(memory.takeOut(revisited, taken));
    const size_t wmBefore = memory.workingMemory().size();

    replaced.clear();
    QCOMPARE(memory.foldIntoRevisited(newer, replaced), foldedInto);
    const int stays = foldedInto ? foldedInto : newer;
    const Signature& place = *memory.signature(stays);
    QCOMPARE(sorted(place.neighbors), neighbours);
    if (!foldedInto) {
        QVERIFY(replaced.empty());
        QCOMPARE(memory.workingMemory().size(), wmBefore);
        QCOMPARE(memory.signature(revisited) != nullptr, !revisitedTakenOut);
        return;
    }
    QVERIFY(!memory.signature(newer));
    QCOMPARE(memory.workingMemory().size(), wmBefore - 1);
    QVERIFY(memory.inWorkingMemory(foldedInto));
    QCOMPARE(place.weight, 3);
    // The newest view's words, the older ones handed back.
    QCOMPARE(place.wordCounts.size(), size_t(10));
    QCOMPARE(place.wordCounts.count(100 * newer + 9), size_t(1));
    QCOMPARE(place.wordCounts.count(100 * revisited + 9), size_t(0));
    QCOMPARE(replaced.size(), size_t(10));
    QCOMPARE(replaced.count(100 * revisited + 9), size_t(1));
    // No link is left to the place folded away, nor from the place to itself.
    QVERIFY(place.loopClosureIds.empty());
    for (const auto& s : memory.signatures()) {
        QVERIFY2(!s.second.neighbors.count(newer), qPrintable(QString::number(s.first)));
        QVERIFY(!s.second.loopClosureIds.count(newer));
        QCOMPARE(s.second.neighbors.count(foldedInto), place.neighbors.count(s.first));
    }
}

void TestMemory::foldedPlaceIsFoundByItsNewestWords()
{
    Memory memory;
    addChain(memory, 8, {{6, 2}});
    memory.addLoopClosure(6, 2);
    WordKeypoints replaced;
    QCOMPARE(memory.foldIntoRevisited(6, replaced), 2);
    // The words only place 2's former view showed point at no place any
    // more; place 6's own at place 2.
    for (int word = 206; word <= 209; ++word)
        QVERIFY(!memory.holdsWord(word));
    float virtualPlace = 0.0f, chance = 0.0f;
    QVERIFY(memory.computeScores(placeOf(9, 206, 209), {}, virtualPlace, chance).empty());
    const std::map<int, float> scores = memory.computeScores(placeOf(9, 606, 609), {}, virtualPlace, chance);
    QCOMPARE(scores.size(), size_t(1));
    QCOMPARE(scores.begin()->first, 2);
}

void TestMemory::virtualPlaceHoldsTheWordsMostPlacesShare_data()
{
    QTest::addColumn<std::vector<int>>("leaving");
    QTest::addColumn<bool>("otherViewComes");
    QTest::addColumn<float>("firstWordsScore");
    QTest::addColumn<float>("otherWordsScore");
    // WM: places 1 and 2 hold words 1-10, place 3 words 11-20; the virtual
    // place holds ten words. Then places leave, and a view of words 11-20
    // may come back from the long-term memory.
    QTest::newRow("two views of the same words") << std::vector<int>{} << false << 1.0f << 0.0f;
    QTest::newRow("a view leaves, another view comes") << std::vector<int>{2} << true << 0.0f << 1.0f;
    QTest::newRow("both views leave") << std::vector<int>{1, 2} << true << 0.0f << 1.0f;
}

void TestMemory::virtualPlaceHoldsTheWordsMostPlacesShare()
{
    QFETCH(std::vector<int>, leaving);
    QFETCH(bool, otherViewComes);
    QFETCH(float, firstWordsScore);
    QFETCH(float, otherWordsScore);
    Memory memory;
    keepImagesApart(memory, 1);
    memory.add(placeOf(1, 1, 10));
    memory.add(placeOf(2, 1, 10));
    memory.add(placeOf(3, 11, 20));
    memory.add(placeOf(4, 1001, 1010)); // place 3 reaches WM
    QCOMPARE(virtualPlaceScore(memory, placeOf(9, 1, 10)), 1.0f);
    Signature out;
    for (const int id : leaving)
        QVERIFY(memory.takeOut(id, out));
    if (otherViewComes)
        QVERIFY(memory.putBack(placeOf(5, 11, 20)));
    QCOMPARE(virtualPlaceScore(memory, placeOf(9, 1, 10)), firstWordsScore);
    QCOMPARE(virtualPlaceScore(memory, placeOf(9, 11, 20)), otherWordsScore);
}

QTEST_GUILESS_MAIN(TestMemory)
#include "tst_memory.moc"
