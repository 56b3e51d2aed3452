// The main window's rules that need no widget: automatic pauses, verdicts,
// keypoint colours and geometry, elapsed time, sizes, figures set-up, captures.
#include <QtTest>

#include <opencv2/core/types.hpp>

#include "MainWindow.h"
#include "TestSupport.h"

using namespace zelmar;

Q_DECLARE_METATYPE(zelmar::LoopVerdict)
Q_DECLARE_METATYPE(zelmar::WordColor)

class TestMainWindowRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void autoPauseRule_data()
    {
        QTest::addColumn<int>("loopClosureId");
        QTest::addColumn<int>("highestId");
        QTest::addColumn<float>("rejected");
        QTest::addColumn<bool>("onMatch");
        QTest::addColumn<bool>("onRejected");
        QTest::addColumn<bool>("due");
        QTest::newRow("match, pause on match") << 3 << 3 << 0.f << true << false << true;
        QTest::newRow("match, only pause on rejection") << 3 << 5 << 1.f << false << true << false;
        QTest::newRow("rejected, pause on rejection") << 0 << 5 << 1.f << false << true << true;
        QTest::newRow("rejected, only pause on match") << 0 << 5 << 1.f << true << false << false;
        QTest::newRow("not rejected") << 0 << 5 << 0.f << true << true << false;
        QTest::newRow("rejected without hypothesis") << 0 << 0 << 1.f << true << true << false;
        QTest::newRow("negative loop id") << -1 << 5 << 1.f << true << true << false;
    }
    void autoPauseRule()
    {
        QFETCH(int, loopClosureId);
        QFETCH(int, highestId);
        QFETCH(float, rejected);
        QFETCH(bool, onMatch);
        QFETCH(bool, onRejected);
        QFETCH(bool, due);
        QCOMPARE(isAutoPauseDue(loopClosureId, highestId, rejected, onMatch, onRejected), due);
    }

    void verdictRule_data()
    {
        QTest::addColumn<int>("loopClosureId");
        QTest::addColumn<int>("highestId");
        QTest::addColumn<float>("rejected");
        QTest::addColumn<float>("highestValue");
        QTest::addColumn<bool>("rejectedShown");
        QTest::addColumn<bool>("highestShown");
        QTest::addColumn<LoopVerdict>("verdict");
        const float thr = 0.15f;
        QTest::newRow("accepted") << 3 << 3 << 0.f << 0.9f << false << false << LoopVerdict::kAccepted;
        QTest::newRow("no hypothesis") << 3 << 0 << 0.f << 0.9f << true << true << LoopVerdict::kNone;
        QTest::newRow("rejected at the threshold") << 0 << 5 << 1.f << thr << true << false << LoopVerdict::kRejected;
        QTest::newRow("rejected, highest shown only")
            << 0 << 5 << 1.f << thr << false << true << LoopVerdict::kRejected;
        QTest::newRow("rejected, nothing shown") << 0 << 5 << 1.f << 0.5f << false << false << LoopVerdict::kNone;
        QTest::newRow("just below the threshold")
            << 0 << 5 << 1.f << std::nextafter(thr, 0.f) << true << true << LoopVerdict::kHighestHypothesis;
        QTest::newRow("below, highest not shown") << 0 << 5 << 1.f << 0.1f << true << false << LoopVerdict::kNone;
        QTest::newRow("not rejected, highest shown")
            << 0 << 5 << 0.f << 0.9f << true << true << LoopVerdict::kHighestHypothesis;
    }
    void verdictRule()
    {
        QFETCH(int, loopClosureId);
        QFETCH(int, highestId);
        QFETCH(float, rejected);
        QFETCH(float, highestValue);
        QFETCH(bool, rejectedShown);
        QFETCH(bool, highestShown);
        QFETCH(LoopVerdict, verdict);
        QCOMPARE(loopVerdict(loopClosureId, highestId, rejected, highestValue, 0.15f, rejectedShown, highestShown),
                 verdict);
    }

    void loopImageIdPrefersTheLoopClosure()
    {
        QCOMPARE(loopImageId(4, 9), 4);
        QCOMPARE(loopImageId(0, 9), 9);
        QCOMPARE(loopImageId(0, 0), 0);
        QCOMPARE(loopImageId(-1, -2), 0);
    }

    void wordColours_data()
    {
        QTest::addColumn<bool>("inLoopImage");
        QTest::addColumn<int>("wordId");
        QTest::addColumn<WordColor>("color");
        // Fixture below: max word id 3, previous words {2, 7}.
        QTest::newRow("current: shared with the loop image") << false << 7 << WordColor::kMagenta;
        QTest::newRow("current: in the previous image") << false << 2 << WordColor::kBlue;
        QTest::newRow("current: new, twice") << false << 5 << WordColor::kYellow;
        QTest::newRow("current: new, once") << false << 6 << WordColor::kGreen;
        QTest::newRow("current: old") << false << 1 << WordColor::kRed;
        QTest::newRow("loop: shared with the current image") << true << 7 << WordColor::kMagenta;
        QTest::newRow("loop: new") << true << 9 << WordColor::kGreen;
        QTest::newRow("loop: old") << true << 3 << WordColor::kRed;
    }
    void wordColours()
    {
        QFETCH(bool, inLoopImage);
        QFETCH(int, wordId);
        QFETCH(WordColor, color);
        const cv::KeyPoint kp(0, 0, 9);
        const std::multimap<int, cv::KeyPoint> ref{{1, kp}, {2, kp}, {5, kp}, {5, kp}, {6, kp}, {7, kp}};
        const std::multimap<int, cv::KeyPoint> loop{{3, kp}, {7, kp}, {9, kp}};
        const QSet<int> previous{2, 7};
        const int maxWordId = 3;
        const WordColor actual =
            inLoopImage ? loopWordColor(wordId, ref, maxWordId) : refWordColor(wordId, ref, loop, previous, maxWordId);
        QCOMPARE(actual, color);
    }

    void wordColourTable()
    {
        QCOMPARE(wordQColor(WordColor::kMagenta, 10), QColor(255, 0, 255, 10));
        QCOMPARE(wordQColor(WordColor::kBlue, 10), QColor(0, 0, 255, 10));
        QCOMPARE(wordQColor(WordColor::kYellow, 10), QColor(255, 255, 0, 10));
        QCOMPARE(wordQColor(WordColor::kGreen, 10), QColor(0, 255, 0, 10));
        QCOMPARE(wordQColor(WordColor::kRed, 10), QColor(255, 0, 0, 10));
        QCOMPARE(keypointAlpha(50), 127);
        QCOMPARE(keypointAlpha(16), 40);
        QCOMPARE(keypointAlpha(100), 255);
    }

    void keypointSquareOfSizeNine()
    {
        const KeypointSquare square = keypointSquare(10.f, 20.f, 9.f);
        QCOMPARE(square.x, 10.0 - 2.4);
        QCOMPARE(square.y, 20.0 - 2.4);
        QCOMPARE(square.diameter, 5);
        QCOMPARE(keypointSquare(0, 0, 0).diameter, 0);
    }

    void keypointDescriptionText()
    {
        cv::KeyPoint kp(1.5f, 2.f, 9.f, 45.f, 0.25f);
        QCOMPARE(keypointDescription(12, kp),
                 QStringLiteral("WordRef = 12\nLaplacian = 1\nDir = 45\nHessian = 0.25\nX = 1.5\nY = 2\nSize = 9"));
    }

    void elapsedTime_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("after");
        QTest::newRow("seconds") << "00:00:05" << qint64(1000) << "00:00:06";
        QTest::newRow("minute carry") << "00:00:59" << qint64(1001) << "00:01:00";
        QTest::newRow("hour carry") << "01:59:59" << qint64(1999) << "02:00:00";
        QTest::newRow("less than a second") << "00:00:05" << qint64(999) << "00:00:05";
        QTest::newRow("unreadable label") << "Unknown" << qint64(2000) << "00:00:02";
    }
    void elapsedTime()
    {
        QFETCH(QString, before);
        QFETCH(qint64, ms);
        QFETCH(QString, after);
        QCOMPARE(addElapsedTime(before, ms), after);
    }

    void megabytesAreTruncated()
    {
        QCOMPARE(bytesToMegabytes(2999999), 2LL);
        QCOMPARE(bytesToMegabytes(3000000), 3LL);
        QCOMPARE(bytesToMegabytes(0), 0LL);
    }

    void figuresSetupParsing_data()
    {
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("curves");
        QTest::addColumn<QList<QStringList>>("figures");
        QTest::addColumn<bool>("corrupted");
        QTest::newRow("two figures") << "2 1"
                                     << "a b c" << QList<QStringList>{{"a", "b"}, {"c"}} << false;
        QTest::newRow("corrupted count") << "2 x 1"
                                         << "a b c" << QList<QStringList>{{"a", "b"}} << true;
        QTest::newRow("names run out") << "5"
                                       << "a b" << QList<QStringList>{{"a", "b"}} << false;
        QTest::newRow("more figures than names") << "1 1 1"
                                                 << "a b" << QList<QStringList>{{"a"}, {"b"}} << false;
        QTest::newRow("count below one takes a name") << "0 1"
                                                      << "a b" << QList<QStringList>{{"a"}, {"b"}} << false;
        QTest::newRow("underscores are spaces")
            << "1"
            << "Loop/Highest_hypothesis_id/" << QList<QStringList>{{"Loop/Highest hypothesis id/"}} << false;
        QTest::newRow("empty parts dropped") << " 2  "
                                             << "a  b " << QList<QStringList>{{"a", "b"}} << false;
        QTest::newRow("nothing saved") << ""
                                       << "" << QList<QStringList>{} << false;
    }
    void figuresSetupParsing()
    {
        QFETCH(QString, counts);
        QFETCH(QString, curves);
        QFETCH(QList<QStringList>, figures);
        QFETCH(bool, corrupted);
        const FiguresPlan plan = parseFiguresSetup(counts, curves);
        QCOMPARE(plan.figures, figures);
        QCOMPARE(plan.corrupted, corrupted);
    }

    void figuresSetupRoundTrip()
    {
        const QStringList names{"Loop/Highest hypothesis id/", "Timing/Total/ms", "/Gui refresh stats/ms"};
        QCOMPARE(figuresCountsText({2, 1}), QStringLiteral("2 1"));
        QCOMPARE(figuresCurvesText(names),
                 QStringLiteral("Loop/Highest_hypothesis_id/ Timing/Total/ms /Gui_refresh_stats/ms"));
        const FiguresPlan plan = parseFiguresSetup(figuresCountsText({2, 1}), figuresCurvesText(names));
        QCOMPARE(plan.figures, (QList<QStringList>{names.mid(0, 2), names.mid(2)}));
    }

    void screenCapture()
    {
        const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 12));
        QCOMPARE(screenCapturePath("/w", time, "jpg"),
                 QStringLiteral("/w/ScreensCaptured/Main_window/240305070809012.jpg"));
        QCOMPARE(screenCaptureNoticeMs(0.7), 350);
        QCOMPARE(screenCaptureNoticeMs(0.45), 225);
    }

    void sourceLabel()
    {
        QCOMPARE(sourceLabelText("Images..."), QStringLiteral("Images"));
        QCOMPARE(sourceLabelText("Usb device"), QStringLiteral("Usb device"));
    }
};

ZELMAR_TEST_MAIN(TestMainWindowRules)
#include "tst_mainwindow.moc"
