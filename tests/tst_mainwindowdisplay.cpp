// ctest-labels: threads serial
// What the main window shows of the records the core posts: images, verdicts,
// counters, the image cache, keypoints, curves and statistics; the memory
// commands, the figures set-up and the automatic capture.
#include <mutex>

#include <QtTest>

#include <QSettings>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include <opencv2/core/core_c.h>
#include <opencv2/core/mat.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sqlite3.h>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <zelmar/core/DatabaseSchema.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Zelmar.h>

#include "ImageView.h"
#include "KeypointItem.h"
#include "MainWindow.h"
#include "MainWindowDriver.h"
#include "PdfPlot.h"
#include "Plot.h"
#include "PreferencesDialog.h"
#include "SessionStore.h"
#include "StatsToolBox.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// Keeps the memory commands the window posts.
class CommandRecorder : public UEventsHandler {
public:
    // The recorder is registered for exactly as long as it lives: the destructor removes it again,
    // so the manager keeps no pointer to a recorder that is gone.
    CommandRecorder() { UEventsManager::addHandler(this); }
    ~CommandRecorder() override { UEventsManager::removeHandler(this); }
    // Flushing first lets commands already posted reach handleEvent before the list is read, which
    // is what makes an empty result meaningful. The flush stays outside the lock because
    // handleEvent takes the same mutex, and std::mutex is not recursive. The caller gets a copy,
    // so later events cannot change what it is comparing.
    std::vector<std::pair<int, std::string>> commands()
    {
        UEventsManager::flush();
        std::lock_guard<std::mutex> lock(_mutex);
        return _commands;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        // The handler sees other kinds of events too. The class name is the only guard for the
        // static_cast below, so the test has to come before it.
        if (event->getClassName() != "ZelmarEventCmd")
            return;
        const auto* cmd = static_cast<ZelmarEventCmd*>(event);
        std::lock_guard<std::mutex> lock(_mutex);
        _commands.emplace_back(cmd->getCmd(), cmd->getStr());
    }

private:
    std::mutex _mutex;
    std::vector<std::pair<int, std::string>> _commands;
};

// Wraps the record in a heap event, as if the core had posted it. The event is not deleted here;
// it is handed over to the driver. The caller keeps its own record and may deliver it again.
void deliver(const Statistics& stats)
{
    test::MainWindowDriver::deliver(new ZelmarEvent(stats));
}

// A record image of one colour (blue, green, red bytes).
cv::Mat colourImage(int width, int height, const cv::Scalar& bgr)
{
    // cv::Mat takes rows before columns, hence height first. The channels are in BGR order while
    // QColor is RGB: Scalar(255, 0, 0) is blue and is compared with QColor(0, 0, 255) in the
    // tests.
    return cv::Mat(height, width, CV_8UC3, bgr);
}

void setRefImage(Statistics& stats, const cv::Mat& image)
{
    // cvIplImage makes a header over the pixels of the Mat without copying them. The header is a
    // local, so it is of use only during the call that follows.
    IplImage ipl = cvIplImage(image);
    stats.setRefImage(&ipl);
}

void setLoopImage(Statistics& stats, const cv::Mat& image)
{
    IplImage ipl = cvIplImage(image);
    stats.setLoopClosureImage(&ipl);
}

// Builds an extended record whose defaults mean no loop closure and no hypothesis. The verdict is
// driven by the statistics, which are floats, so ids and flags are converted. For example
// record(3, 0, 2, 0, 0.1f) is image 3 with no closure, and place 2 as its highest hypothesis with
// the value 0.1.
Statistics record(int id, int loopClosureId = 0, int highestId = 0, float rejected = 0, float highestValue = 0,
                  bool reactivated = false)
{
    Statistics stats;
    stats.setExtended(true);
    stats.setRefImageId(id);
    stats.setLoopClosureId(loopClosureId);
    stats.addStatistic(Statistics::kLoopHighest_hypothesis_id(), float(highestId));
    stats.addStatistic(Statistics::kLoopRejectedHypothesis(), rejected);
    stats.addStatistic(Statistics::kLoopHighest_hypothesis_value(), highestValue);
    stats.addStatistic(Statistics::kHypothesis_reactivated(), reactivated ? 1.f : 0.f);
    return stats;
}

// Returns the first pixmap in the scene's order, which is topmost first, or null when the view
// shows no image. The tests use null as the sign that an image was withheld.
QGraphicsPixmapItem* pixmapOf(ImageView* view)
{
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* pixmap = qgraphicsitem_cast<QGraphicsPixmapItem*>(item))
            return pixmap;
    return nullptr;
}

// JPEG keeps colours only approximately.
bool nearColour(const QColor& a, const QColor& b)
{
    // Validity is checked first because an invalid QColor has components of zero and would
    // otherwise pass for black. The tolerance is 8 per channel, inclusive: 247 still counts as
    // 255, 246 does not.
    return a.isValid() && b.isValid() && std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
}

// Collects the keypoints from left to right, so that a test can list its expected colours by
// position. The scene's own order follows the stacking and says nothing about x. Keypoints with an
// equal x have no fixed order, so tests that compare by position give each one its own x.
QList<KeypointItem*> keypointsOf(ImageView* view)
{
    QList<KeypointItem*> result;
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* kp = dynamic_cast<KeypointItem*>(item))
            result.append(kp);
    std::sort(result.begin(), result.end(),
              [](const KeypointItem* a, const KeypointItem* b) { return a->rect().x() < b->rect().x(); });
    return result;
}

} // namespace

// Each test delivers records to the window and reads the outcome from child widgets found by
// object name. The suite base supplies the window, the preference lookup and the recorder of
// posted commands. Widget names and label texts are therefore part of what is tested: renaming one
// in the window breaks these tests.
class TestMainWindowDisplay : public test::MainWindowSuite<CommandRecorder> {
    Q_OBJECT
private:
    // The lookup goes through all descendants and needs both the type and the object name to
    // match; otherwise it gives null. Callers dereference the result directly, so a name passed
    // here must exist in the window.
    template <typename T>
    T* get(const char* name)
    {
        return _window->findChild<T*>(QString::fromLatin1(name));
    }
    // Found by type alone, since the window is expected to own a single preferences dialog.
    PreferencesDialog* prefs() { return _window->findChild<PreferencesDialog*>(); }
    QString text(const char* label) { return get<QLabel>(label)->text(); }
    // Compares the curve's displayed name, not its object name, among all distribution curves
    // below the window. Null means that no curve has that name.
    PdfPlotCurve* curve(const QString& name)
    {
        for (PdfPlotCurve* c : _window->findChildren<PdfPlotCurve*>())
            if (c->name() == name)
                return c;
        return nullptr;
    }

private Q_SLOTS:
    // Runs once before everything else. When it fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(test::MainWindowDriver::nameWorkingDirectory()); }
    // Qt Test calls this before each test function and again before each data row, so counters,
    // cache and session never carry over from one row to the next.
    void init()
    {
        openWindow();
        _window->resize(900, 600);
        _window->changeState(MainWindow::kDetecting);
        // The verdict tests rely on this threshold. 0.5 is exact both as float and as double, so a
        // hypothesis of 0.5f lies precisely on it and not a rounding error beside it.
        prefs()->findChild<QDoubleSpinBox*>("Zelmar/LoopThr")->setValue(0.5);
    }
    // Also runs after a test that stopped at a failed check, so the window is closed in either
    // case.
    void cleanup() { closeWindow(); }

    // This record is not marked as extended and carries only ids. The closure is still counted and
    // named, but the image number stays "Unknown" and no image is drawn.
    void lightRecordCountsTheLoopClosure()
    {
        Statistics stats;
        stats.setRefImageId(8);
        stats.setLoopClosureId(4);
        deliver(stats);
        QCOMPARE(text("label_stats_loopClosuresDetected"), QStringLiteral("1"));
        QCOMPARE(text("label_matchId"), QStringLiteral("Match ID = 4"));
        QCOMPARE(text("label_stats_imageNumber"), QStringLiteral("Unknown"));
        QVERIFY(get<ImageView>("imageView_source")->scene()->items().isEmpty());
    }

    // Each row gives the inputs of one verdict followed by what the window must show. A rejection
    // needs both the rejected flag and a value at or above the 0.5 threshold; the rows on either
    // side of that limit differ only by the smallest possible float step.
    void verdicts_data()
    {
        QTest::addColumn<int>("loopClosureId");
        QTest::addColumn<int>("highestId");
        QTest::addColumn<float>("rejected");
        QTest::addColumn<float>("highestValue");
        QTest::addColumn<bool>("reactivated");
        QTest::addColumn<bool>("highestShown");
        QTest::addColumn<QString>("matchText");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QStringList>("counters"); // detected, reactivated, rejected
        QTest::addColumn<bool>("loopImageShown");
        const QColor black(Qt::black), green(Qt::green), red(Qt::red);
        QTest::newRow("accepted") << 3 << 3 << 0.f << 0.9f << false << false << "Match ID = 3" << green
                                  << QStringList{"1", "0", "0"} << true;
        QTest::newRow("accepted, retrieved") << 3 << 3 << 0.f << 0.9f << true << false << "[Retrieved!] Match ID = 3"
                                             << green << QStringList{"1", "1", "0"} << true;
        // The value equals the threshold and counts as rejected, so the comparison includes the
        // limit. The loop image is shown although the preference for the highest hypothesis is
        // off.
        QTest::newRow("rejected at the threshold")
            << 0 << 5 << 1.f << 0.5f << false << false << "Loop hypothesis (5) rejected!" << red
            << QStringList{"0", "0", "1"} << true;
        // nextafter gives the largest float below 0.5. The rejected flag is still 1, yet the
        // rejected counter must stay at 0 and the background black: the hypothesis is merely the
        // highest one, shown because the preference asks for it.
        QTest::newRow("just below, highest shown")
            << 0 << 5 << 1.f << std::nextafter(0.5f, 0.f) << false << true << "Highest hypothesis (5)" << black
            << QStringList{"0", "0", "0"} << true;
        QTest::newRow("just below, highest not shown") << 0 << 5 << 1.f << std::nextafter(0.5f, 0.f) << false << false
                                                       << "" << black << QStringList{"0", "0", "0"} << false;
        // The reactivated flag and the preference are both on, but without a hypothesis id neither
        // may have an effect: no text, no count, no loop image.
        QTest::newRow("no hypothesis") << 0 << 0 << 0.f << 0.f << true << true << "" << black
                                       << QStringList{"0", "0", "0"} << false;
    }
    void verdicts()
    {
        QFETCH(int, loopClosureId);
        QFETCH(int, highestId);
        QFETCH(float, rejected);
        QFETCH(float, highestValue);
        QFETCH(bool, reactivated);
        QFETCH(bool, highestShown);
        QFETCH(QString, matchText);
        QFETCH(QColor, background);
        QFETCH(QStringList, counters);
        QFETCH(bool, loopImageShown);
        // Set before the record is delivered, so that it is in force when the record is shown.
        pref<QCheckBox>("checkBox_imageHighestHypShown")->setChecked(highestShown);
        Statistics stats = record(7, loopClosureId, highestId, rejected, highestValue, reactivated);
        // Both images are supplied in every row. When a row expects no loop image, it is therefore
        // the window that held it back, not the record that lacked it.
        setRefImage(stats, colourImage(64, 48, cv::Scalar(255, 0, 0)));
        setLoopImage(stats, colourImage(64, 48, cv::Scalar(0, 0, 255)));
        deliver(stats);

        auto* loop = get<ImageView>("imageView_loopClosure");
        QCOMPARE(text("label_refId"), QStringLiteral("New ID = 7"));
        QCOMPARE(text("label_stats_imageNumber"), QStringLiteral("7"));
        QCOMPARE(text("label_matchId"), matchText);
        QCOMPARE(loop->backgroundBrush().color(), background);
        QCOMPARE(text("label_stats_loopClosuresDetected"), counters.at(0));
        QCOMPARE(text("label_stats_loopClosuresReactivatedDetected"), counters.at(1));
        QCOMPARE(text("label_stats_loopClosuresRejected"), counters.at(2));
        QCOMPARE(pixmapOf(loop) != nullptr, loopImageShown);
        QVERIFY(pixmapOf(get<ImageView>("imageView_source")));
        bool rejectedText = false;
        // The colour and the height are checked on every simple text in the scene, so the view may
        // hold no other kind of text here. A z value of 2 puts the label above the keypoints,
        // which lie at 1.
        for (QGraphicsItem* item : loop->scene()->items())
            if (auto* t = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item)) {
                rejectedText = t->text() == QStringLiteral("Rejected hypothesis");
                QCOMPARE(t->brush().color(), QColor(0, 255, 255));
                QCOMPARE(t->zValue(), 2.0);
            }
        // Ties the label to the red background in both directions: it must be present on a
        // rejection and absent in every other row.
        QCOMPARE(rejectedText, background == QColor(Qt::red));
    }

    void imageCacheKeepsFirstLoopImageAndLatestCurrentImage()
    {
        // Image 2 seen as current (red), then offered as a loop image (green):
        // the cache keeps the red one.
        Statistics first = record(2);
        setRefImage(first, colourImage(16, 16, cv::Scalar(0, 0, 255)));
        deliver(first);
        // No closure, and place 2 as highest hypothesis at 0.1, so the green loop image belongs to
        // id 2, which already has a red entry from its own record.
        Statistics second = record(3, 0, 2, 0, 0.1f);
        setRefImage(second, colourImage(16, 16, cv::Scalar(0, 0, 0)));
        setLoopImage(second, colourImage(16, 16, cv::Scalar(0, 255, 0)));
        deliver(second);
        // Image 9 first known through a loop image (blue).
        Statistics third = record(4, 9, 9);
        setLoopImage(third, colourImage(16, 16, cv::Scalar(255, 0, 0)));
        deliver(third);

        pref<QCheckBox>("checkBox_imageHighestHypShown")->setChecked(true);
        auto* loop = get<ImageView>("imageView_loopClosure");
        // Reads the cache through the window. The record delivered has no images and names the id
        // as highest hypothesis at 0.1, below the threshold, so anything shown in the loop view
        // must come from the cache. The record ids 12, 19 and 40 used here differ from those of
        // the stored images. An invalid colour means that nothing was shown.
        const auto shownColour = [&](int highestId) {
            deliver(record(10 + highestId, 0, highestId, 0, 0.1f));
            QGraphicsPixmapItem* item = pixmapOf(loop);
            return item ? item->pixmap().toImage().pixelColor(8, 8) : QColor();
        };
        QVERIFY(nearColour(shownColour(2), QColor(255, 0, 0)));
        QVERIFY(nearColour(shownColour(9), QColor(0, 0, 255)));

        // The current image always replaces its entry.
        Statistics again = record(2);
        setRefImage(again, colourImage(16, 16, cv::Scalar(255, 255, 255)));
        deliver(again);
        QVERIFY(nearColour(shownColour(2), QColor(255, 255, 255)));

        // Without images kept, nothing new enters the cache.
        pref<QCheckBox>("general_checkBox_imagesKept")->setChecked(false);
        Statistics notKept = record(30);
        setRefImage(notKept, colourImage(16, 16, cv::Scalar(0, 0, 0)));
        deliver(notKept);
        QCOMPARE(shownColour(30), QColor());

        // Clearing the cache forgets every image.
        QMetaObject::invokeMethod(_window.get(), "clearTheCache");
        // Image 2 was shown in white just before, so an invalid colour here can only come from the
        // clearing.
        QCOMPARE(shownColour(2), QColor());
    }

    // Each record gets values that depend on its id, so that every part of a rewound view tells
    // which record it came from. Record 3 must bring 3 keypoints, a first likelihood of 3.0 and a
    // memory update time of 300.
    void rewindShowsRecordNAndLiveReturns()
    {
        // Four records of their own colours; record 3 (id 3) accepts a loop
        // closure to 1 under a threshold of 0.5.
        const QList<cv::Scalar> colours{cv::Scalar(0, 0, 255), cv::Scalar(0, 255, 0), cv::Scalar(255, 0, 0),
                                        cv::Scalar(255, 255, 255)};
        const auto kp = [](float x) { return cv::KeyPoint(x, 10.f, 9.f); };
        for (int id = 1; id <= 4; ++id) {
            // Only record 3 carries a closure, with 0.9 well above the threshold. The counter must
            // therefore read 0 up to record 2 and 1 from record 3 on.
            Statistics stats = id == 3 ? record(3, 1, 1, 0, 0.9f) : record(id);
            setRefImage(stats, colourImage(16, 16, colours.at(id - 1)));
            if (id == 3)
                setLoopImage(stats, colourImage(16, 16, colours.at(0)));
            std::multimap<int, cv::KeyPoint> words;
            for (int k = 0; k < id; ++k)
                words.emplace(id * 10 + k, kp(float(k)));
            stats.setRefWords(words);
            stats.setPosterior({{1, 0.1f * id}, {2, 0.2f}});
            stats.setLikelihood({{1, 1.0f * id}, {2, 2.0f}});
            stats.addStatistic(Statistics::kTimingMemory_update(), float(id) * 100);
            deliver(stats);
        }
        // The check is repeated while events are processed, because the session store may take in
        // a record later than the view does. Rewinding before all four are stored could ask for a
        // record that is not there yet.
        QTRY_COMPARE(_window->sessionStore().size(), 4);
        // The toolbox lists statistics with spaces where the keys have underscores, so the key has
        // to be converted the same way before it is looked up.
        const QString totalKey = QString::fromStdString(Statistics::kTimingMemory_update()).replace('_', ' ');
        get<QDockWidget>("dockWidget_posterior")->show();
        get<QDockWidget>("dockWidget_likelihood")->show();
        get<QDockWidget>("dockWidget_statsV2")->show();
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        auto* source = get<ImageView>("imageView_source");
        auto* loop = get<ImageView>("imageView_loopClosure");
        const auto sourceColour = [&] {
            QGraphicsPixmapItem* item = pixmapOf(source);
            return item ? item->pixmap().toImage().pixelColor(8, 8) : QColor();
        };
        QVERIFY(nearColour(sourceColour(), Qt::white));

        // Back to the third record: its image, keypoints, verdict, counters,
        // distributions and values.
        _window->showRecord(2);
        // showRecord takes an index counted from 0, so index 2 is the record with id 3. Leaving
        // the newest record also ends live mode.
        QVERIFY(!_window->isLive());
        QVERIFY(nearColour(sourceColour(), QColor(0, 0, 255)));
        QCOMPARE(text("label_refId"), QStringLiteral("New ID = 3"));
        QCOMPARE(text("label_matchId"), QStringLiteral("Match ID = 1"));
        QCOMPARE(loop->backgroundBrush().color(), QColor(Qt::green));
        QVERIFY(pixmapOf(loop) && nearColour(pixmapOf(loop)->pixmap().toImage().pixelColor(8, 8), Qt::red));
        QCOMPARE(keypointsOf(source).size(), 3);
        QCOMPARE(text("label_stats_loopClosuresDetected"), QStringLiteral("1"));
        QVector<float> x, y;
        curve(QStringLiteral("Likelihood"))->getData(x, y);
        // The likelihood of record 3 was {1: 1.0 * 3, 2: 2.0}. The newest record would have given
        // 4.0 for place 1.
        QCOMPARE(y, QVector<float>({3.0f, 2.0f}));
        QCOMPARE(_window->findChild<StatsToolBox*>()->findStatItem(totalKey)->valueText(), QStringLiteral("300"));
        QCOMPARE(get<QSlider>("slider_timeline")->value(), 2);

        // Keys step through the run; a record arriving meanwhile does not move the view.
        _window->findChild<QSlider*>("slider_timeline")->setFocus();
        // One step left goes from index 2 to 1, the record with id 2. It precedes the closure, so
        // the counter has to fall back to 0 instead of keeping the total of the run.
        QTest::keyClick(get<QSlider>("slider_timeline"), Qt::Key_Left);
        QCOMPARE(text("label_refId"), QStringLiteral("New ID = 2"));
        QCOMPARE(text("label_stats_loopClosuresDetected"), QStringLiteral("0"));
        QTest::keyClick(get<QSlider>("slider_timeline"), Qt::Key_Home);
        QCOMPARE(text("label_refId"), QStringLiteral("New ID = 1"));
        Statistics fifth = record(5);
        setRefImage(fifth, colourImage(16, 16, cv::Scalar(0, 0, 0)));
        deliver(fifth);
        QTRY_COMPARE(_window->sessionStore().size(), 5);
        QCOMPARE(text("label_refId"), QStringLiteral("New ID = 1"));
        // Five records give the indices 0 to 4. The slider's range grows at once, while the view
        // stays on the record with id 1.
        QCOMPARE(get<QSlider>("slider_timeline")->maximum(), 4);

        // Live shows the newest record again.
        get<QToolButton>("toolButton_live")->click();
        QVERIFY(_window->isLive());
        QCOMPARE(text("label_refId"), QStringLiteral("New ID = 5"));
        QVERIFY(nearColour(sourceColour(), Qt::black));
        // Record 5 has no closure of its own; the 1 is the closure of record 3, counted again now
        // that the view is past it.
        QCOMPARE(text("label_stats_loopClosuresDetected"), QStringLiteral("1"));
    }

    // The signal of the plot is emitted directly, so the test covers the window's reaction and not
    // the hit test of the mouse.
    void clickOnAPlaceOfThePosteriorShowsItsImage()
    {
        Statistics first = record(1);
        setRefImage(first, colourImage(16, 16, cv::Scalar(255, 0, 0)));
        deliver(first);
        Statistics second = record(2);
        setRefImage(second, colourImage(16, 16, cv::Scalar(0, 255, 0)));
        deliver(second);
        QTRY_COMPARE(_window->sessionStore().size(), 2);
        // An x of 1.2 lies beside the place, as a real click would, and must resolve to place 1.
        // The image expected is the blue one of record 1, although record 2 is the current one.
        Q_EMIT get<Plot>("posteriorPlot")->dataClicked(QPointF(1.2, 0.4));
        QCOMPARE(text("label_matchId"), QStringLiteral("Place 1"));
        QGraphicsPixmapItem* item = pixmapOf(get<ImageView>("imageView_loopClosure"));
        QVERIFY(item && nearColour(item->pixmap().toImage().pixelColor(8, 8), QColor(0, 0, 255)));
        // A place without an image kept says so and leaves the view.
        Q_EMIT get<Plot>("posteriorPlot")->dataClicked(QPointF(7, 0.4));
        QCOMPARE(text("label_matchId"), QStringLiteral("Place 1"));
        QVERIFY(get<QStatusBar>("statusbar")->currentMessage().contains("place 7"));
    }

    // Goes through the path taken when a stored record's image is no longer in memory: first
    // without a database, where the view must stay empty, then with one.
    void rewoundImageEvictedFromTheCacheComesFromTheMemoryDatabase()
    {
        // A cache of no room: every image is read back from LTM.db.
        pref<QSpinBox>("general_spinBox_imageCacheMb")->setValue(0);
        // The argument type given to Q_ARG picks the overload for panel flags, and invokeMethod
        // returns false when no such slot exists. QVERIFY makes that a failure instead of a call
        // that silently never happened.
        QVERIFY(QMetaObject::invokeMethod(
            _window.get(), "applyPrefSettings",
            Q_ARG(PreferencesDialog::PANEL_FLAGS, PreferencesDialog::PANEL_FLAGS(PreferencesDialog::kPanelGeneral))));
        QCOMPARE(_window->sessionStore().imageCacheBytes(), qint64(0));
        for (int id = 1; id <= 2; ++id) {
            Statistics stats = record(id);
            setRefImage(stats, colourImage(16, 16, cv::Scalar(0, 255, 0)));
            deliver(stats);
        }
        QTRY_COMPARE(_window->sessionStore().size(), 2);
        _window->showRecord(0);
        // Neither the cache nor a database has the image yet, so the record is shown without one.
        QVERIFY(!pixmapOf(get<ImageView>("imageView_source")));
        // The core wrote image 1 to its database meanwhile.
        const QString path = QDir(_window->getWorkingDirectory()).filePath("LTM.db");
        // SQLite creates a missing file but not a missing directory.
        QDir().mkpath(_window->getWorkingDirectory());
        {
            // Blue on purpose: the record itself was delivered with a green image, so blue in the
            // view proves that the picture was read from the database.
            cv::Mat bgr = colourImage(16, 16, cv::Scalar(255, 0, 0));
            std::vector<uchar> png;
            cv::imencode(".png", bgr, png);
            sqlite3* db = nullptr;
            QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
            QCOMPARE(sqlite3_exec(db, db::kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_stmt* insert = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO Image (id, data) VALUES (1, ?1)", -1, &insert, nullptr);
            // Parameters are numbered from 1. SQLITE_TRANSIENT makes SQLite take its own copy of
            // the bytes, so the binding does not depend on the vector.
            sqlite3_bind_blob(insert, 1, png.data(), int(png.size()), SQLITE_TRANSIENT);
            // A finished INSERT reports SQLITE_DONE, not SQLITE_OK.
            QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
            // The statement has to be finalized first: sqlite3_close refuses to close a connection
            // that still has one open.
            sqlite3_finalize(insert);
            sqlite3_close(db);
        }
        // The view already stands on index 0. Going to the other record and back makes it show
        // record 0 afresh, now with the database in place.
        _window->showRecord(1);
        _window->showRecord(0);
        QGraphicsPixmapItem* item = pixmapOf(get<ImageView>("imageView_source"));
        QVERIFY(item);
        QVERIFY(nearColour(item->pixmap().toImage().pixelColor(8, 8), QColor(0, 0, 255)));
        // Removed so that no later test finds this database in the working directory.
        QFile::remove(path);
    }

    void draggingAThresholdLineChangesItsPreference_data()
    {
        // The first column is the name of the curve in the plot, the second the object name of the
        // spin box that has to follow it.
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<QString>("spinBox");
        QTest::newRow("loop closure") << "Loop closure thr"
                                      << "Zelmar/LoopThr";
        QTest::newRow("retrieval") << "Retrieval thr"
                                   << "Zelmar/RetrievalThr";
    }

    void draggingAThresholdLineChangesItsPreference()
    {
        QFETCH(QString, lineName);
        QFETCH(QString, spinBox);
        _window->changeState(MainWindow::kIdle);
        // The two lines start apart from each other and from the target of 0.3, so that the press
        // picks up only the line meant and the drag is a real change.
        prefs()->findChild<QDoubleSpinBox*>("Zelmar/LoopThr")->setValue(0.8);
        prefs()->findChild<QDoubleSpinBox*>("Zelmar/RetrievalThr")->setValue(0.6);
        get<QDockWidget>("dockWidget_posterior")->show();
        _window->resize(1000, 700);
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        auto* plot = get<Plot>("posteriorPlot");
        ThresholdCurve* line = nullptr;
        for (PlotCurve* curve : plot->curves())
            if (curve->name() == lineName)
                line = qobject_cast<ThresholdCurve*>(curve);
        QVERIFY(line && line->isDraggable());
        // No record is delivered in this test, so the threshold signals are emitted by hand to
        // bring both lines in step with the spin boxes.
        Q_EMIT _window->loopClosureThrChanged(0.8f);
        Q_EMIT _window->retrievalThrChanged(0.6f);
        // Painted at once rather than at the next event, so that the mapping read below belongs to
        // the current size and data.
        plot->repaint();
        // Pixel rows of the area for data values, from two readings of its mapping.
        const double d0 = plot->dataAt(QPointF(10, 0)).y();
        const double d1 = plot->dataAt(QPointF(10, 100)).y();
        // The axis is linear, so two readings 100 pixels apart fix it. If row 0 read 1.0 and row
        // 100 read 0.5, then 0.8 would be at row (0.8 - 1.0) / (-0.5) * 100 = 40 and 0.3 at row
        // 140.
        const auto rowOf = [&](double value) { return int(std::lround((value - d0) / (d1 - d0) * 100)); };
        // The rows are relative to the plot area, but the mouse events go to the plot itself, so
        // the position of the area is added.
        const QPoint area = plot->plotArea()->pos();
        const QPoint from = area + QPoint(plot->plotArea()->width() / 2, rowOf(line->threshold()));
        const QPoint to = area + QPoint(plot->plotArea()->width() / 2, rowOf(0.3));
        QSignalSpy dragged(plot, &Plot::thresholdDragged);
        QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(plot, to);
        QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(dragged.count(), 1);
        // The target was rounded to a whole pixel row, so the raw value there is only close to
        // 0.3. QCOMPARE allows doubles hardly any difference: the value must have been rounded to
        // the decimals of the spin box, and the line must agree with it.
        QCOMPARE(prefs()->findChild<QDoubleSpinBox*>(spinBox)->value(), 0.3);
        QVERIFY(std::abs(line->threshold() - 0.3f) < 1e-6);
        // The figure was not panned by the drag, and the line follows the preference.
        QVERIFY(!plot->isZoomed());
        prefs()->findChild<QDoubleSpinBox*>(spinBox)->setValue(0.45);
        // The other overload of the slot, chosen by the argument type. The map is empty: the line
        // has to take 0.45 from the preference, not from a changed parameter in the map.
        QMetaObject::invokeMethod(_window.get(), "applyPrefSettings", Q_ARG(zelmar::ParametersMap, ParametersMap()));
        QVERIFY(std::abs(line->threshold() - 0.45f) < 1e-6);
    }

    void themeChoiceAppliesAtOnce()
    {
        // Kept from before any change, because theme 0 is expected to bring back this very window
        // colour.
        const QPalette before = QApplication::palette();
        // Index 2 is checked as dark, 1 as light and 0 as the palette found at the start. Setting
        // the box alone is not enough for the test; the general panel is applied right after it.
        const auto applyTheme = [&](int theme) {
            pref<QComboBox>("comboBox_theme")->setCurrentIndex(theme);
            QMetaObject::invokeMethod(_window.get(), "applyPrefSettings",
                                      Q_ARG(PreferencesDialog::PANEL_FLAGS,
                                            PreferencesDialog::PANEL_FLAGS(PreferencesDialog::kPanelGeneral)));
        };
        applyTheme(2);
        const QPalette dark = QApplication::palette();
        QVERIFY(dark.color(QPalette::Window).lightness() < 80);
        QVERIFY(dark.color(QPalette::WindowText).lightness() > 180);
        QVERIFY(std::abs(dark.color(QPalette::Base).lightness() - dark.color(QPalette::Text).lightness()) > 150);
        // The distributions are drawn in a colour that reads on the dark ground.
        const QColor curveColour = curve(QStringLiteral("Posterior"))->pen().color();
        QVERIFY(curveColour.lightness() > 150);
        // The figures themselves take the dark ground.
        QCoreApplication::processEvents();
        // A palette reaches child widgets through events, so the plot and its area are polled
        // instead of read once.
        QTRY_VERIFY(get<Plot>("posteriorPlot")->palette().color(QPalette::Base).lightness() < 80);
        QTRY_VERIFY(get<Plot>("posteriorPlot")->plotArea()->palette().color(QPalette::Base).lightness() < 80);
        get<QDockWidget>("dockWidget_posterior")->show();
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
        Plot* posterior = get<Plot>("posteriorPlot");
        // A palette can be right while the drawing ignores it, so the plot is rendered and the
        // pixel at the centre of its area is checked as well.
        const QImage drawn = posterior->grab().toImage();
        drawn.save("/tmp/i31_theme.png");
        const QPoint middle = posterior->plotArea()->geometry().center();
        QVERIFY(drawn.pixelColor(middle).lightness() < 80);
        applyTheme(1);
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 200);
        QVERIFY(curve(QStringLiteral("Posterior"))->pen().color().lightness() < 100);
        applyTheme(0);
        QCOMPARE(QApplication::palette().color(QPalette::Window), before.color(QPalette::Window));

        // Chosen in the dialog and applied, the theme is kept in the settings file.
        PreferencesDialog* dialog = prefs();
        dialog->show();
        QTest::qWait(50);
        pref<QComboBox>("comboBox_theme")->setCurrentIndex(2);
        // Takes the user's way through the Apply button this time. Hiding and showing the dialog
        // again must then still give index 2.
        dialog->findChild<QDialogButtonBox*>("buttonBox_local")->button(QDialogButtonBox::Apply)->click();
        QTRY_VERIFY(QApplication::palette().color(QPalette::Window).lightness() < 80);
        dialog->hide();
        dialog->show();
        QTest::qWait(50);
        QCOMPARE(pref<QComboBox>("comboBox_theme")->currentIndex(), 2);
        dialog->hide();
        // The palette belongs to the application and outlives the window, so it is put back for
        // the tests that follow.
        applyTheme(0);
    }

    void keypointColoursAcrossRecords()
    {
        // An opacity of 50 percent gives an alpha of 127, the whole part of 50 * 255 / 100 =
        // 127.5, as in the colours expected below.
        pref<QSlider>("horizontalSlider_keypointsOpacity")->setValue(50);
        const auto kp = [](float x) { return cv::KeyPoint(x, 10.f, 9.f); };
        Statistics first = record(1, 1, 1);
        // Each word stands for one case. Word 1 occurs once and is new: green. Word 2 occurs twice
        // in this image: both yellow. Word 3 is also in the loop image: magenta in both views.
        // Word 8 is only in the loop image: green there.
        first.setRefWords({{1, kp(10)}, {2, kp(20)}, {2, kp(30)}, {3, kp(40)}});
        first.setLoopWords({{3, kp(50)}, {8, kp(60)}});
        deliver(first);
        auto* source = get<ImageView>("imageView_source");
        auto* loop = get<ImageView>("imageView_loopClosure");
        const auto colours = [](const QList<KeypointItem*>& items) {
            QList<QColor> result;
            for (const KeypointItem* item : items)
                result.append(item->brush().color());
            return result;
        };
        const QColor green(0, 255, 0, 127), yellow(255, 255, 0, 127), magenta(255, 0, 255, 127), blue(0, 0, 255, 127),
            red(255, 0, 0, 127);
        QCOMPARE(colours(keypointsOf(source)), (QList<QColor>{green, yellow, yellow, magenta}));
        QCOMPARE(colours(keypointsOf(loop)), (QList<QColor>{magenta, green}));
        const QList<KeypointItem*> items = keypointsOf(source);
        // The keypoint at (10, 10) gives a rectangle that starts at 7.6 and is 5 wide. The z value
        // of 1 keeps it below the rejection label at 2.
        QCOMPARE(items.first()->rect(), QRectF(10 - 2.4, 10 - 2.4, 5, 5));
        QCOMPARE(items.first()->zValue(), 1.0);

        // Previous words are blue, old ones red; a record without words keeps them.
        deliver(record(2));
        Statistics third = record(3);
        // Record 2 had no words, so the comparison is still with record 1. Words 1 and 3 were
        // there and turn blue; word 4 is above the highest id seen so far, 3, and is green.
        third.setRefWords({{1, kp(10)}, {3, kp(20)}, {4, kp(30)}});
        deliver(third);
        QCOMPARE(colours(keypointsOf(source)), (QList<QColor>{blue, blue, green}));
        QVERIFY(keypointsOf(loop).isEmpty());

        // Save/reload forgets the previous words and the highest id.
        QMetaObject::invokeMethod(_window.get(), "resetTheMemory");
        Statistics fourth = record(4);
        fourth.setRefWords({{1, kp(10)}});
        deliver(fourth);
        // Word 1 was blue a moment ago. Being green again shows that the reset dropped both the
        // previous words and the highest id.
        QCOMPARE(colours(keypointsOf(source)), (QList<QColor>{green}));
        QCOMPARE(_recorder->commands().front().first, int(ZelmarEventCmd::kCmdResetMemory));
        // A record without image takes its scene from the keypoints.
        QCOMPARE(source->sceneRect(), QRectF(10 - 2.4, 10 - 2.4, 5, 5));
    }

    // A curve is filled, and the threshold announced, only while the dock is visible. The same
    // record is delivered twice, with only the posterior dock changed in between.
    void curvesFollowTheirDocks()
    {
        Statistics stats = record(5);
        stats.setPosterior({{1, 0.2f}, {2, 0.8f}});
        stats.setLikelihood({{1, 1.5f}, {2, 0.5f}});
        stats.setWeights({{1, 1}, {2, 3}});
        QSignalSpy thresholds(_window.get(), &MainWindow::loopClosureThrChanged);
        // A first start shows the distributions: hide them to see that a
        // hidden dock's curve is left alone.
        get<QDockWidget>("dockWidget_posterior")->hide();
        get<QDockWidget>("dockWidget_likelihood")->hide();
        _window->show();
        deliver(stats);
        QCOMPARE(curve("Posterior")->itemsSize(), 0);
        QCOMPARE(thresholds.count(), 0);

        get<QDockWidget>("dockWidget_posterior")->show();
        deliver(stats);
        QVERIFY(curve("Posterior")->itemsSize() > 0);
        // The likelihood dock is still hidden, so its curve must stay empty although the record
        // carries values for it.
        QCOMPARE(curve("Likelihood")->itemsSize(), 0);
        QCOMPARE(thresholds.count(), 1);
        // The value is the loop threshold set in init.
        QCOMPARE(thresholds.first().first().toFloat(), 0.5f);
        _window->hide();
    }

    // Checks the names under which statistics are listed, with spaces in place of underscores, and
    // that values are placed at the record's id, here x = 6.
    void statisticsReachTheToolbox()
    {
        Statistics stats = record(6);
        stats.setRefWords({{1, cv::KeyPoint(1, 1, 9)}, {1, cv::KeyPoint(2, 2, 9)}});
        stats.addStatistic(Statistics::kLoopHighest_hypothesis_id(), 3);
        deliver(stats);
        auto* toolbox = get<StatsToolBox>("statsToolBox");
        QVERIFY(toolbox->findStatItem(QStringLiteral("Loop/Highest hypothesis id/")));
        QVERIFY(!toolbox->findStatItem(QStringLiteral("Loop/Highest_hypothesis_id/")));
        QCOMPARE(toolbox->findStatItem(QStringLiteral("Keypoint/Keypoints count in the last signature/"))->lastX(),
                 6.f);
        // Listed even though the record has no loop words. This entry and the refresh time below
        // were not added by the test; the window supplies them itself.
        QVERIFY(toolbox->findStatItem(QStringLiteral("Keypoint/Keypoints count in the loop signature/")));
        QVERIFY(toolbox->findStatItem(QStringLiteral("/Gui refresh stats/ms")));
    }

    void deleteMemory_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("megabytes");
        // A megabyte is 1,000,000 bytes here and the fraction is dropped: 2,999,999 bytes read as
        // 2 MB, one byte more as 3 MB.
        QTest::newRow("one byte short of 3 MB") << qint64(2999999) << "2";
        QTest::newRow("exactly 3 MB") << qint64(3000000) << "3";
    }
    void deleteMemory()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, megabytes);
        _window->changeState(MainWindow::kIdle);
        const QString database = _window->getWorkingDirectory() + QStringLiteral("/LTM.db");
        QFile file(database);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Only the size of the file matters, so it is stretched to the wanted length and holds no
        // real database.
        QVERIFY(file.resize(bytes));
        file.close();
        // The action's text is refreshed by this slot, so it is called after the file has its
        // final size.
        QMetaObject::invokeMethod(_window.get(), "updateEditMenu");
        QCOMPARE(get<QAction>("actionDelete_memory")->text(), QStringLiteral("Delete memory (%1 MB)").arg(megabytes));

        // Raises the closure counter to 1, so that refusing can be seen to leave it alone and
        // agreeing to reset it.
        Statistics stats;
        stats.setLoopClosureId(2);
        deliver(stats);
        {
            test::DialogAnswerer answerer;
            // The question is modal and holds up the invokeMethod call until it is answered, so
            // the answer must be arranged beforehand.
            answerer.pressButton(QMessageBox::No);
            QMetaObject::invokeMethod(_window.get(), "deleteMemory");
            QVERIFY(answerer.answered());
            QCOMPARE(answerer.lastText(), QStringLiteral("The database file \"%1\" (%2 MB) and log files will be "
                                                         "deleted. Are you sure you want to continue? (This cannot "
                                                         "be reverted)")
                                              .arg(database, megabytes));
        }
        // commands() flushes the event queue first, so an empty list means that no command was
        // sent, not that one is still on its way.
        QVERIFY(_recorder->commands().empty());
        QCOMPARE(text("label_stats_loopClosuresDetected"), QStringLiteral("1"));
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Yes);
            QMetaObject::invokeMethod(_window.get(), "deleteMemory");
            QVERIFY(answerer.answered());
        }
        QCOMPARE(_recorder->commands().size(), size_t(1));
        QCOMPARE(_recorder->commands().front().first, int(ZelmarEventCmd::kCmdDeleteMemory));
        QCOMPARE(text("label_stats_loopClosuresDetected"), QStringLiteral("0"));
        QFile::remove(database);
    }

    void generateMapRemembersThePath()
    {
        _window->changeState(MainWindow::kIdle);
        const QString first = _window->getWorkingDirectory() + QStringLiteral("/Graph.dot");
        QString proposed;
        // A name beyond Latin-1 reaches the core as the file system spells it.
        const QString chosen = QDir::tempPath() + QStringLiteral("/zelmar_карта.dot");
        test::DialogAnswerer answerer;
        // Runs while the file dialog is open: it notes the path proposed and then chooses another
        // one.
        answerer.answer([&](QWidget* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(fileDialog);
            proposed = fileDialog->selectedFiles().value(0);
            // The name is also written into the dialog's line edit, when there is one, so that the
            // edit and the selection agree on the path when the dialog is accepted.
            fileDialog->selectFile(chosen);
            if (auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(chosen);
            // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call
            // is virtual and still runs the file dialog's own version.
            static_cast<QDialog*>(fileDialog)->accept();
        });
        QMetaObject::invokeMethod(_window.get(), "generateMap");
        QVERIFY(answerer.answered());
        QCOMPARE(proposed, first);
        QCOMPARE(_recorder->commands().size(), size_t(1));
        QCOMPARE(_recorder->commands().front(),
                 std::make_pair(int(ZelmarEventCmd::kCmdGenerateGraph), QFile::encodeName(chosen).toStdString()));

        // The next proposal is the last path chosen; cancelling sends nothing.
        answerer.answer([&](QWidget* dialog) {
            proposed = qobject_cast<QFileDialog*>(dialog)->selectedFiles().value(0);
            qobject_cast<QFileDialog*>(dialog)->reject();
        });
        QMetaObject::invokeMethod(_window.get(), "generateMap");
        QCOMPARE(proposed, chosen);
        // Still the one command of the first round: a rejected dialog must not post another.
        QCOMPARE(_recorder->commands().size(), size_t(1));
    }

    void figuresSetupRoundTrip()
    {
        auto* toolbox = get<StatsToolBox>("statsToolBox");
        // Figures may be removed by deferred deletion, which normally waits for the event loop.
        // Sending those events here makes sure that the old figures are gone before the setup is
        // loaded or counted again.
        const auto closeFigures = [toolbox] {
            toolbox->closeFigures();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Nothing open: saving anyway writes two empty values, loading them makes nothing.
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Save);
            QMetaObject::invokeMethod(_window.get(), "saveFigures");
            QVERIFY(answerer.answered());
        }
        QCOMPARE(prefs()->loadCustomConfig("Figures", "counts"), QString());
        QMetaObject::invokeMethod(_window.get(), "loadFigures");
        QList<int> counts;
        QStringList names;
        toolbox->getFiguresSetup(counts, names);
        QVERIFY(counts.isEmpty());

        // The flag tells whether a curve opens a new figure. True, false, true gives one figure
        // with two curves and one with a single curve, saved as "2 1".
        toolbox->addCurve(QStringLiteral("Loop/Highest hypothesis id/"), true);
        toolbox->addCurve(QStringLiteral("Timing/Total/ms"), false);
        toolbox->addCurve(QStringLiteral("Memory/Working memory size/"), true);
        QList<int> savedCounts;
        QStringList savedNames;
        toolbox->getFiguresSetup(savedCounts, savedNames);
        QMetaObject::invokeMethod(_window.get(), "saveFigures");
        QCOMPARE(prefs()->loadCustomConfig("Figures", "counts"), QStringLiteral("2 1"));
        // The saved names have underscores where the toolbox shows spaces, so loading has to turn
        // them back for the names to match.
        QVERIFY(prefs()->loadCustomConfig("Figures", "curves").contains("Loop/Highest_hypothesis_id/"));
        closeFigures();
        QMetaObject::invokeMethod(_window.get(), "loadFigures");
        counts.clear();
        names.clear();
        toolbox->getFiguresSetup(counts, names);
        QCOMPARE(counts, savedCounts);
        // The order inside a figure is the plot's; the membership is ours.
        names.sort();
        savedNames.sort();
        QCOMPARE(names, savedNames);
        closeFigures();

        // A corrupted count keeps the figures made before it.
        prefs()->saveCustomConfig("Figures", "counts", "2 x 1");
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Ok);
            QMetaObject::invokeMethod(_window.get(), "loadFigures");
            QVERIFY(answerer.answered());
            QCOMPARE(answerer.lastText(), QStringLiteral("Corrupted figures setup..."));
        }
        counts.clear();
        names.clear();
        toolbox->getFiguresSetup(counts, names);
        // The curve names saved earlier are still stored. The first count, 2, makes a figure; "x"
        // is no number, so loading stops there and the 1 after it is never used.
        QCOMPARE(counts, QList<int>{2});
        closeFigures();
    }

    void automaticScreenCapture()
    {
        const QString directory = _window->getWorkingDirectory() + QStringLiteral("/ScreensCaptured/Main_window");
        // Emptied first, because the test counts files and captures of an earlier run would be
        // included.
        QDir(directory).removeRecursively();
        test::DialogAnswerer answerer;
        // Checking the action asks for the image format, so the answer is prepared before the
        // trigger. That same trigger also takes the first capture.
        answerer.typeText(QStringLiteral("jpg"));
        get<QAction>("actionAuto_screen_capture")->trigger();
        QVERIFY(answerer.answered());
        QStringList files = QDir(directory).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().endsWith(QStringLiteral(".jpg")));
        QVERIFY(!QImage(directory + QLatin1Char('/') + files.first()).isNull());
        // Every record is captured while the action stays checked.
        QTest::qWait(2);
        // The short wait above separates the two captures. The count reaches 2 only when the
        // second is written under a name of its own, not over the first.
        deliver(record(1));
        QCOMPARE(QDir(directory).entryList(QDir::Files).size(), 2);
        // The second trigger unchecks the action, after which a record must leave the number of
        // files unchanged.
        get<QAction>("actionAuto_screen_capture")->trigger();
        deliver(record(2));
        QCOMPARE(QDir(directory).entryList(QDir::Files).size(), 2);
    }

    // Fills the window with a plausible run and saves a picture of it. The only check is the green
    // background of the accepted closure; the rest is there to be looked at.
    void screenshotAfterAFewRecords()
    {
        get<QDockWidget>("dockWidget_posterior")->show();
        get<QDockWidget>("dockWidget_statsV2")->show();
        pref<QSlider>("horizontalSlider_keypointsOpacity")->setValue(60);
        _window->resize(1000, 720);
        _window->show();
        // All preferences are applied while idle, and detection is resumed before the first record
        // arrives.
        _window->changeState(MainWindow::kIdle);
        QMetaObject::invokeMethod(_window.get(), "applyAllPrefSettings");
        _window->changeState(MainWindow::kDetecting);
        std::map<int, float> posterior;
        std::map<int, int> weights;
        // Place 12 gets 0.7 and the other 39 places share 0.3, so the posterior adds up to 1 with
        // one clear peak.
        for (int id = 1; id <= 40; ++id) {
            posterior[id] = id == 12 ? 0.7f : 0.3f / 39;
            weights[id] = id % 3;
        }
        // A fixed seed puts the keypoints in the same positions on every run, which keeps the
        // pictures comparable.
        cv::RNG rng(3);
        for (int id = 1; id <= 3; ++id) {
            // The ids 41 to 43 follow the 40 places. Only the last record closes a loop, with
            // place 12 at 0.7, the peak of the posterior and above the threshold.
            Statistics stats = record(40 + id, id == 3 ? 12 : 0, id == 3 ? 12 : 0, 0, id == 3 ? 0.7f : 0);
            // Gradients that stay within a byte: the largest value is 40 * 3 + 319 / 3 = 226, so
            // no channel wraps around. The last channel also changes from one record to the next.
            cv::Mat image(240, 320, CV_8UC3);
            for (int r = 0; r < image.rows; ++r)
                for (int c = 0; c < image.cols; ++c)
                    image.at<cv::Vec3b>(r, c) = cv::Vec3b(uchar(60 + r / 2), uchar(90 + c / 4), uchar(40 * id + c / 3));
            setRefImage(stats, image);
            if (id == 3)
                setLoopImage(stats, image);
            // Word ids run from id * 40 over 60 numbers: 40 to 99, 80 to 139, 120 to 179.
            // Neighbouring records thus share 20 words, which gives the view both known and new
            // keypoints.
            std::multimap<int, cv::KeyPoint> words;
            for (int w = 0; w < 60; ++w)
                words.emplace(id * 40 + w, cv::KeyPoint(rng.uniform(0.f, 320.f), rng.uniform(0.f, 240.f), 20));
            stats.setRefWords(words);
            if (id == 3) {
                // Takes the words 150 to 179 of the current image, so 30 keypoints are common to
                // both views. The ten added below, 50 to 59, are not among the current words and
                // appear in the loop view alone.
                std::multimap<int, cv::KeyPoint> loopWords(words.lower_bound(150), words.end());
                for (int w = 50; w < 60; ++w)
                    loopWords.emplace(w, cv::KeyPoint(rng.uniform(0.f, 320.f), rng.uniform(0.f, 240.f), 20));
                stats.setLoopWords(loopWords);
            }
            stats.setPosterior(posterior);
            stats.setWeights(weights);
            stats.addStatistic(Statistics::kTimingMemory_update(), 30.f + id);
            deliver(stats);
        }
        QCOMPARE(get<ImageView>("imageView_loopClosure")->backgroundBrush().color(), QColor(Qt::green));
        test::saveScreenshot(_window.get(), QStringLiteral("mainwindow"));
    }
};

ZELMAR_TEST_MAIN(TestMainWindowDisplay)
#include "tst_mainwindowdisplay.moc"
