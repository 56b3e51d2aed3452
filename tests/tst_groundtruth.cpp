// Ground truth readers, the precision-recall curve and the statistics table.
#include <QtTest>

#include <opencv2/imgcodecs.hpp>

#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/Statistics.h>
#include <zelmar/core/StatisticsTable.h>

#include "TestSupport.h"

using namespace zelmar;

namespace {

using SameAs = std::map<int, std::set<int>>;

// The QFile closes when the function returns, so the bytes are on disk before a reader opens the
// path. When the file cannot be created the path comes back empty, and a test that expects a
// successful read then fails with the reader's own message.
QString writeText(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(text);
    return path;
}

// A 5-image matrix: 4 revisits 1, 5 revisits 2 (given only above the diagonal).
const char* const kMatrixRows[] = {"1 0 0 1 0", "0 1 0 0 1", "0 0 1 0 0", "1 0 0 1 0", "0 0 0 0 1"};

// Joins the cells of kMatrixRows with the given separator, so that the matrix forms under test
// differ in nothing else: with "," the first row becomes "1,0,0,1,0". The leading "%" line also
// checks that a comment line is not counted as a row.
QByteArray matrixText(const char* separator)
{
    QByteArray text = "% five images\n";
    // replace edits in place, so it works on a QByteArray copy and the shared rows stay as they
    // are for the next separator.
    for (const char* row : kMatrixRows)
        text += QByteArray(row).replace(" ", separator) + "\n";
    return text;
}

// The accepted closure and the best hypothesis are separate arguments because a run can hold a
// hypothesis it did not accept: record(5, 0, 3, 0.7f, false) closes no loop, yet the curve still
// takes 5 -> 3 at 0.7 as a candidate. An id of 0 stands for none.
Statistics record(int id, int loopClosureId, int hypothesisId, float value, bool rejected)
{
    Statistics s;
    s.setRefImageId(id);
    s.setLoopClosureId(loopClosureId);
    s.addStatistic(Statistics::kLoopHighest_hypothesis_id(), static_cast<float>(hypothesisId));
    s.addStatistic(Statistics::kLoopHighest_hypothesis_value(), value);
    // Written as 0 as well as 1, so the records made here carry the same statistic names whichever
    // way the flag is set.
    s.addStatistic(Statistics::kLoopRejectedHypothesis(), rejected ? 1.0f : 0.0f);
    return s;
}

// A record of image `source` of the source, which the core made place `place`.
Statistics sourceRecord(int place, int source, int loopClosureId)
{
    // Accepted closure and hypothesis are the same place here, at 0.9, or at 0 when there is none.
    // The place and the source position may differ, as in a second run, where image 4 can be place
    // 164.
    Statistics s = record(place, loopClosureId, loopClosureId, loopClosureId ? 0.9f : 0.0f, false);
    s.addStatistic(Statistics::kSource_image_id(), static_cast<float>(source));
    return s;
}

} // namespace

class TestGroundTruth : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row writes the same truth, 4 revisits 1 and 5 revisits 2, in another notation, so one
    // set of checks serves them all. The expected form travels as an int, which QtTest can store
    // without registering the enum.
    void everyFormGivesTheSameTruth_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("form");
        QTest::newRow("list") << "GroundTruth.txt" << QByteArray("# id then revisited ids\n1\n2\n3\n4 1\n5 2\n")
                              << int(GroundTruth::Form::kList);
        // The blank line must not count as an image, and the carriage returns must not become part
        // of an id.
        QTest::newRow("list with CRLF and blank lines")
            << "truth.txt" << QByteArray("1\r\n\r\n2\r\n3\r\n4 1\r\n5 2\r\n") << int(GroundTruth::Form::kList);
        QTest::newRow("text matrix") << "truth.txt" << matrixText(" ") << int(GroundTruth::Form::kTextMatrix);
        QTest::newRow("tab matrix") << "truth.dat" << matrixText("\t") << int(GroundTruth::Form::kTextMatrix);
        QTest::newRow("csv matrix") << "truth.csv" << matrixText(",") << int(GroundTruth::Form::kTextMatrix);
        // The replacement runs after the separators are in, giving "1.0,0,0,1.0,0": reals and
        // integers stand side by side in one row, and both must be taken as cells.
        QTest::newRow("csv of reals") << "truth.csv" << matrixText(",").replace("1", "1.0")
                                      << int(GroundTruth::Form::kTextMatrix);
        // The .csv name does not fix the separator: semicolons are accepted under it as commas
        // are.
        QTest::newRow("semicolons") << "truth.csv" << matrixText(";") << int(GroundTruth::Form::kTextMatrix);
    }
    void everyFormGivesTheSameTruth()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, form);
        QTemporaryDir dir;
        GroundTruth truth;
        std::string error;
        QVERIFY2(GroundTruth::read(writeText(dir, name, content).toStdString(), truth, error), error.c_str());
        QCOMPARE(int(truth.form()), form);
        QCOMPARE(truth.imagesCount(), 5);
        // The matrix marks row 1, column 4, above the diagonal, and the map must still be keyed by
        // the later image: 4 -> {1}. The diagonal ones, an image matching itself, must leave no
        // entry. The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(truth.toSameAsMap(), (SameAs{{4, {1}}, {5, {2}}}));
        // The relation has a direction: the later image revisits the earlier one, so (4, 1) holds
        // and (1, 4) does not.
        QVERIFY(truth.isSamePlace(4, 1) && !truth.isSamePlace(1, 4) && !truth.isRevisit(3));
        // Counts the revisiting images with ids up to and including 4. Image 5 also revisits, but
        // lies past the bound, so the answer is 1 and not 2.
        QCOMPARE(truth.revisitsUpTo(4), 1);
    }

    // The white value changes from row to row because a set cell is not always written as full
    // white: a 1 in a picture of 0 and 1 looks black but must count as set.
    void binaryImagesAreMatrices_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("white");
        QTest::addColumn<int>("type");
        QTest::newRow("png") << "truth.png" << 255 << CV_8UC1;
        // The upper-case extension checks that the name is matched whatever its case.
        QTest::newRow("bmp") << "truth.BMP" << 255 << CV_8UC1;
        QTest::newRow("png of 0 and 1") << "truth.png" << 1 << CV_8UC1;
        // Read as empty (every cell 0) when scaled down to 8 bits.
        QTest::newRow("16-bit png of 0 and 1") << "truth.png" << 1 << CV_16UC1;
        QTest::newRow("16-bit png, black and white") << "truth.png" << 65535 << CV_16UC1;
    }
    void binaryImagesAreMatrices()
    {
        QFETCH(QString, name);
        QFETCH(int, white);
        QFETCH(int, type);
        QTemporaryDir dir;
        // Pixels count from 0 and images from 1, so the pixel in row 3, column 0 says that image 4
        // revisits image 1.
        cv::Mat image(5, 5, type, cv::Scalar(0));
        // Lower triangle this time: (4, 1) and (5, 2), and the diagonal.
        for (const auto& [row, column] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {3, 0}, {4, 1}})
            image.row(row).col(column).setTo(white);
        // imwrite picks the encoder from the extension. PNG and BMP are lossless, so a cell of 1
        // is still 1 when it is read back; a lossy format would blur the cells into grey levels.
        const QString path = dir.filePath(name);
        QVERIFY(cv::imwrite(path.toStdString(), image));
        GroundTruth truth;
        std::string error;
        QVERIFY2(GroundTruth::read(path.toStdString(), truth, error), error.c_str());
        QCOMPARE(int(truth.form()), int(GroundTruth::Form::kImageMatrix));
        QCOMPARE(truth.imagesCount(), 5);
        QCOMPARE(truth.toSameAsMap(), (SameAs{{4, {1}}, {5, {2}}}));
    }

    // The text in "says" is a part of the expected message. Rows and columns in the messages count
    // from 1, as the image ids do.
    void malformedInputIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("says");
        QTest::newRow("ragged matrix") << "m.txt" << QByteArray("0 1 0\n1 0\n0 0 0\n") << "row 2 has 2 values";
        // Two rows of three cells: the number of rows sets the expected width, so the first row is
        // already reported as too long.
        QTest::newRow("not square") << "m.csv" << QByteArray("0,1,0\n1,0,0\n") << "row 1 has 3 values";
        QTest::newRow("cell not 0 or 1") << "m.csv" << QByteArray("0,1\n2,0\n") << "\"2\" in column 1";
        QTest::newRow("word in csv") << "m.csv" << QByteArray("0,x\n1,0\n") << "neither 0 nor 1";
        QTest::newRow("list id not a number") << "g.txt" << QByteArray("1\n2 one\n") << "\"one\" is not an image id";
        QTest::newRow("list id zero") << "g.txt" << QByteArray("1\n0 1\n") << "ids count from 1";
        // Image 1 names image 3, which comes later. The list form must state a revisit from the
        // later image, whereas a matrix may mark it on either side of the diagonal.
        QTest::newRow("list revisits later image") << "g.txt" << QByteArray("1 3\n2\n3\n") << "only revisit earlier";
        QTest::newRow("list image twice") << "g.txt" << QByteArray("1\n2 1\n2\n") << "listed twice";
        QTest::newRow("empty") << "g.txt" << QByteArray("# nothing\n") << "holds no image";
        // The length is given because the data holds a zero byte. Without it QByteArray would stop
        // there and keep "1\n", a valid list of one image, and the row would no longer test binary
        // data.
        QTest::newRow("binary data") << "g.txt" << QByteArray("1\n\0\x01\x02", 5) << "not a text file";
        // The content has the shape of a 2 x 2 matrix, but under a .png name it has to be refused
        // as an unreadable picture.
        QTest::newRow("png that is text") << "g.png" << QByteArray("1 0\n0 1\n") << "cannot read";
    }
    void malformedInputIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString path = writeText(dir, name, content);
        // Starts out with two images instead of empty, so that a read that wrote part of its
        // result before failing would show in the count checked at the end.
        GroundTruth truth(SameAs{{2, {1}}}, 2);
        std::string error;
        QVERIFY(!GroundTruth::read(path.toStdString(), truth, error));
        QVERIFY2(QString::fromStdString(error).contains(says), error.c_str());
        QVERIFY2(QString::fromStdString(error).contains(path), "the error names the file");
        // A failed read leaves the truth it was given.
        QCOMPARE(truth.imagesCount(), 2);
    }

    void badImagesAreRefused_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("grey");
        QTest::addColumn<QString>("says");
        // The second grey is full white, which leaves the shape as the one reason to refuse this
        // picture. The next row is square, which leaves the grey level.
        QTest::newRow("not square") << 4 << 3 << 255 << "4 x 3 pixels";
        QTest::newRow("grey levels") << 4 << 4 << 128 << "not a binary image";
    }
    void badImagesAreRefused()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, grey);
        QFETCH(QString, says);
        QTemporaryDir dir;
        // cv::Mat takes rows before columns, so height comes first, while the expected message
        // puts the width first: "4 x 3 pixels".
        cv::Mat image(height, width, CV_8UC1, cv::Scalar(0));
        // With this white pixel the grey row holds three levels: 0, 128 and 255. Without it there
        // would be two, and the picture could pass for black and white.
        image.at<uchar>(0, 0) = 255;
        image.at<uchar>(1, 0) = static_cast<uchar>(grey);
        const QString path = dir.filePath("truth.png");
        QVERIFY(cv::imwrite(path.toStdString(), image));
        GroundTruth truth;
        std::string error;
        QVERIFY(!GroundTruth::read(path.toStdString(), truth, error));
        QVERIFY2(QString::fromStdString(error).contains(says), error.c_str());
    }

    void missingFileIsRefused()
    {
        GroundTruth truth;
        std::string error;
        QVERIFY(!GroundTruth::read("/no/such/truth.txt", truth, error));
        QVERIFY2(QString::fromStdString(error).contains("cannot read"), error.c_str());
    }

    // An empty "says" means that the counts agree. A matrix has a row per image and must match the
    // source exactly, while a list may stop early, because images at the end that revisit nothing
    // can be left out.
    void imagesCountMustMatch_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("sourceImages");
        QTest::addColumn<QString>("says");
        QTest::newRow("matrix too small") << matrixText(" ") << 6 << "matrix of 5 images but the source has 6";
        QTest::newRow("matrix too large") << matrixText(" ") << 4 << "matrix of 5 images but the source has 4";
        QTest::newRow("matrix of the source") << matrixText(" ") << 5 << "";
        // The list reaches image 3 and the source ends at 2, so an id points at no image. With 7
        // images, in the next row, the same list fits.
        QTest::newRow("list past the end") << QByteArray("1\n2\n3 1\n") << 2 << "lists image 3";
        QTest::newRow("list leaving out the last images") << QByteArray("1\n2\n3 1\n") << 7 << "";
    }
    void imagesCountMustMatch()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, sourceImages);
        QFETCH(QString, says);
        QTemporaryDir dir;
        GroundTruth truth;
        std::string error;
        QVERIFY2(GroundTruth::read(writeText(dir, "t.txt", content).toStdString(), truth, error), error.c_str());
        // One expression covers both outcomes: the call must return true exactly in the rows that
        // expect no message.
        QCOMPARE(truth.matchesImagesCount(sourceImages, error), says.isEmpty());
        QVERIFY2(says.isEmpty() || QString::fromStdString(error).contains(says), error.c_str());
    }

    // A matrix of 3 images is set against a run of 4. The summary must then give the reason in
    // place of figures, since nothing is known about image 4.
    void aMatrixMustCoverTheImagesOfARun()
    {
        const GroundTruth matrix(SameAs{{3, {1}}}, 3);
        StatisticsTable table;
        for (int id = 1; id <= 4; ++id)
            table.append(record(id, 0, 0, 0.0f, false));
        std::string error;
        // The bound is inclusive: image 3 is the last one that a matrix of 3 covers.
        QVERIFY(matrix.coversImage(3, error));
        QVERIFY(!matrix.coversImage(table.lastImageId(), error));
        const QString summary = QString::fromStdString(describeRun(table, &matrix));
        QVERIFY2(summary.contains("No precision and recall: the ground truth is a matrix of 3 images but the run "
                                  "reached image 4"),
                 qPrintable(summary));
        QVERIFY(!summary.contains("Precision:"));
    }

    // Six images, 4, 5 and 6 revisiting 1, 2 and 3, run again in the same
    // working directory: the memory holds the 160 places of the first run.
    void aSecondRunIsScoredByPositionInTheSource_data()
    {
        // The offset is the number of places already in memory: with 160, image 4 of the run
        // becomes place 164, and a right closure goes to place 161, not to 1.
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("sourceIds");
        QTest::addColumn<QVector<int>>("closures"); // the place images 4, 5, 6 closed to
        QTest::addColumn<QStringList>("says");
        QTest::newRow("first run") << 0 << true << QVector<int>{1, 2, 3}
                                   << QStringList{"3 of 3 accepted loop closures right", "Precision: 1.000"};
        // In a first run the place id equals the position in the source, so the scoring can do
        // without source ids.
        QTest::newRow("first run, log without source ids")
            << 0 << false << QVector<int>{1, 2, 3}
            << QStringList{"3 of 3 accepted loop closures right", "Recall: 1.000"};
        QTest::newRow("second run, closures within it")
            << 160 << true << QVector<int>{161, 162, 163}
            << QStringList{"earlier session: 0 loop closures went to them", "3 of 3 accepted loop closures right",
                           "Precision: 1.000", "Recall: 1.000"};
        // Place 1 is a picture of the same scene as 161, but it belongs to the earlier session and
        // has no position in this run. With all three closures of that kind nothing is left to
        // score.
        QTest::newRow("second run, closures to the first")
            << 160 << true << QVector<int>{1, 2, 3}
            << QStringList{"earlier session: 3 loop closures went to them",
                           "No precision and recall: every loop closure went to a place of an earlier session"};
        // Image 4 closed to place 1 and is taken out of the score altogether, both as a closure
        // and as a revisit. Images 5 and 6 remain: 2 of 2 right, 2 of 2 found.
        QTest::newRow("second run, one closure to the first")
            << 160 << true << QVector<int>{1, 162, 163}
            << QStringList{"earlier session: 1 loop closure went to them", "Scored without the 1 images",
                           "2 of 2 accepted loop closures right, 2 of 2 revisits found", "Precision: 1.000"};
        // Image 4 closes to place 162, which is position 2, while the truth says 1. The other two
        // are right, which gives 2/3 = 0.667.
        QTest::newRow("second run, a wrong closure within it")
            << 160 << true << QVector<int>{162, 162, 163}
            << QStringList{"2 of 3 accepted loop closures right", "Precision: 0.667"};
        // Without source ids a place such as 164 cannot be turned into a position once the memory
        // held places before the run, so the summary must decline to score.
        QTest::newRow("second run of light records")
            << 160 << false << QVector<int>{1, 162, 163}
            << QStringList{"earlier session: 1 loop closure went to them",
                           "No precision and recall: the records do not tell the images' positions"};
    }

    void aSecondRunIsScoredByPositionInTheSource()
    {
        QFETCH(int, offset);
        QFETCH(bool, sourceIds);
        QFETCH(QVector<int>, closures);
        QFETCH(QStringList, says);
        // A matrix: it must also cover the run's images, which are 6, not 166.
        const GroundTruth truth(SameAs{{4, {1}}, {5, {2}}, {6, {3}}}, 6);
        StatisticsTable table;
        for (int image = 1; image <= 6; ++image) {
            // The vector starts at image 4, so image 4 reads closures[0]. Images 1 to 3 come first
            // in the source and close nothing.
            const int loop = image > 3 ? closures[image - 4] : 0;
            const int place = image + offset;
            table.append(sourceIds ? sourceRecord(place, image, loop)
                                   : record(place, loop, loop, loop ? 0.9f : 0.0f, false));
        }
        const QString summary = QString::fromStdString(describeRun(table, &truth));
        for (const QString& text : says)
            QVERIFY2(summary.contains(text), qPrintable(summary));
        // The remark on the earlier session must appear in the rows with an offset and stay out of
        // a first run.
        QCOMPARE(summary.contains("earlier session"), offset > 0);
        // Closures that cannot be scored must not be turned into a precision of zero, which would
        // read as a run that got them all wrong.
        QCOMPARE(summary.contains("Precision: 0.000"), false);
    }

    // Six images: 4, 5 and 6 revisit 1, 2 and 3. Checked by hand:
    //   image 4 -> 1 at 0.9 right, 3 -> 2 at 0.8 rejected by the core,
    //   5 -> 3 at 0.7 wrong, 6 -> 3 at 0.5 right, 2 -> 1 at 0.3 wrong.
    //   threshold 0.9: P 1,   R 1/3;  0.7: P 1/2, R 1/3;
    //             0.5: P 2/3, R 2/3;  0.3: P 1/2, R 2/3.
    //   recall at 100% precision 1/3; area 1/3 * 1 + 1/3 * 2/3 = 5/9.
    void curveOfAHandCheckedRun()
    {
        const GroundTruth truth(SameAs{{4, {1}}, {5, {2}}, {6, {3}}}, 6);
        StatisticsTable table;
        table.append(record(1, 0, 0, 0.0f, false));
        table.append(record(2, 0, 1, 0.3f, false));
        // The flag keeps this candidate off the curve. Were it counted, 0.8 would add a fifth
        // point.
        table.append(record(3, 0, 2, 0.8f, true));
        table.append(record(4, 1, 1, 0.9f, false));
        table.append(record(5, 0, 3, 0.7f, false));
        table.append(record(6, 3, 3, 0.5f, false));
        const PrecisionRecallCurve curve = PrecisionRecallCurve::compute(table, truth);
        QCOMPARE(curve.revisits(), 3);
        const std::vector<PrecisionRecallPoint>& p = curve.points();
        QCOMPARE(p.size(), std::size_t(4));
        // The columns are threshold, precision, recall and false positives. At 0.5 three
        // candidates count: 4 -> 1 and 6 -> 3 are right and 5 -> 3 is wrong, hence 2/3, 2/3 and 1.
        const double expected[4][4] = {{0.9, 1.0, 1.0 / 3, 0}, {0.7, 0.5, 1.0 / 3, 1},
                                       {0.5, 2.0 / 3, 2.0 / 3, 1}, {0.3, 0.5, 2.0 / 3, 2}};
        for (int k = 0; k < 4; ++k) {
            // The threshold went through a float, so 0.9f is off from 0.9 by about 2e-8 and needs
            // an absolute tolerance. Precision and recall are ratios of counts and can be compared
            // much more tightly.
            QVERIFY(qAbs(p[k].threshold - expected[k][0]) < 1e-6);
            QVERIFY(qFuzzyCompare(p[k].precision, expected[k][1]));
            QVERIFY(qFuzzyCompare(p[k].recall, expected[k][2]));
            QCOMPARE(p[k].falsePositives, int(expected[k][3]));
        }
        QVERIFY(qFuzzyCompare(curve.recallAtFullPrecision(), 1.0 / 3));
        // Only a gain in recall adds area. The points at 0.7 and 0.3 repeat the recall before them
        // and add nothing, which leaves the two products worked out above.
        QVERIFY(qFuzzyCompare(curve.area(), 5.0 / 9));
        QVERIFY2(QString::fromStdString(curve.summaryText()).contains("Recall at 100% precision: 0.333"),
                 curve.summaryText().c_str());
    }

    void equalValuesMakeOnePointAndRecallCountsOnlyImagesSeen()
    {
        const GroundTruth truth(SameAs{{3, {1}}, {4, {2}}, {9, {1}}}, 9);
        // At the shared value 0.5 one candidate is right, 3 -> 1, and one wrong, 4 -> 1. Taken one
        // by one the right one could come first and give precision 1 at recall 1/2; as one point
        // they give 1/2 and 1/2.
        const std::vector<LoopClosureCandidate> candidates = {{3, 1, 0.5, false}, {4, 1, 0.5, false}};
        const PrecisionRecallCurve curve = PrecisionRecallCurve::compute(candidates, truth);
        QCOMPARE(curve.points().size(), std::size_t(1));
        QCOMPARE(curve.points()[0].precision, 0.5);
        // Image 9 is not processed yet: two revisits so far.
        QCOMPARE(curve.revisits(), 2);
        QCOMPARE(curve.points()[0].recall, 0.5);
        // No threshold reaches precision 1, and the answer is then 0.
        QCOMPARE(curve.recallAtFullPrecision(), 0.0);
        // With no candidate there is no point and no ratio to form, and the area must still be 0.
        // The vector type is spelled out because compute also accepts a table.
        QCOMPARE(PrecisionRecallCurve::compute(std::vector<LoopClosureCandidate>(), truth).area(), 0.0);
    }

    void tableRoundTripsThroughLogAndCsv()
    {
        QTemporaryDir dir;
        StatisticsTable table;
        table.append(record(1, 0, 0, 0.0f, false));
        table.append(record(2, 1, 1, 0.25f, false));
        // The log format the core writes: "%" and the names, then numbers.
        QByteArray log = "%";
        for (const std::string& c : table.columns())
            log += " " + QByteArray::fromStdString(c);
        log += "\n";
        for (std::size_t r = 0; r < table.rowsCount(); ++r) {
            // The separator goes before each value except the first, so a row has no stray space
            // at either end.
            for (std::size_t i = 0; i < table.row(r).size(); ++i)
                log += (i ? " " : "") + QByteArray::number(table.row(r)[i]);
            log += "\n";
        }
        StatisticsTable read;
        std::string error;
        QVERIFY2(StatisticsTable::readLog(writeText(dir, "LogStatistics.txt", log).toStdString(), read, error),
                 error.c_str());
        QCOMPARE(read.rowsCount(), std::size_t(2));
        // Rows count from 0, so row 1 is the record of image 2. Its value 0.25 is exact in a float
        // and in decimal text, which allows an exact comparison after the trip through the log.
        QCOMPARE(read.value(1, Statistics::kLoopHighest_hypothesis_value()), 0.25);
        QCOMPARE(read.value(1, "LoopClosureId"), 1.0);

        const QString csv = dir.filePath("statistics.csv");
        QVERIFY2(read.writeCsv(csv.toStdString(), error), error.c_str());
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QCOMPARE(lines.size(), 4); // header, two rows, final newline
        QVERIFY(lines[0].startsWith("ImageId,LoopClosureId,"));
        // Compares the written fields with the columns of the table that the log was made from, so
        // a column lost in either step would show.
        QCOMPARE(lines[2].split(',').size(), int(table.columns().size()));
        QVERIFY(lines[2].startsWith("2,1,"));

        // A row with more values than the header has names must fail, and the message must give
        // both counts.
        QVERIFY(!StatisticsTable::readLog(writeText(dir, "bad.txt", "% a b\n1 2 3\n").toStdString(), read, error));
        QVERIFY2(QString::fromStdString(error).contains("3 values for 2 columns"), error.c_str());
    }
};

ZELMAR_TEST_MAIN(TestGroundTruth)
#include "tst_groundtruth.moc"
