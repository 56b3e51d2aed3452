// The main window's rules that need no widget: automatic pauses, verdicts,
// keypoint colours and geometry, elapsed time, sizes, figures set-up, captures;
// then what a new user meets: the first start, shortcuts, the clock, the
// layout switch, the source and the end-of-run summary, the translation.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QtTest>

#include <opencv2/core/types.hpp>

#include <korvo/UEventsManager.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Zelmar.h>

#include "ImageView.h"
#include "InstalledData.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "TestSupport.h"

using namespace zelmar;

// Registers the enum with QVariant, through which Qt Test carries table cells, so that addColumn
// and QFETCH accept it. It has to stand at global scope and ahead of the first table that uses the
// type.
Q_DECLARE_METATYPE(zelmar::LoopVerdict)
Q_DECLARE_METATYPE(zelmar::WordColor)

class TestMainWindowRules : public QObject {
    Q_OBJECT

    QTemporaryDir _images;

    // Saves count images named 1.png, 2.png and so on. The red level is 60 * i, so three images
    // get 60, 120 and 180; QColor takes levels up to 255, which limits count to 4. A failed
    // QVERIFY here marks the test as failed but returns only from this helper, so the caller
    // carries on.
    static void writeImages(const QString& directory, int count)
    {
        for (int i = 1; i <= count; ++i) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor(60 * i, 0, 0));
            QVERIFY(image.save(QStringLiteral("%1/%2.png").arg(directory).arg(i)));
        }
    }
    // No window state saved yet: the next window is a first start.
    static void freshSettings()
    {
        // Removing a group name takes every key below it as well. The call has to come before the
        // window is built, and the change is written at the latest when the local QSettings object
        // goes out of scope.
        QSettings settings(PreferencesDialog::getIniFilePath(), QSettings::IniFormat);
        settings.remove(QStringLiteral("Gui"));
    }
    // Chooses the image folder through the preferences object that the window owns, so the window
    // hears of it the way it would from the dialog. The spin box set here is the one whose value
    // the bag test gets back as BagSource::imageRate.
    static void useImages(MainWindow& window, const QString& path)
    {
        auto* prefs = window.findChild<PreferencesDialog*>();
        prefs->findChild<QDoubleSpinBox*>("general_doubleSpinBox_imgRate")->setValue(1.0);
        prefs->useSource(PreferencesDialog::kSrcImages, path);
    }
    // Builds the result for one image. A loopClosureId of 0 means that no loop was accepted, and
    // rejected is a flag held as a float, 0 or 1. The highest hypothesis id is left out, so a test
    // that depends on it has to add it, as automaticPauseSaysWhy does.
    static Statistics record(int id, int loopClosureId, float rejected)
    {
        Statistics stats;
        stats.setExtended(true);
        stats.setRefImageId(id);
        stats.setLoopClosureId(loopClosureId);
        stats.addStatistic(Statistics::kLoopRejectedHypothesis(), rejected);
        return stats;
    }
    // Calls the slot by name. The direct connection runs it before invokeMethod returns, so the
    // caller can check the labels straight away. The lookup happens at run time: a renamed slot or
    // a different argument type makes invokeMethod return false, which QVERIFY turns into a
    // failure.
    static void deliver(MainWindow& window, const Statistics& stats)
    {
        QVERIFY(
            QMetaObject::invokeMethod(&window, "processStats", Qt::DirectConnection, Q_ARG(zelmar::Statistics, stats)));
    }

private Q_SLOTS:
    // Qt Test runs this once, before the first test, so every window below finds the directory,
    // the settings and the three images in place.
    void initTestCase()
    {
        const QString workingDirectory = QString::fromStdString(Parameters::getDefaultWorkingDirectory());
        QVERIFY(QDir().mkpath(workingDirectory));
        // A settings file naming the working directory: no first-run notice.
        QSettings settings(QString::fromStdString(Zelmar::getIniFilePath()), QSettings::IniFormat);
        // The local QSettings object writes this out when it is destroyed at the end of the
        // function, before a test builds the first window.
        settings.setValue(QStringLiteral("Core/Zelmar/WorkingDirectory"), workingDirectory);
        QVERIFY(_images.isValid());
        writeImages(_images.path(), 3);
    }

    // Qt Test calls the _data slot first and then runs the slot of the same name once per row. The
    // column names and types have to match the QFETCH lines there, because they are only checked
    // at run time.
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
        // Loop id 0 with a highest hypothesis of 5 and the flag at 1 is a rejection, so the second
        // option decides. The next row differs only in which option is on, and no pause is due.
        QTest::newRow("rejected, pause on rejection") << 0 << 5 << 1.f << false << true << true;
        QTest::newRow("rejected, only pause on match") << 0 << 5 << 1.f << true << false << false;
        QTest::newRow("not rejected") << 0 << 5 << 0.f << true << true << false;
        // With highest id 0 there was nothing to reject, so the flag alone does not pause, even
        // with both options on.
        QTest::newRow("rejected without hypothesis") << 0 << 0 << 1.f << true << true << false;
        // A negative id counts neither as a match nor as "no loop": the same values with id 0
        // would be due through the rejection option.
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
        // This has to equal the 0.15f that verdictRule passes as the threshold, since the rows
        // below sit exactly on it or one step under it.
        const float thr = 0.15f;
        QTest::newRow("accepted") << 3 << 3 << 0.f << 0.9f << false << false << LoopVerdict::kAccepted;
        // The highest id is tested first: without a hypothesis the verdict is kNone, even with
        // loop id 3 and both displays on.
        QTest::newRow("no hypothesis") << 3 << 0 << 0.f << 0.9f << true << true << LoopVerdict::kNone;
        // A value equal to the threshold still counts as rejected, so the comparison includes the
        // limit.
        QTest::newRow("rejected at the threshold") << 0 << 5 << 1.f << thr << true << false << LoopVerdict::kRejected;
        // Either display option is enough to show a rejection; with both off, as in the next row,
        // the verdict is kNone.
        QTest::newRow("rejected, highest shown only")
            << 0 << 5 << 1.f << thr << false << true << LoopVerdict::kRejected;
        QTest::newRow("rejected, nothing shown") << 0 << 5 << 1.f << 0.5f << false << false << LoopVerdict::kNone;
        // nextafter gives the largest float below the threshold, so this row and the one at the
        // threshold pin the limit to a single step. Below it the rejected flag no longer matters,
        // and the image is shown merely as the highest hypothesis.
        QTest::newRow("just below the threshold")
            << 0 << 5 << 1.f << std::nextafter(thr, 0.f) << true << true << LoopVerdict::kHighestHypothesis;
        QTest::newRow("below, highest not shown") << 0 << 5 << 1.f << 0.1f << true << false << LoopVerdict::kNone;
        // Without the rejected flag, a value of 0.9, far above the threshold, is still only the
        // highest hypothesis.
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

    // A positive loop id wins, then a positive highest id. Anything else gives 0, so negative ids
    // such as -1 and -2 do not get through as image ids.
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
        // Word 2 is also old, being no greater than 3, so this row shows that membership of the
        // previous image is tested before age. Word 7 in the row above is shared, previous and new
        // at once, and being shared wins.
        QTest::newRow("current: in the previous image") << false << 2 << WordColor::kBlue;
        // Word 5 is above the maximum id of 3 and has two entries in ref, which makes it yellow;
        // word 6 has one and stays green.
        QTest::newRow("current: new, twice") << false << 5 << WordColor::kYellow;
        QTest::newRow("current: new, once") << false << 6 << WordColor::kGreen;
        QTest::newRow("current: old") << false << 1 << WordColor::kRed;
        QTest::newRow("loop: shared with the current image") << true << 7 << WordColor::kMagenta;
        QTest::newRow("loop: new") << true << 9 << WordColor::kGreen;
        // Word 3 equals the maximum id and counts as old: only ids strictly above the maximum are
        // new.
        QTest::newRow("loop: old") << true << 3 << WordColor::kRed;
    }
    void wordColours()
    {
        QFETCH(bool, inLoopImage);
        QFETCH(int, wordId);
        QFETCH(WordColor, color);
        const cv::KeyPoint kp(0, 0, 9);
        // A multimap keeps one entry per keypoint, so a word seen twice in an image appears twice.
        // The yellow case depends on that count.
        const std::multimap<int, cv::KeyPoint> ref{{1, kp}, {2, kp}, {5, kp}, {5, kp}, {6, kp}, {7, kp}};
        const std::multimap<int, cv::KeyPoint> loop{{3, kp}, {7, kp}, {9, kp}};
        const QSet<int> previous{2, 7};
        const int maxWordId = 3;
        // The loop image has a shorter rule, which needs neither the loop words nor the previous
        // ones, hence the two functions with different arguments.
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
        // The opacity is a percentage scaled to 0..255 with the fraction dropped: 50 gives 127.5
        // and so 127, 16 gives 40.8 and so 40. Rounding to nearest would give 128 and 41.
        QCOMPARE(keypointAlpha(50), 127);
        QCOMPARE(keypointAlpha(16), 40);
        QCOMPARE(keypointAlpha(100), 255);
    }

    void keypointSquareOfSizeNine()
    {
        // The position is the top left corner, so the square is centred on the keypoint: size 9
        // moves it by 2.4 each way. Twice that is 4.8, and the diameter becomes 5, so it is not
        // truncated.
        const KeypointSquare square = keypointSquare(10.f, 20.f, 9.f);
        QCOMPARE(square.x, 10.0 - 2.4);
        QCOMPARE(square.y, 20.0 - 2.4);
        QCOMPARE(square.diameter, 5);
        // A keypoint of size 0 gives an empty square instead of a minimum size.
        QCOMPARE(keypointSquare(0, 0, 0).diameter, 0);
    }

    void keypointDescriptionText()
    {
        // The cv::KeyPoint arguments are x, y, size, angle and response; the text shows the angle
        // as Dir and the response as Hessian.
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
        // Only whole seconds are added: 1001 ms counts as 1 s, and 59 s plus 1 s carries into the
        // minutes.
        QTest::newRow("minute carry") << "00:00:59" << qint64(1001) << "00:01:00";
        QTest::newRow("hour carry") << "01:59:59" << qint64(1999) << "02:00:00";
        // The remainder is lost on every call, because the label text is the only state. Repeated
        // calls with 999 ms would never move the clock, which is why
        // elapsedTimeKeepsUpWithTheWallClock checks the running window separately.
        QTest::newRow("less than a second") << "00:00:05" << qint64(999) << "00:00:05";
        // Text that is not a time counts as zero, so the clock starts again from there and does
        // not fail.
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
        // A megabyte is 1000000 bytes here, not 1048576, and the division drops the rest: 2999999
        // bytes give 2.
        QCOMPARE(bytesToMegabytes(2999999), 2LL);
        QCOMPARE(bytesToMegabytes(3000000), 3LL);
        QCOMPARE(bytesToMegabytes(0), 0LL);
    }

    void megabytesText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0";
        // Below one megabyte the text keeps two significant digits: 49152 bytes are 0.049152 MB
        // and read "0.049".
        QTest::newRow("a small memory is not 0") << qint64(49152) << "0.049";
        QTest::newRow("a few bytes") << qint64(500) << "0.0005";
        // Rounding to two digits turns 0.999999 into "1", although bytesToMegabytes would give 0
        // for the same size.
        QTest::newRow("just under a megabyte") << qint64(999999) << "1";
        QTest::newRow("megabytes truncated") << qint64(2999999) << "2";
        // A size of -1 stands for a missing file and reads as "0", not as a negative amount.
        QTest::newRow("no file") << qint64(-1) << "0";
    }
    void megabytesText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The qualifier is needed: inside this class the plain name finds the test slot, which
        // hides the function of the same name in the namespace.
        QCOMPARE(zelmar::megabytesText(bytes), text);
    }

    void elapsedTimeText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("sub-second dropped") << qint64(61999) << "00:01:01";
        // The hours are not a time of day and do not wrap at 24: 25 * 3600 * 1000 ms reads 25
        // hours.
        QTest::newRow("past a day") << qint64(25 * 3600 * 1000LL) << "25:00:00";
    }
    void elapsedTimeText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        // Qualified for the same reason as megabytesText: the slot's own name hides the function
        // under test.
        QCOMPARE(zelmar::elapsedTimeText(ms), text);
    }

    void runSummary_data()
    {
        QTest::addColumn<bool>("withTruth");
        QTest::addColumn<QString>("text");
        QTest::newRow("no ground truth")
            << false << "Run finished: 4 images, 2 loop closures accepted, 1 rejected, in 00:01:05.";
        QTest::newRow("ground truth")
            << true
            << "Run finished: 4 images, 2 loop closures accepted, 1 rejected, precision 0.500, recall 0.333, in "
               "00:01:05.";
    }
    void runSummary()
    {
        QFETCH(bool, withTruth);
        QFETCH(QString, text);
        RunTally tally;
        tally.images = 4;
        tally.rejected = 1;
        // Each pair is an image and the earlier image it was matched with. One of the two matches
        // is right, so the precision is 1 / 2 = 0.500.
        tally.accepted = {{3, 1}, {4, 2}};
        // 65400 ms are 65 whole seconds, shown as 00:01:05; the 400 ms are dropped.
        tally.elapsedMs = 65400;
        // Image 3 is place 1 again (right), 4 is not place 2 (wrong); 5
        // revisits a place nobody found; 6 is new.
        const std::map<int, std::set<int>> truth{{3, {1}}, {4, {1}}, {5, {2}}, {6, {}}};
        // An empty map means that no ground truth was given, and the text then leaves out
        // precision and recall. With it, images 3, 4 and 5 have a place to find and one was found,
        // so the recall is 1 / 3 = 0.333; image 6 has an empty set and does not enter the recall.
        QCOMPARE(runSummaryText(tally, withTruth ? truth : std::map<int, std::set<int>>()), text);
    }

    void figuresSetupParsing_data()
    {
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("curves");
        QTest::addColumn<QList<QStringList>>("figures");
        QTest::addColumn<bool>("corrupted");
        // The counts say how many curve names each figure takes from the front of the list: 2
        // takes a and b, 1 takes c.
        QTest::newRow("two figures") << "2 1"
                                     << "a b c" << QList<QStringList>{{"a", "b"}, {"c"}} << false;
        // Reading stops at the first count that is not a number. The figures read so far are kept,
        // so c is not placed although a valid 1 follows.
        QTest::newRow("corrupted count") << "2 x 1"
                                         << "a b c" << QList<QStringList>{{"a", "b"}} << true;
        // Too few names is not corruption: the figure takes the two that are left.
        QTest::newRow("names run out") << "5"
                                       << "a b" << QList<QStringList>{{"a", "b"}} << false;
        // No figure is made once the names are used up, so the third count leaves no empty figure
        // behind.
        QTest::newRow("more figures than names") << "1 1 1"
                                                 << "a b" << QList<QStringList>{{"a"}, {"b"}} << false;
        // A count of 0 is raised to 1, so the first figure takes a and the second b.
        QTest::newRow("count below one takes a name") << "0 1"
                                                      << "a b" << QList<QStringList>{{"a"}, {"b"}} << false;
        // Names are separated by spaces in the saved text, so spaces inside a name are stored as
        // underscores and turned back on reading.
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
        // The names contain spaces but no underscores. Reading turns every underscore into a
        // space, so a name with one of its own would not come back the same.
        const QStringList names{"Loop/Highest hypothesis id/", "Timing/Total/ms", "/Gui refresh stats/ms"};
        QCOMPARE(figuresCountsText({2, 1}), QStringLiteral("2 1"));
        QCOMPARE(figuresCurvesText(names),
                 QStringLiteral("Loop/Highest_hypothesis_id/ Timing/Total/ms /Gui_refresh_stats/ms"));
        const FiguresPlan plan = parseFiguresSetup(figuresCountsText({2, 1}), figuresCurvesText(names));
        // The extra parentheses keep the comma between the braces from splitting the macro
        // argument.
        QCOMPARE(plan.figures, (QList<QStringList>{names.mid(0, 2), names.mid(2)}));
    }

    void screenCapture()
    {
        // The file name is the time from year to millisecond without separators: 240305, then
        // 070809, then 012. The single digits chosen here show that each part is padded with
        // zeros.
        const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 12));
        QCOMPARE(screenCapturePath("/w", time, "jpg"),
                 QStringLiteral("/w/ScreensCaptured/Main_window/240305070809012.jpg"));
        // The notice time is 500 ms multiplied by the opacity-like factor: 0.7 gives 350 and 0.45
        // gives 225.
        QCOMPARE(screenCaptureNoticeMs(0.7), 350);
        QCOMPARE(screenCaptureNoticeMs(0.45), 225);
    }

    void sourceLabel()
    {
        // The label is made from menu text, so the trailing dots and the mnemonic mark have to go,
        // while a doubled && stands for one real ampersand, as it does in Qt menus.
        QCOMPARE(sourceLabelText("Images..."), QStringLiteral("Images"));
        QCOMPARE(sourceLabelText("Usb device"), QStringLiteral("Usb device"));
        QCOMPARE(sourceLabelText("&Images..."), QStringLiteral("Images"));
        QCOMPARE(sourceLabelText("Rock && roll"), QStringLiteral("Rock & roll"));
    }

    // ---- The window as a new user meets it ----

    void firstStartShowsTheViewsAndSaysWhatToDo()
    {
        freshSettings();
        {
            // The inner block destroys this window before the second one is built, so the second
            // can learn of the first only through the saved settings.
            MainWindow window;
            const QRect screen = window.screen()->availableGeometry();
            QCOMPARE(window.size(), firstStartSize(screen.size()));
            QVERIFY(window.statusBar()->currentMessage().contains("Select source"));
            QVERIFY(window.statusBar()->currentMessage().contains("Start"));
            QCOMPARE(window.windowTitle(), QStringLiteral("Zelmar"));
            window.show();
            // Visibility and dock geometry are only meaningful once the window is on screen:
            // isVisible() is false for a child of a hidden window.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            for (const char* dock :
                 {"dockWidget_statsV2", "dockWidget_posterior", "dockWidget_likelihood", "dockWidget_console"}) {
                QVERIFY2(window.findChild<QDockWidget*>(dock)->isVisible(), dock);
                // The dock's menu entry has to agree with what is shown, or the user would need
                // two clicks to hide it.
                QVERIFY2(window.findChild<QDockWidget*>(dock)->toggleViewAction()->isChecked(), dock);
            }
            // The two distributions side by side under the views, wide enough to read.
            const QRect posterior = window.findChild<QDockWidget*>("dockWidget_posterior")->geometry();
            // Dock and central widget geometries share the main window's coordinates, so they can
            // be compared directly.
            const QRect likelihood = window.findChild<QDockWidget*>("dockWidget_likelihood")->geometry();
            QCOMPARE(posterior.top(), likelihood.top());
            QVERIFY(posterior.right() < likelihood.left());
            // More room than the console beside them, which is mostly empty.
            const QRect console = window.findChild<QDockWidget*>("dockWidget_console")->geometry();
            QVERIFY2(posterior.width() > console.width() && likelihood.width() > console.width(),
                     qPrintable(QString("%1 and %2, console %3")
                                    .arg(posterior.width())
                                    .arg(likelihood.width())
                                    .arg(console.width())));
            QVERIFY(posterior.top() > window.centralWidget()->geometry().top());
            // Hiding one dock just before closing gives the next window a state that differs from
            // the first-start layout.
            window.findChild<QDockWidget*>("dockWidget_console")->hide();
            window.close();
        }
        // Later starts keep what the user left.
        MainWindow again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QVERIFY(!again.findChild<QDockWidget*>("dockWidget_console")->isVisible());
        // Checks that only the console stayed hidden, and that restoring did not lose the other
        // docks.
        QVERIFY(again.findChild<QDockWidget*>("dockWidget_statsV2")->isVisible());
    }

    void firstStartSizeFitsTheScreen_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("size");
        // Laptops: nearly all of the screen, so that the distributions get 300 px each.
        QTest::newRow("1366x768") << QSize(1366, 768) << QSize(1360, 720);
        QTest::newRow("1024x768") << QSize(1024, 768) << QSize(1024, 720);
        QTest::newRow("small") << QSize(800, 600) << QSize(800, 560);
        // Large screens get four fifths: 1920 * 0.8 = 1536 and 1080 * 0.8 = 864. The smaller
        // screens above would get too little that way, so they use 1360x720, cut down to the
        // screen width and to 40 px less than its height: 800x600 gives 800x560.
        QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(1536, 864);
        QTest::newRow("2560x1440") << QSize(2560, 1440) << QSize(2048, 1152);
    }

    void firstStartSizeFitsTheScreen()
    {
        QFETCH(QSize, available);
        QFETCH(QSize, size);
        QCOMPARE(firstStartSize(available), size);
    }

    void standardShortcutsAndMnemonics_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QKeySequence>("keys");
        // Standard keys are resolved by Qt for the current platform, so the expected value is
        // built the same way and not spelled out.
        QTest::newRow("quit") << "actionExit" << QKeySequence(QKeySequence::Quit);
        QTest::newRow("help") << "actionHelp" << QKeySequence(QKeySequence::HelpContents);
        QTest::newRow("start") << "actionStart" << QKeySequence(Qt::Key_F5);
        QTest::newRow("pause") << "actionPause" << QKeySequence(Qt::Key_F6);
        QTest::newRow("stop") << "actionStop" << QKeySequence(Qt::SHIFT | Qt::Key_F5);
    }
    void standardShortcutsAndMnemonics()
    {
        QFETCH(QString, action);
        QFETCH(QKeySequence, keys);
        MainWindow window;
        QCOMPARE(window.findChild<QAction*>(action)->shortcut(), keys);
        // Only checked for being set, since the row's action and keys say nothing about this one.
        QVERIFY(!window.findChild<QAction*>("actionPreferences")->shortcut().isEmpty());
        QVERIFY(window.findChild<QAction*>("actionHelp")->isEnabled());
        // Every menu of the bar opens with Alt and a letter of its own.
        QSet<QChar> letters;
        for (const QAction* menu : window.menuBar()->actions()) {
            const int amp = menu->text().indexOf('&');
            // This has to come before the letter is read: with amp at -1 the next line would take
            // the first character as if it were marked.
            QVERIFY2(amp >= 0, qPrintable(menu->text()));
            QVERIFY2(!letters.contains(menu->text().at(amp + 1).toLower()), qPrintable(menu->text()));
            // Letters are stored in lower case because Alt shortcuts ignore case; F and f in two
            // menus would clash.
            letters.insert(menu->text().at(amp + 1).toLower());
        }
    }

    void userGuideIsInstalledBesideTheLibrary()
    {
        // The lookup returns an empty string for a file that does not exist, which the last check
        // relies on. The test therefore needs the data files to be installed where the library
        // looks for them.
        const QString guide = installedDataFile("doc/zelmar/index.html");
        QVERIFY(!guide.isEmpty());
        QFile file(guide);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("F1"));
        QVERIFY(!installedDataFile("zelmar/showlogs.m").isEmpty());
        QVERIFY(installedDataFile("zelmar/no such file").isEmpty());
    }

    void elapsedTimeKeepsUpWithTheWallClock()
    {
        MainWindow window;
        auto* label = window.findChild<QLabel*>("label_elapsedTime");
        QElapsedTimer wall;
        window.changeState(MainWindow::kDetecting);
        wall.start();
        // The macro keeps the event loop running while it polls, which lets the window's timer
        // fire. The 15 s are only a limit for giving up; the bounds below judge the timing.
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), QStringLiteral("00:00:02"), 15000);
        // Ticks a little short of a second must still add up: the label shows
        // 2 s at the first tick after 2 s of wall time, not seconds later.
        QVERIFY2(wall.elapsed() >= 2000, qPrintable(QString::number(wall.elapsed())));
        QVERIFY2(wall.elapsed() < 3900, qPrintable(QString::number(wall.elapsed())));
        window.changeState(MainWindow::kIdle);
    }

    void verticalLayoutShowsTheWholeImages()
    {
        MainWindow window;
        window.resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<ImageView*> views{window.findChild<ImageView*>("imageView_source"),
                                window.findChild<ImageView*>("imageView_loopClosure")};
        for (ImageView* view : views) {
            // Images of 4:3 in a 900x700 window: stacking the views changes the shape of each one,
            // so a scale fitted beforehand has to be worked out anew.
            QImage image(640, 480, QImage::Format_RGB32);
            image.fill(Qt::gray);
            view->scene()->addPixmap(QPixmap::fromImage(image));
            view->setSceneRect(0, 0, 640, 480);
            view->fitScene();
        }
        auto* prefs = window.findChild<PreferencesDialog*>();
        prefs->findChild<QCheckBox*>("checkBox_verticalLayoutUsed")->setChecked(true);
        // The check box alone is not enough; the test goes through Apply, as a user does, and then
        // reads the setting back.
        prefs->findChild<QDialogButtonBox*>("buttonBox_local")->button(QDialogButtonBox::Apply)->click();
        QVERIFY(prefs->isVerticalLayoutUsed());
        // Qt relayouts through posted events, so the new view sizes exist only after these have
        // been processed.
        QCoreApplication::processEvents();
        for (ImageView* view : views) {
            const QRect shown = view->mapFromScene(view->sceneRect()).boundingRect();
            // The scene rectangle is mapped to viewport pixels, and the margin of one pixel allows
            // for rounding to whole pixels.
            QVERIFY2(view->viewport()->rect().adjusted(-1, -1, 1, 1).contains(shown),
                     qPrintable(QStringLiteral("%1: %2x%3 in %4x%5")
                                    .arg(view->objectName())
                                    .arg(shown.width())
                                    .arg(shown.height())
                                    .arg(view->viewport()->width())
                                    .arg(view->viewport()->height())));
        }
        // Puts the option back and applies it, so that this test does not leave the vertical
        // layout on.
        prefs->findChild<QCheckBox*>("checkBox_verticalLayoutUsed")->setChecked(false);
        prefs->findChild<QDialogButtonBox*>("buttonBox_local")->button(QDialogButtonBox::Apply)->click();
    }

    void smallMemoryIsNotZeroMegabytes()
    {
        MainWindow window;
        QFile file(window.getWorkingDirectory() + "/LTM.db");
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Growing the file to 49152 bytes is enough, since the menu text depends on its size:
        // 0.049152 MB reads "0.049".
        QVERIFY(file.resize(49152));
        file.close();
        // The size is put in the menu text by this slot, so it has to run after the file exists.
        QMetaObject::invokeMethod(&window, "updateEditMenu");
        QCOMPARE(window.findChild<QAction*>("actionDelete_memory")->text(), QStringLiteral("Delete memory (0.049 MB)"));
        // The working directory is shared by the tests of this class, so the file must not stay
        // for the next window to find.
        QFile::remove(file.fileName());
    }

    void cancelledSourceChoiceKeepsTheSource()
    {
        MainWindow window;
        useImages(window, _images.path());
        QVERIFY(window.findChild<QAction*>("actionImages")->isChecked());
        {
            test::DialogAnswerer answerer;
            // The answer is arranged before the trigger, because a modal dialog keeps trigger()
            // from returning until it is closed.
            answerer.reject();
            window.findChild<QAction*>("actionVideo")->trigger();
            QVERIFY(answerer.answered());
        }
        // Qt changes the mark of a checkable action as soon as it is triggered, before the choice
        // is confirmed. After a cancel, the window has to put the marks back on the source still
        // in use.
        QVERIFY(window.findChild<QAction*>("actionImages")->isChecked());
        QVERIFY(!window.findChild<QAction*>("actionVideo")->isChecked());
    }

    void recentSourcesComeBackFromTheMenu()
    {
        freshSettings();
        QTemporaryDir other;
        writeImages(other.path(), 2);
        MainWindow window;
        useImages(window, _images.path());
        useImages(window, other.path());
        QStringList recent = window.recentSources();
        QVERIFY(recent.size() >= 2);
        // An entry is the source type as a number, a bar and the path. The newest comes first, so
        // the folder chosen last is at index 0.
        QCOMPARE(recent.at(0), QStringLiteral("1|") + other.path());
        QCOMPARE(recent.at(1), QStringLiteral("1|") + _images.path());
        auto* menu = window.findChild<QMenu*>("menuRecent_sources");
        QVERIFY(menu->isEnabled());
        // The older one, chosen again, becomes the source and the first entry.
        QAction* older = nullptr;
        for (QAction* action : menu->actions()) {
            // Entries are found by their data, which ends with the path, and not by the visible
            // text.
            if (action->data().toString().endsWith(_images.path()))
                older = action;
        }
        QVERIFY(older);
        older->trigger();
        auto* prefs = window.findChild<PreferencesDialog*>();
        QCOMPARE(prefs->getSourceImagesPath(), _images.path());
        QCOMPARE(window.recentSources().at(0), QStringLiteral("1|") + _images.path());
        QVERIFY(window.findChild<QLabel*>("label_status_source")->toolTip().contains(_images.path()));
        // A source gone from the disk is said so and leaves the list.
        const QString gone = other.path();
        other.remove();
        // The entry is still in the menu after the directory is gone; choosing it brings up the
        // message and takes it off the list.
        for (QAction* action : menu->actions()) {
            if (action->data().toString().endsWith(gone)) {
                test::DialogAnswerer answerer;
                answerer.pressButton(QMessageBox::Ok);
                action->trigger();
                QVERIFY(answerer.answered());
            }
        }
        // The list is joined into one string because contains() on the list itself would look for
        // a whole entry, and the entries carry the type in front of the path.
        QVERIFY(!window.recentSources().join('\n').contains(gone));
    }

    void secondStartLeavesTheRunningCameraStoppable()
    {
        MainWindow window;
        useImages(window, _images.path());
        // Window and test share a thread, so invokeMethod calls the slot directly and the state
        // can be read on the next line.
        QMetaObject::invokeMethod(&window, "startDetection");
        QCOMPARE(window.state(), MainWindow::kDetecting);
        QVERIFY(window.findChild<QLabel*>("label_status_progress")->text().contains("of 3"));
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Ok);
            // Starting while a run is under way only brings up a message. The state has to stay
            // kDetecting with Stop enabled, or the user could no longer end the running camera.
            QMetaObject::invokeMethod(&window, "startDetection");
            QVERIFY(answerer.answered());
        }
        QCOMPARE(window.state(), MainWindow::kDetecting);
        QVERIFY(window.findChild<QAction*>("actionStop")->isEnabled());
        {
            test::DialogAnswerer answerer;
            // Stopping asks for confirmation, so the state goes back to kIdle only after Yes.
            answerer.pressButton(QMessageBox::Yes);
            window.findChild<QAction*>("actionStop")->trigger();
            QVERIFY(answerer.answered());
        }
        QCOMPARE(window.state(), MainWindow::kIdle);
    }

    // The window links no bag reader: the host's factory makes the camera,
    // and without one the bag source is neither offered nor started.
    void bagSourceStartsThroughTheHostFactory()
    {
        MainWindow window;
        auto* prefs = window.findChild<PreferencesDialog*>();
        auto* menuItem = window.findChild<QAction*>("actionRosBag");
        QVERIFY(!menuItem->isVisible());
        // Topic and rate are entered in the preferences, and the checks further down expect them
        // to arrive unchanged in the BagSource given to the factory.
        prefs->findChild<QDoubleSpinBox*>("general_doubleSpinBox_imgRate")->setValue(2.0);
        prefs->findChild<QLineEdit*>("source_bag_lineEdit_topic")->setText("/cam/image");
        prefs->useSource(PreferencesDialog::kSrcRosBag, _images.filePath("run.bag"));
        QCOMPARE(prefs->getSourceType(), 4);
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Ok);
            // No factory is set yet, so the start ends in a message and the window stays idle.
            QMetaObject::invokeMethod(&window, "startDetection");
            QVERIFY(answerer.answered());
        }
        QCOMPARE(window.state(), MainWindow::kIdle);

        QList<BagSource> asked;
        const std::string images = QFile::encodeName(_images.path() + '/').toStdString();
        // The factory notes each request and hands back a camera that reads the image folder, so
        // run.bag never has to exist. The list is captured by reference to be read afterwards, the
        // path by value.
        window.setBagCameraFactory([&asked, images](const BagSource& source) -> std::unique_ptr<Camera> {
            asked.append(source);
            return std::make_unique<CameraImages>(images);
        });
        QVERIFY(menuItem->isVisible());
        QVERIFY(prefs->isBagSourceAvailable());
        QMetaObject::invokeMethod(&window, "startDetection");
        QCOMPARE(window.state(), MainWindow::kDetecting);
        // Exactly one request: the start refused earlier is not repeated when the factory is set,
        // and a single start asks for a single camera.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(QString::fromStdString(asked.front().path), _images.filePath("run.bag"));
        QCOMPARE(asked.front().topic, std::string("/cam/image"));
        QCOMPARE(asked.front().imageRate, 2.0f);
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Yes);
            QMetaObject::invokeMethod(&window, "stopDetection");
            QVERIFY(answerer.answered());
        }
        QCOMPARE(window.state(), MainWindow::kIdle);
    }

    void endOfRunSummaryCountsWhatArrived()
    {
        MainWindow window;
        // Image 3 should match image 1, and image 4 should match image 2. Image 4 does not arrive
        // until after the stop, which is what makes the recall change below.
        window.setGroundTruth({{3, {1}}, {4, {2}}});
        useImages(window, _images.path());
        QMetaObject::invokeMethod(&window, "startDetection");
        QCOMPARE(window.state(), MainWindow::kDetecting);
        deliver(window, record(1, 0, 0));
        deliver(window, record(2, 0, 1));
        // The three records are an image without a loop, a rejected hypothesis and a loop accepted
        // with image 1.
        deliver(window, record(3, 1, 0));
        QCOMPARE(window.findChild<QLabel*>("label_status_progress")->text(), QStringLiteral("image 3 of 3"));
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Yes);
            QMetaObject::invokeMethod(&window, "stopDetection");
            QVERIFY(answerer.answered());
        }
        // One accepted loop is right, so the precision is 1 / 1; one of two expected loops was
        // found, so the recall is 1 / 2. The text stops before the last digit of the time, leaving
        // room for a run of up to nine seconds.
        QVERIFY(window.statusBar()->currentMessage().startsWith(
            "Run finished: 3 images, 1 loop closures accepted, 1 rejected, precision 1.000, recall 0.500, in 00:00:0"));
        auto* panel = window.findChild<QLabel*>("label_runSummary");
        // The window is not shown in this test, so isVisible() would be false; isVisibleTo() asks
        // whether the panel would appear along with the window.
        QVERIFY(panel->isVisibleTo(&window));
        QVERIFY(panel->text().contains("precision 1.000, recall 0.500"));
        // A record the core had queued still counts.
        deliver(window, record(4, 2, 0));
        // The summary follows the late record: four images, two loops, and both expected loops
        // found, hence a recall of 2 / 2.
        QVERIFY(window.runSummary().startsWith("Run finished: 4 images, 2 loop closures accepted"));
        QVERIFY(window.runSummary().contains("recall 1.000"));
    }

    void automaticPauseSaysWhy_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("loopClosureId");
        QTest::addColumn<float>("rejected");
        QTest::addColumn<QString>("reason");
        QTest::newRow("match") << "actionPause_on_match" << 2 << 0.f << "loop closure accepted between images 7 and 2";
        QTest::newRow("rejection") << "actionPause_when_a_loop_hypothesis_is_rejected" << 0 << 1.f
                                   << "loop hypothesis 2 rejected for image 7";
    }
    void automaticPauseSaysWhy()
    {
        QFETCH(QString, option);
        QFETCH(int, loopClosureId);
        QFETCH(float, rejected);
        QFETCH(QString, reason);
        MainWindow window;
        // The record travels through the event manager here, not through deliver(), so the window
        // has to be registered before the event is posted.
        UEventsManager::addHandler(&window);
        window.findChild<QAction*>(option)->setChecked(true);
        window.changeState(MainWindow::kDetecting);
        Statistics stats = record(7, loopClosureId, rejected);
        // The rejection rule needs a highest id above 0, and the message for that row names it:
        // hypothesis 2 for image 7.
        stats.addStatistic(Statistics::kLoopHighest_hypothesis_id(), 2);
        UEventsManager::post(new ZelmarEvent(stats));
        // The posted event is handled later than the post, so the state is polled while the event
        // loop runs.
        QTRY_COMPARE(window.state(), MainWindow::kPaused);
        QTRY_VERIFY2(window.statusBar()->currentMessage().contains(reason),
                     qPrintable(window.statusBar()->currentMessage()));
        // Unregistering comes before the window is destroyed at the end of the slot, so the
        // manager keeps no pointer to it.
        UEventsManager::removeHandler(&window);
        window.changeState(MainWindow::kIdle);
    }

    // Last: the translator stays installed for the rest of the process.
    void frenchTranslationCoversTheWindow()
    {
        // The translator has to be in place before the window is built for its texts to come out
        // in French.
        QVERIFY(installGuiTranslation(QLocale(QLocale::French, QLocale::France)));
        MainWindow window;
        QCOMPARE(window.findChild<QMenu*>("menuFile")->title(), QStringLiteral("&Fichier"));
        QCOMPARE(window.findChild<QDockWidget*>("dockWidget_statsV2")->windowTitle(), QStringLiteral("Statistiques"));
        QCOMPARE(window.findChild<QAction*>("actionStart")->text(), QStringLiteral("&Démarrer"));
        // Without a translation for the language, the function returns false, so a caller can tell
        // that nothing was installed.
        QVERIFY(!installGuiTranslation(QLocale(QLocale::Japanese, QLocale::Japan)));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the generated .moc has to be included
// below it; without that, the slots and the meta-object would be missing at link time.
ZELMAR_TEST_MAIN(TestMainWindowRules)
#include "tst_mainwindow.moc"
