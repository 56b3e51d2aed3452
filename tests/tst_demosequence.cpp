/*
 * Tests the generated image sequence, its ground truth file and the scoring of loop closures
 * against that truth. Images and revisits follow from the options and an id counted from 1, which
 * lets the tests compare separate objects and name expected ids outright. Writing and reading are
 * checked as a round trip in temporary directories, and refusals are checked for leaving files and
 * output arguments untouched. Scoring works on small hand-made maps and needs no images.
 */
#include <QtTest>

#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include <korvo/UFile.h>
#include <zelmar/core/DemoSequence.h>

#include "TestSupport.h"

using namespace zelmar;

namespace {

// Two laps of six give 12 images: 12.jpg is the last file, and image 7 is the first that sees a
// place again.
DemoSequence::Options tiny()
{
    DemoSequence::Options o;
    o.laps = 2;
    o.imagesPerLap = 6;
    o.width = 64;
    o.height = 48;
    return o;
}

// A file that cannot be opened gives an empty string, which still fails the comparison with the
// expected text.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// The names are needed because Q_DECLARE_METATYPE takes one macro argument, and the comma inside
// std::map<...> would split it in two.
typedef std::map<int, std::vector<int>> Truth;
typedef std::map<int, int> Loops;
Q_DECLARE_METATYPE(Truth)
Q_DECLARE_METATYPE(Loops)

class TestDemoSequence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void imagesAreDeterministic()
    {
        // Two separate objects with equal options must give the same pixels, so an image cannot
        // depend on what was drawn before it.
        const DemoSequence a, b;
        QCOMPARE(a.imagesCount(), 160);
        const cv::Mat image = a.image(7);
        QCOMPARE(image.cols, 320);
        QCOMPARE(image.rows, 240);
        QCOMPARE(image.type(), CV_8UC3);
        QCOMPARE(cv::norm(image, b.image(7), cv::NORM_INF), 0.0);
        DemoSequence::Options other;
        other.seed = 8;
        QVERIFY(cv::norm(image, DemoSequence(other).image(7), cv::NORM_L1) > 0);
        // Ids run from 1 to imagesCount(). One step outside at either end gives an empty image,
        // not an error.
        QVERIFY(a.image(0).empty());
        QVERIFY(a.image(a.imagesCount() + 1).empty());
    }

    void secondLapSeesTheSamePlacesDifferently()
    {
        const DemoSequence demo;
        // A lap has 80 images by default, so image 90 is at the place of image 10.
        const cv::Mat first = demo.image(10), second = demo.image(90);
        QVERIFY(cv::norm(first, second, cv::NORM_L1) > 0);
        // Another lighting: the mean brightness moves.
        QVERIFY(qAbs(cv::mean(first)[0] - cv::mean(second)[0]) > 3);
    }

    // In the default sequence an id of the second lap revisits the id 80 before it, as in 120 - 80
    // = 40. The first lap revisits nothing, and an id past the end gives an empty list.
    void groundTruth_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QList<int>>("revisited");
        QTest::newRow("first image") << 1 << QList<int>{};
        QTest::newRow("end of the first lap, beside its start") << 80 << QList<int>{};
        QTest::newRow("start of the second lap") << 81 << QList<int>{1};
        QTest::newRow("middle of the second lap") << 120 << QList<int>{40};
        QTest::newRow("last image") << 160 << QList<int>{80};
        QTest::newRow("outside the sequence") << 161 << QList<int>{};
    }

    void groundTruth()
    {
        QFETCH(int, id);
        QFETCH(QList<int>, revisited);
        const std::vector<int> ids = DemoSequence().revisitedIds(id);
        QCOMPARE(QList<int>(ids.begin(), ids.end()), revisited);
    }

    void writeStoresImagesAndGroundTruth()
    {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/demo";
        const DemoSequence demo(tiny());
        std::string error;
        QVERIFY2(demo.write(path, error), error.c_str());
        // The extra file is the ground truth: 12 images and one list make 13.
        QCOMPARE(UDirectory::getFileNames(path).size(), size_t(demo.imagesCount() + 1));
        const cv::Mat read = cv::imread(path + "/12.jpg");
        QCOMPARE(read.cols, 64);
        QCOMPARE(read.rows, 48);
        Truth truth;
        QVERIFY2(DemoSequence::readGroundTruth(path + "/" + DemoSequence::groundTruthFileName(), truth, error),
                 error.c_str());
        // The size is checked before the loop because truth[id] would silently add an empty list
        // for a missing id.
        QCOMPARE(int(truth.size()), demo.imagesCount());
        for (int id = 1; id <= demo.imagesCount(); ++id)
            QCOMPARE(truth[id], demo.revisitedIds(id));
        // Image 7 starts the second lap. A non-empty list here shows that the loop above did not
        // just compare empty lists.
        QVERIFY(!truth[7].empty());
        // A former demo sequence may be written again.
        QVERIFY2(demo.write(path, error), error.c_str());
    }

    // One unknown file is enough for a refusal. The error names the directory, the file keeps its
    // text and no image is written.
    void writeRefusesAForeignDirectory()
    {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString();
        {
            std::ofstream notes(path + "/notes.txt");
            notes << "keep me";
        }
        std::string error;
        QVERIFY(!DemoSequence(tiny()).write(path, error));
        QVERIFY(error.find(path) != std::string::npos);
        QCOMPARE(readAll(path + "/notes.txt"), std::string("keep me"));
        QVERIFY(!UFile::exists(path + "/1.jpg"));
    }

    void readGroundTruthRejectsMalformedFiles_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("valid");
        // Lines starting with # or % and blank lines are skipped. An id standing alone is valid
        // and means an image that revisits nothing.
        QTest::newRow("comments and empty lists") << "# header\n% other comment\n1\n2 1\n\n3 1 2\n" << true;
        QTest::newRow("text among the ids") << "1\n2 1 x\n" << false;
        QTest::newRow("no id") << "abc\n" << false;
        QTest::newRow("id 0") << "0 1\n" << false;
    }

    void readGroundTruthRejectsMalformedFiles()
    {
        QFETCH(QString, content);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/truth.txt";
        {
            std::ofstream out(path);
            out << content.toStdString();
        }
        // The entry for 99 is a marker: a successful read must replace it, and a failed one must
        // leave it.
        Truth truth{{99, {98}}};
        std::string error;
        QCOMPARE(DemoSequence::readGroundTruth(path, truth, error), valid);
        if (valid) {
            QCOMPARE(truth, (Truth{{1, {}}, {2, {1}}, {3, {1, 2}}}));
        } else {
            QVERIFY(error.find("line") != std::string::npos);
            QCOMPARE(truth, (Truth{{99, {98}}})); // left as it was
        }
        QVERIFY(!DemoSequence::readGroundTruth(path + ".missing", truth, error));
    }

    void scoreLoopClosures_data()
    {
        QTest::addColumn<Loops>("accepted");
        QTest::addColumn<int>("correct");
        QTest::addColumn<double>("precision");
        QTest::addColumn<double>("recall");
        QTest::newRow("nothing accepted") << Loops{} << 0 << 1.0 << 0.0;
        QTest::newRow("all revisits found") << Loops{{3, 1}, {4, 2}} << 2 << 1.0 << 1.0;
        QTest::newRow("a wrong place") << Loops{{3, 1}, {4, 1}} << 1 << 0.5 << 0.5;
        // Image 2 revisits nothing, so its loop counts against precision: 1 correct of 2 accepted
        // is 0.5. One of two revisits found makes recall 0.5 as well.
        QTest::newRow("a loop where nothing is revisited") << Loops{{2, 1}, {3, 1}} << 1 << 0.5 << 0.5;
        // An accepted id of 0 means no loop closure and is left out of the precision, which stays
        // 1 of 1.
        QTest::newRow("ids without loop closure are ignored") << Loops{{2, 0}, {3, 1}} << 1 << 1.0 << 0.5;
    }

    void scoreLoopClosures()
    {
        QFETCH(Loops, accepted);
        QFETCH(int, correct);
        QFETCH(double, precision);
        QFETCH(double, recall);
        // Four images of which two, 3 and 4, are revisits. Recall is therefore measured against 2
        // in each row, while precision is 1.0 when nothing was accepted.
        const Truth truth{{1, {}}, {2, {}}, {3, {1}}, {4, {2}}};
        // The qualification is needed because the slot has the same name and hides the function
        // inside the class.
        const LoopClosureScore score = zelmar::scoreLoopClosures(truth, accepted);
        QCOMPARE(score.images, 4);
        QCOMPARE(score.revisits, 2);
        QCOMPARE(score.correct, correct);
        QCOMPARE(score.precision(), precision);
        QCOMPARE(score.recall(), recall);
    }
};

ZELMAR_TEST_MAIN(TestDemoSequence)
#include "tst_demosequence.moc"
