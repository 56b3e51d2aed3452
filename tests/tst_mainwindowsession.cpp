// ctest-labels: threads
// The window's session: the live precision-recall figure against a ground
// truth and "Export session..." of the File menu.
#include <QtTest>

#include <QAction>
#include <QDockWidget>
#include <QMenu>

#include <korvo/UEventsManager.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/GroundTruth.h>

#include "MainWindow.h"
#include "MainWindowDriver.h"
#include "Plot.h"
#include "PrecisionRecallFigure.h"
#include "PreferencesDialog.h"
#include "SessionStore.h"
#include "StatsToolBox.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// Builds the statistics of one image as the window would receive them in a ZelmarEvent. The
// hypothesis id goes through a float because statistic values are floats. The tests pass 0 for
// both ids when an image closes no loop.
Statistics record(int id, int loopClosureId, int hypothesisId, float value)
{
    Statistics s;
    s.setRefImageId(id);
    s.setLoopClosureId(loopClosureId);
    s.addStatistic(Statistics::kLoopHighest_hypothesis_id(), static_cast<float>(hypothesisId));
    s.addStatistic(Statistics::kLoopHighest_hypothesis_value(), value);
    return s;
}

// Reads the recall values back from the x axis of the figure's first curve, in point order. The
// figure must already hold a curve, since first() is called without a check.
QList<float> recallsShown(PrecisionRecallFigure* figure)
{
    QVector<float> x, y;
    figure->curves().first()->getData(x, y);
    return QList<float>(x.begin(), x.end());
}

} // namespace

// Each test drives a window of its own: QtTest calls init() before and cleanup() after every test
// function, also when the test failed, so no images or figures carry over from one test to the
// next.
class TestMainWindowSession : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> _window;

private Q_SLOTS:
    // Runs once before all tests; if it fails, QtTest runs none of them.
    void initTestCase() { QVERIFY(test::MainWindowDriver::nameWorkingDirectory()); }

    void init() { _window = test::MainWindowDriver::open(); }
    void cleanup()
    {
        // The window has to stop being an event handler before it is destroyed, or an event could
        // still be dispatched to a deleted object. The flush comes last, when this window can no
        // longer receive anything.
        UEventsManager::removeHandler(_window.get());
        _window.reset();
        UEventsManager::flush();
    }

    // The counterpart of the next test: the figure and its dock exist only after
    // showPrecisionRecall().
    void noFigureWithoutGroundTruth()
    {
        QVERIFY(!_window->findChild<PrecisionRecallFigure*>());
        QVERIFY(!_window->findChild<QDockWidget*>("dockWidget_precisionRecall"));
    }

    void figureFollowsEveryImage()
    {
        // Images 3 and 4 revisit 1 and 2.
        _window->showPrecisionRecall(GroundTruth({{3, {1}}, {4, {2}}}, 4));
        auto* figure = _window->findChild<PrecisionRecallFigure*>();
        QVERIFY(figure);
        auto* dock = _window->findChild<QDockWidget*>("dockWidget_precisionRecall");
        QVERIFY(dock);
        QVERIFY(_window->findChild<QMenu*>("menuShow_view")->actions().contains(dock->toggleViewAction()));
        QVERIFY(recallsShown(figure).isEmpty());

        test::MainWindowDriver::deliver(new ZelmarEvent(record(1, 0, 0, 0.0f)));
        test::MainWindowDriver::deliver(new ZelmarEvent(record(2, 0, 0, 0.0f)));
        test::MainWindowDriver::deliver(new ZelmarEvent(record(3, 1, 1, 0.8f)));
        // Of the two revisits in the ground truth only image 3 has been seen so far, and it was
        // found, so recall is 1/1 and not 1/2. The retry lets the event loop run until the figure
        // has caught up.
        QTRY_COMPARE(recallsShown(figure), (QList<float>{1.0f}));
        QVERIFY2(figure->title().contains("recall at 100% precision 1.000"), qPrintable(figure->title()));
        // Image 4 closes on the wrong place: precision falls, recall stays.
        test::MainWindowDriver::deliver(new ZelmarEvent(record(4, 1, 1, 0.6f)));
        // Two revisits are now due and one was found. At threshold 0.8 only image 3 is accepted:
        // precision 1/1, recall 1/2. At 0.6 the wrong closure of image 4 is accepted too:
        // precision 1/2, recall still 1/2. Hence two points with the same recall.
        QTRY_COMPARE(recallsShown(figure), (QList<float>{0.5f, 0.5f}));
        QCOMPARE(_window->sessionStatistics().rowsCount(), std::size_t(4));
        _window->resize(1200, 800);
        _window->show();
        test::saveScreenshot(_window.get(), "mainwindow_precision_recall");
    }

    void exportSessionFromTheFileMenu()
    {
        _window->showPrecisionRecall(GroundTruth({{2, {1}}}, 2));
        test::MainWindowDriver::deliver(new ZelmarEvent(record(1, 0, 0, 0.0f)));
        test::MainWindowDriver::deliver(new ZelmarEvent(record(2, 1, 1, 0.9f)));
        // Both images must have arrived before the export, as the summary is checked for their
        // count below.
        QTRY_COMPARE(_window->sessionStatistics().rowsCount(), std::size_t(2));

        auto* action = _window->findChild<QAction*>("actionExport_session");
        QVERIFY(action);
        QCOMPARE(action->text(), QString("Export session..."));
        QVERIFY(_window->findChild<QMenu*>("menuFile")->actions().contains(action));

        QTemporaryDir dir;
        test::DialogAnswerer answerer;
        // The answer is prepared before the action is triggered, because trigger() runs the
        // connected slots directly and a modal dialog would hold up this function until it is
        // closed.
        answerer.pickFile(dir.path());
        action->trigger();
        QVERIFY(answerer.answered());
        const QDir exported(dir.path());
        // QFileInfo::size() is 0 for a missing file as well, so one check covers both a file not
        // written and an empty one.
        for (const QString& file : QStringList{"statistics.csv", "precision-recall.csv", "summary.txt", "settings.ini",
                                               "precisionRecallPlot.png", "precisionRecallPlot.svg",
                                               "precisionRecallPlot.pdf", "posteriorPlot.png", "likelihoodPlot.svg"})
            QVERIFY2(QFileInfo(exported.filePath(file)).size() > 0, qPrintable(file));
        QFile summary(exported.filePath("summary.txt"));
        QVERIFY(summary.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(summary.readAll());
        QVERIFY2(text.contains("Images processed: 2") && text.contains("Precision: 1.000"), qPrintable(text));
    }

    void exportMakesItsFolderAndWritesEveryFigureAtItsSize()
    {
        Statistics first = record(1, 0, 0, 0.0f);
        // Replaces the 0.0 that record() stored under the same name. This value and the next are
        // chosen for how they print: one as a short decimal without the stray digits of a float
        // widened to double, the other in exponent form.
        first.addStatistic(Statistics::kLoopHighest_hypothesis_value(), 0.049152f);
        first.addStatistic(Statistics::kMemoryWorking_memory_size(), 3e-5f);
        test::MainWindowDriver::deliver(new ZelmarEvent(first));
        test::MainWindowDriver::deliver(new ZelmarEvent(record(2, 1, 1, 0.9f)));
        QTRY_COMPARE(_window->sessionStore().size(), 2);
        // A figure the user opened, and docked plots small on screen.
        auto* box = _window->findChild<StatsToolBox*>();
        box->addCurve(QStringLiteral("Loop/Highest hypothesis value/"), true);
        // Narrower than the 800 the exported images must reach, so an export that merely copied
        // the plots at their screen size would fail below.
        _window->resize(700, 500);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));

        QTemporaryDir dir;
        // Neither "new" nor "session" exists yet, so the export has to create both levels.
        const QString target = dir.filePath("new/session");
        QString error;
        QVERIFY2(_window->exportSession(target, QString(), error), qPrintable(error));
        const QDir exported(target);
        for (const QString& name :
             {QStringLiteral("posteriorPlot"), QStringLiteral("likelihoodPlot"), QStringLiteral("Figure_1")}) {
            const QImage image(exported.filePath(name + ".png"));
            QVERIFY2(!image.isNull(), qPrintable(name));
            // Compares logical pixels: an image 1600 wide with a ratio of 2 counts as 800.
            QVERIFY2(image.width() / image.devicePixelRatio() >= 800, qPrintable(name));
            QVERIFY(QFileInfo(exported.filePath(name + ".svg")).size() > 0);
            QVERIFY(QFileInfo(exported.filePath(name + ".pdf")).size() > 0);
        }
        // The preferences' preview plots are no part of the session.
        for (const QString& file : exported.entryList({"*.png"}))
            QVERIFY2(file == "posteriorPlot.png" || file == "likelihoodPlot.png" || file == "Figure_1.png",
                     qPrintable(file));
        // The docked figures carry a title once exported, and none on screen.
        QVERIFY(_window->findChild<Plot*>("posteriorPlot")->title().isEmpty());

        QFile csv(exported.filePath("statistics.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
        // The header and one row per image; the empty piece after a final newline is skipped by
        // the split.
        QCOMPARE(lines.size(), 3);
        const QStringList header = lines.at(0).split(',');
        QCOMPARE(header.mid(0, 2), QStringList({"Image id", "Loop closure id"}));
        // Columns after the first two are looked up by name, so their order may change. indexOf()
        // gives -1 for a missing column, which has to be ruled out before row.at() uses it.
        const int value = int(header.indexOf("Loop: Highest hypothesis value"));
        const int memory = int(header.indexOf("Memory: Working memory size"));
        QVERIFY2(value >= 0 && memory >= 0, qPrintable(lines.at(0)));
        const QStringList row = lines.at(1).split(',');
        QCOMPARE(row.at(value), QStringLiteral("0.049152"));
        QCOMPARE(row.at(memory), QStringLiteral("3e-05"));
        QCOMPARE(lines.at(2).split(',').mid(0, 2), QStringList({"2", "1"}));
        // A second export over the first replaces its files.
        QVERIFY2(_window->exportSession(target, QString(), error), qPrintable(error));
    }

    void exportIntoAnUnwritablePlaceSaysWhy()
    {
        QTemporaryDir dir;
        // A plain file sits where the export needs a folder, so creating "file/below" fails
        // whatever rights the user running the test has.
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QString error;
        QVERIFY(!_window->exportSession(dir.filePath("file/below"), QString(), error));
        QVERIFY2(error.contains("cannot create"), qPrintable(error));
    }
};

ZELMAR_TEST_MAIN(TestMainWindowSession)
#include "tst_mainwindowsession.moc"
