// ctest-labels: threads
#include <QtTest>

#include <opencv2/core.hpp>

#include "detector/Memory.h"
#include "detector/VWDictionary.h"
#include "memory/LongTermMemory.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

constexpr int kWordsPerPlace = 60;
constexpr int kPlaces = 60;

// The memory of one session on a database: the dictionary, the places and
// the long-term memory, as the detector wires them.
struct Session {
    VWDictionary dictionary;
    Memory memory;
    LongTermMemory ltm{memory, dictionary};

    explicit Session(const QString& path)
    {
        VWDictionary::Options words;
        words.nnStrategy = VWDictionary::kNNKdTree;
        words.parallelized = false; // the same index every run
        dictionary.setOptions(words);
        Memory::Options places;
        places.maxStMemSize = 1;
        places.similarityThr = 1.0f; // no merge: each image is a place
        memory.setOptions(places);
        LongTermMemory::Options lt;
        lt.timeThr = 0.1f;
        lt.delayRequired = 0;
        lt.recentWmRatio = 0.0f;
        lt.minSignaturesToSave = 1;
        lt.wordsKeptInRam = 0;
        ltm.setOptions(lt);
        std::string error;
        if (!ltm.open(path.toStdString(), {}, error) || !ltm.restoreWords(error))
            qFatal("cannot open the memory: %s", error.c_str());
        ltm.loadAll();
    }
    ~Session() { ltm.close(); }

    // A place of its own random descriptors, made as an image makes it.
    Signature add(int id, const cv::Mat& descriptors)
    {
        Signature s;
        s.id = id;
        s.weight = 0;
        std::multimap<int, cv::KeyPoint> words;
        for (const int word : dictionary.quantize(descriptors))
            words.emplace(word, cv::KeyPoint(1.0f, 1.0f, 3.0f));
        s.setWords(words);
        memory.add(s);
        ltm.handOffTrash(id, cv::Mat());
        return s;
    }
};

cv::Mat descriptorsOf(int place)
{
    cv::Mat descriptors(kWordsPerPlace, 32, CV_32F);
    cv::RNG rng(static_cast<uint64_t>(place));
    rng.fill(descriptors, cv::RNG::UNIFORM, -1.0f, 1.0f);
    return descriptors;
}

bool holdsAll(const VWDictionary& dictionary, const Signature& s)
{
    for (const auto& word : s.wordCounts)
        if (!dictionary.contains(word.first))
            return false;
    return true;
}

} // namespace

class TestMemoryWords : public QObject {
    Q_OBJECT

private slots:
    void longTermWordsLeaveAndComeBackWithTheirPlace_data()
    {
        QTest::addColumn<bool>("restarted");
        QTest::newRow("same session") << false;
        QTest::newRow("after a restart") << true;
    }

    // Words only long-term places hold leave the dictionary; the place found
    // again by its words (in the database) brings them back, and images of
    // it quantize to them again. A restart finds the stored places too.
    void longTermWordsLeaveAndComeBackWithTheirPlace()
    {
        QFETCH(bool, restarted);
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        auto session = std::make_unique<Session>(path);
        std::vector<Signature> places;
        for (int id = 1; id <= kPlaces; ++id)
            places.push_back(session->add(id, descriptorsOf(id)));
        const int wordsBefore = session->dictionary.size();
        // The words reach the database before they may leave RAM.
        session->ltm.waitSaver();
        LongTermMemory::ImageTime late;
        late.processing = 1.0f; // ten times the limit, image after image: most places leave
        int transferred = 0;
        for (int image = 0; image < kPlaces; ++image)
            transferred += session->ltm.transfer(late, 0, {}, 0);
        QVERIFY(transferred > kPlaces / 2);
        session->ltm.handOffTrash(0, cv::Mat());
        // The second place: the first one stays as the end of its stretch.
        const Signature& first = places[1];
        QVERIFY(!session->memory.signature(first.id));
        QVERIFY(session->dictionary.size() < wordsBefore - 2000);
        QVERIFY(!holdsAll(session->dictionary, first));
        // A place still in memory keeps every word.
        QVERIFY(holdsAll(session->dictionary, places.back()));

        if (restarted) {
            session.reset();
            session = std::make_unique<Session>(path);
            QVERIFY(!session->memory.signature(first.id));
            QVERIFY(!holdsAll(session->dictionary, first));
        }
        session->ltm.waitSaver();
        int found = 0;
        const int back = session->ltm.retrieveRevisited(first, 1, 2, found);
        QVERIFY(back > 0);
        QCOMPARE(found, first.id);
        QVERIFY(session->memory.signature(first.id));
        QVERIFY(holdsAll(session->dictionary, first));
        std::vector<int> expected;
        for (const auto& word : first.words)
            expected.push_back(word.first);
        std::vector<int> quantized = session->dictionary.quantize(descriptorsOf(first.id));
        std::sort(quantized.begin(), quantized.end());
        QCOMPARE(quantized, expected);
    }

    void slowImagesMoveOutTheLightestPlacesAFewAtATime_data()
    {
        QTest::addColumn<int>("slowImages");
        QTest::addColumn<float>("seconds");
        QTest::newRow("one image a hundred times too slow") << 1 << 10.0f;
        QTest::newRow("a few slow images") << 4 << 0.3f;
        QTest::newRow("every image slow") << 2 * kPlaces << 0.3f;
    }

    // A time spike moves out a few places, never the memory; slow image
    // after slow image WM shrinks to its floor and no further, the places
    // seen again staying. Once one of them is recognised, its neighbours
    // come back from the database with their words.
    void slowImagesMoveOutTheLightestPlacesAFewAtATime()
    {
        QFETCH(int, slowImages);
        QFETCH(float, seconds);
        constexpr int kFloor = 10;
        constexpr int kMaxPerImage = 3;
        const std::vector<int> weighted{5, 20, 40};
        QTemporaryDir dir;
        Session session(dir.filePath("LTM.db"));
        LongTermMemory::Options options = session.ltm.options();
        options.minWorkingMemory = kFloor;
        session.ltm.setOptions(options);
        for (int id = 1; id <= kPlaces; ++id)
            session.add(id, descriptorsOf(id));
        for (const int id : weighted)
            session.memory.addWeight(id, 2);
        session.ltm.waitSaver();

        LongTermMemory::ImageTime slow;
        slow.processing = seconds;
        int size = static_cast<int>(session.memory.workingMemory().size());
        for (int image = 0; image < slowImages; ++image) {
            const int transferred = session.ltm.transfer(slow, 0, {}, 0);
            session.ltm.handOffTrash(0, cv::Mat());
            const int now = static_cast<int>(session.memory.workingMemory().size());
            QCOMPARE(now, size - transferred);
            QVERIFY(transferred <= kMaxPerImage);
            QVERIFY(transferred > 0 || now == kFloor);
            QVERIFY(now >= kFloor);
            size = now;
        }
        // Every other place of no weight left first, the oldest first, the
        // oldest place staying as the end of the stretch; the weighted ones stay.
        QVERIFY(session.memory.inWorkingMemory(1));
        QVERIFY(!session.memory.signature(2));
        if (slowImages > 1 && slowImages < kPlaces)
            QVERIFY(session.memory.inWorkingMemory(3) && !session.memory.signature(4));
        for (const int id : weighted)
            QVERIFY2(session.memory.inWorkingMemory(id), qPrintable(QString::number(id)));
        if (slowImages < kPlaces)
            return;
        QCOMPARE(size, kFloor);

        session.ltm.waitSaver();
        const int recognised = weighted[1];
        QVERIFY(!session.memory.signature(recognised - 1) && !session.memory.signature(recognised + 1));
        QCOMPARE(session.ltm.retrieve(recognised, 1, 2), 2);
        for (const int id : {recognised - 1, recognised + 1}) {
            const Signature* back = session.memory.signature(id);
            QVERIFY(back && session.memory.inWorkingMemory(id));
            QVERIFY(holdsAll(session.dictionary, *back));
        }
    }

    // A new word never takes the id of a word that left RAM or stayed on disk.
    void newWordsNeverReuseIdsOfWordsOutOfRam()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        int last = 0;
        {
            Session session(path);
            for (int id = 1; id <= 3; ++id)
                session.add(id, descriptorsOf(id));
            last = session.dictionary.lastId();
            std::string error;
            QVERIFY(session.ltm.saveAll(error));
        }
        Session session(path);
        QCOMPARE(session.dictionary.lastId(), last);
        const Signature s = session.add(100, descriptorsOf(100));
        for (const auto& word : s.wordCounts)
            QVERIFY(word.first > last);
    }

    // A view recognised as an older place is folded into it: the place the
    // database keeps is the older one with the newer view's words and both
    // views' neighbours, the newer one stored only as its child, also for a
    // restarted session.
    void aFoldedViewIsStoredAsItsOlderPlace()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("LTM.db");
        auto session = std::make_unique<Session>(path);
        for (int id = 1; id <= 6; ++id)
            session->add(id, descriptorsOf(id));
        // Three quarters of place 2's view, and a quarter of its own.
        cv::Mat view = descriptorsOf(2).rowRange(0, kWordsPerPlace * 3 / 4).clone();
        view.push_back(descriptorsOf(100).rowRange(0, kWordsPerPlace / 4));
        const Signature seven = session->add(7, view);
        session->memory.addLoopClosure(7, 2);
        Signature eight;
        eight.id = 8;
        eight.setWords(WordKeypoints(std::vector<std::pair<int, cv::KeyPoint>>{{1, cv::KeyPoint()}}));
        session->memory.add(eight);
        QCOMPARE(session->memory.enteredWorkingMemory(), std::vector<int>{7});
        WordKeypoints replaced;
        QCOMPARE(session->memory.foldIntoRevisited(7, replaced), 2);
        session->ltm.folded(7, 2, replaced);
        session->ltm.handOffTrash(8, cv::Mat());
        session->ltm.waitSaver();
        session.reset();

        session = std::make_unique<Session>(path);
        QVERIFY(!session->memory.signature(7));
        const Signature* place = session->memory.signature(2);
        QVERIFY(place);
        QCOMPARE(place->wordCounts.size(), seven.wordCounts.size());
        for (const auto& word : seven.wordCounts)
            QVERIFY(place->wordCounts.count(word.first));
        QCOMPARE(std::vector<int>(place->neighbors.begin(), place->neighbors.end()), (std::vector<int>{1, 3, 6, 8}));
        QVERIFY(place->loopClosureIds.empty());
        QVERIFY(!session->ltm.database().places().count(7));
    }
};

ZELMAR_TEST_MAIN(TestMemoryWords)
#include "tst_memorywords.moc"
