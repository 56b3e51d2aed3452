// ctest-labels: threads
// The main window driven as the core, the camera and the logger drive it:
// events posted on the bus, states, automatic pauses, start and stop,
// initialisation messages and parameters sent to the core.
#include <mutex>

#include <QtTest>

#include <QSettings>
#include <QTemporaryDir>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Zelmar.h>

#include "DetailedProgressDialog.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "StatsToolBox.h"
#include "MainWindowDriver.h"
#include "TestSupport.h"

using namespace zelmar;

namespace {

// Keeps what the window posts on the bus.
class Recorder : public UEventsHandler {
public:
    // Holds copies of what the tests compare, so nothing here points back at an event once
    // handleEvent() returns. A command of -1 means that the event class carries none: CameraEvent
    // and ZelmarEventCmd fill it, the other recorded classes leave it as it is.
    struct Posted {
        std::string className;
        int code = 0;
        int command = -1;
        std::string text;
        ParametersMap parameters;
    };
    Recorder() { UEventsManager::addHandler(this); }
    ~Recorder() override { UEventsManager::removeHandler(this); }
    // Copies the matching entries in the order they were handled and, despite its name, removes
    // nothing: a second call sees them again until clear() runs, so counts add up over a test. The
    // flush comes before the lock because handleEvent() needs the same mutex; a flush waiting for
    // dispatch while this thread held it could not finish.
    std::vector<Posted> take(const std::string& className)
    {
        UEventsManager::flush();
        std::lock_guard<std::mutex> lock(_mutex);
        std::vector<Posted> result;
        for (const Posted& p : _posted)
            if (p.className == className)
                result.push_back(p);
        return result;
    }
    // Flushes first so that events already posted are recorded and then dropped here, instead of
    // arriving after the clearing and being counted by the next check.
    void clear()
    {
        UEventsManager::flush();
        std::lock_guard<std::mutex> lock(_mutex);
        _posted.clear();
    }

protected:
    // Sorts by class name, since that string decides which static_cast is valid. ZelmarEventInit
    // and ZelmarEvent are kept with just their name and code; any class not named here returns
    // before the lock and leaves no trace, so a test on another event type has to add its branch
    // first.
    void handleEvent(UEvent* event) override
    {
        Posted p;
        p.className = event->getClassName();
        p.code = event->getCode();
        if (p.className == "CameraEvent")
            p.command = static_cast<CameraEvent*>(event)->getCommand();
        else if (p.className == "ZelmarEventCmd") {
            p.command = static_cast<ZelmarEventCmd*>(event)->getCmd();
            p.text = static_cast<ZelmarEventCmd*>(event)->getStr();
        } else if (p.className == "ParamEvent")
            p.parameters = static_cast<ParamEvent*>(event)->getParameters();
        else if (p.className != "ZelmarEventInit" && p.className != "ZelmarEvent")
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        _posted.push_back(p);
    }

private:
    std::mutex _mutex;
    std::vector<Posted> _posted;
};

// An event whose class name is whatever the test says and which has no payload. A receiver that
// casts by name, as Recorder does, would read it as a type it is not, so give it names that the
// window is expected to ignore.
class NamedEvent : public UEvent {
public:
    explicit NamedEvent(std::string name) : UEvent(1), _name(std::move(name)) {}
    std::string getClassName() const override { return _name; }

private:
    std::string _name;
};

// Posts as the core would and lets the GUI thread take the queued signals.
void deliver(UEvent* event)
{
    test::MainWindowDriver::deliver(event);
}

// Builds an extended record, the kind that carries the hypothesis statistics. A loopClosureId of 0
// stands for no accepted loop closure: record(1, 0, 5, 1.f) is image 1 with hypothesis 5 rejected,
// record(1, 3, 3, 0.f) is image 1 matched with 3.
Statistics record(int id, int loopClosureId, int highestId, float rejected)
{
    Statistics stats;
    stats.setExtended(true);
    stats.setRefImageId(id);
    stats.setLoopClosureId(loopClosureId);
    stats.addStatistic(Statistics::kLoopHighest_hypothesis_id(), float(highestId));
    stats.addStatistic(Statistics::kLoopRejectedHypothesis(), rejected);
    return stats;
}

// Counts the pause commands since the last clear(). Pausing and resuming both post kCmdPause, so a
// pause followed by a resume counts as 2, and an unexpected toggle shows up here even when the
// state ends where it began.
int pauseCommands(Recorder& recorder)
{
    int count = 0;
    for (const auto& p : recorder.take("CameraEvent"))
        count += p.command == CameraEvent::kCmdPause ? 1 : 0;
    return count;
}

} // namespace

// The base class supplies _window, _recorder, openWindow() and closeWindow(). Qt Test calls init()
// and cleanup() around each test function and around each data row, so every row gets a new
// window; the images folder is the one thing shared by all of them.
class TestMainWindowBus : public test::MainWindowSuite<Recorder> {
    Q_OBJECT
private:
    // Per process: suites of other builds may run at the same time.
    QTemporaryDir _imagesFolder;

    // findChild() returns null when no action has this object name, and callers use the result
    // directly, so the names given here must match the window's.
    QAction* action(const char* name) { return _window->findChild<QAction*>(QString::fromLatin1(name)); }
    // Changes the state without going through startDetection(), so no camera exists in the tests
    // that use it. Tests which need a running camera call useImagesSource() and startDetection()
    // instead.
    void setState(MainWindow::State state) { _window->changeState(state); }
    QString status() { return _window->statusBar()->currentMessage(); }
    // Fills in the preferences widgets as a user would, and must run before startDetection(),
    // which reads the source from them. Index 1 depends on the order of the entries in the source
    // type box: inserting an entry ahead of it would select another source.
    void useImagesSource(const QString& path)
    {
        auto* prefs = _window->findChild<PreferencesDialog*>();
        prefs->findChild<QComboBox*>("source_comboBox_type")->setCurrentIndex(1);
        prefs->findChild<QLineEdit*>("source_images_lineEdit_path")->setText(path);
        prefs->findChild<QDoubleSpinBox*>("general_doubleSpinBox_imgRate")->setValue(1.0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(test::MainWindowDriver::nameWorkingDirectory());
        QVERIFY(_imagesFolder.isValid());
        // Writes 1.png to 5.png with red levels 40, 80, 120, 160 and 200, all within a colour
        // byte. The tests read this folder and never write to it, which is why one copy serves the
        // whole run.
        for (int i = 1; i <= 5; ++i) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor(40 * i, 0, 0));
            QVERIFY(image.save(QStringLiteral("%1/%2.png").arg(_imagesFolder.path()).arg(i)));
        }
    }

    void init()
    {
        openWindow();
        // Drops what the window posted while it was being built, so the counts in a test start
        // from zero.
        _recorder->clear();
    }
    void cleanup() { closeWindow(); }

    void stateTable_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QString>("statusText");
        // The expected state has its own column because it can differ from the requested one:
        // asking for kStartingDetection ends in kDetecting. In the other rows the two are equal.
        QTest::addColumn<MainWindow::State>("after");
        QTest::newRow("idle") << int(MainWindow::kIdle)
                              << QStringList{"actionStart",
                                             "actionPause_on_match",
                                             "actionPause_when_a_loop_hypothesis_is_rejected",
                                             "actionReset_the_memory",
                                             "actionDump_the_memory",
                                             "actionDelete_memory",
                                             "actionGenerate_map",
                                             "actionOpen_working_directory",
                                             "actionApply_settings_to_the_detector"}
                              << QStringList{"actionPause", "actionStop"} << QString() << MainWindow::kIdle;
        // The list of enabled actions is empty because starting switches nothing on. The test
        // enters it from detecting, where Start is already disabled, and the elapsed time planted
        // there must survive.
        QTest::newRow("starting") << int(MainWindow::kStartingDetection) << QStringList{} << QStringList{"actionStart"}
                                  << QStringLiteral("Detecting...") << MainWindow::kDetecting;
        QTest::newRow("detecting") << int(MainWindow::kDetecting)
                                   << QStringList{"actionPause", "actionStop", "actionPause_on_match",
                                                  "actionPause_when_a_loop_hypothesis_is_rejected",
                                                  "actionOpen_working_directory"}
                                   << QStringList{"actionStart",           "actionReset_the_memory",
                                                  "actionDump_the_memory", "actionDelete_memory",
                                                  "actionGenerate_map",    "actionApply_settings_to_the_detector"}
                                   << QStringLiteral("Detecting...") << MainWindow::kDetecting;
        QTest::newRow("monitoring") << int(MainWindow::kMonitoring)
                                    << QStringList{"actionReset_the_memory", "actionDump_the_memory",
                                                   "actionDelete_memory"}
                                    << QStringList{"actionStart",
                                                   "actionPause",
                                                   "actionStop",
                                                   "actionPause_on_match",
                                                   "actionPause_when_a_loop_hypothesis_is_rejected",
                                                   "actionGenerate_map",
                                                   "actionOpen_working_directory",
                                                   "actionApply_settings_to_the_detector"}
                                    << QStringLiteral("Monitoring...") << MainWindow::kMonitoring;
    }
    void stateTable()
    {
        QFETCH(int, state);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(QString, statusText);
        QFETCH(MainWindow::State, after);
        // Start from detecting so that every column is seen changing something;
        // starting keeps the rest (and the state) as detecting left them.
        setState(MainWindow::kDetecting);
        // Planted after entering detecting, so that the second state change is the one that may
        // reset it. Detecting and monitoring put back 00:00:00, while idle and starting leave
        // 00:00:09.
        _window->findChild<QLabel*>("label_elapsedTime")->setText("00:00:09");
        setState(MainWindow::State(state));
        for (const QString& name : enabled)
            QVERIFY2(action(name.toLatin1().constData())->isEnabled(), qPrintable(name));
        for (const QString& name : disabled)
            QVERIFY2(!action(name.toLatin1().constData())->isEnabled(), qPrintable(name));
        QCOMPARE(status(), statusText);
        QCOMPARE(_window->state(), after);
        // No row asks for kPaused, so the pause action must be unchecked and offer Pause whatever
        // the row; pauseToggles() covers the other half.
        QCOMPARE(action("actionPause")->isChecked(), false);
        QCOMPARE(action("actionPause")->toolTip(), QStringLiteral("Pause"));
        const bool sourceMenuEnabled = _window->findChild<QMenu*>("menuSelect_source")->isEnabled();
        QCOMPARE(sourceMenuEnabled, state == MainWindow::kIdle);
        const QString elapsed = _window->findChild<QLabel*>("label_elapsedTime")->text();
        QCOMPARE(elapsed, state == MainWindow::kDetecting || state == MainWindow::kMonitoring
                              ? QStringLiteral("00:00:00")
                              : QStringLiteral("00:00:09"));
        // Never touched by a state.
        for (const char* name : {"actionDump_the_prediction_matrix", "actionClear_cache", "actionPreferences",
                                 "actionAbout", "actionSave_state", "actionLoad_state", "actionExit"})
            QVERIFY2(action(name)->isEnabled(), name);
    }

    // Requesting kPaused is a toggle rather than a plain assignment. It is ignored in idle and in
    // monitoring, pauses when detecting, and resumes when already paused. Code that wants to pause
    // must therefore know that the window is not paused yet.
    void pauseToggles()
    {
        setState(MainWindow::kIdle);
        setState(MainWindow::kPaused);
        QCOMPARE(_window->state(), MainWindow::kIdle);
        setState(MainWindow::kMonitoring);
        setState(MainWindow::kPaused);
        QCOMPARE(_window->state(), MainWindow::kMonitoring);

        setState(MainWindow::kDetecting);
        // Invoked by name through the meta-object. The window lives in this thread, so the call
        // runs directly and the state can be checked on the next line without spinning the event
        // loop.
        QMetaObject::invokeMethod(_window.get(), "pauseDetection");
        QCOMPARE(_window->state(), MainWindow::kPaused);
        QCOMPARE(action("actionPause")->toolTip(), QStringLiteral("Continue"));
        QVERIFY(action("actionPause")->isChecked());
        QCOMPARE(status(), QStringLiteral("Paused..."));
        QVERIFY(action("actionReset_the_memory")->isEnabled());
        QVERIFY(action("actionGenerate_map")->isEnabled());
        // Read before the resume further down, which would post a second kCmdPause and make this
        // 2.
        QCOMPARE(pauseCommands(*_recorder), 1);

        // The clock is frozen while paused and goes on from there after.
        auto* elapsed = _window->findChild<QLabel*>("label_elapsedTime");
        elapsed->setText("00:00:05");
        QMetaObject::invokeMethod(_window.get(), "updateElapsedTime");
        QCOMPARE(elapsed->text(), QStringLiteral("00:00:05"));
        QMetaObject::invokeMethod(_window.get(), "pauseDetection");
        QCOMPARE(_window->state(), MainWindow::kDetecting);
        QCOMPARE(status(), QStringLiteral("Detecting..."));
        QVERIFY(!action("actionGenerate_map")->isEnabled());
        // Runs immediately after the resume, with less than a second gone by, so the label must
        // still read 5 seconds. A clock restarted by the resume would show 00:00:00 here.
        QMetaObject::invokeMethod(_window.get(), "updateElapsedTime");
        QCOMPARE(elapsed->text(), QStringLiteral("00:00:05"));
    }

    void automaticPause_data()
    {
        QTest::addColumn<int>("loopClosureId");
        QTest::addColumn<int>("highestId");
        QTest::addColumn<bool>("onMatch");
        QTest::addColumn<bool>("onRejected");
        QTest::addColumn<bool>("paused");
        // Ids 0 and 5 describe a hypothesis without an accepted closure, 3 and 3 an accepted one.
        // Each row ticks exactly one of the two pause options, so a pause can be traced to that
        // option alone.
        QTest::newRow("rejected, pause on rejection") << 0 << 5 << false << true << true;
        QTest::newRow("rejected, pause on match only") << 0 << 5 << true << false << false;
        QTest::newRow("match, pause on match") << 3 << 3 << true << false << true;
        QTest::newRow("match, pause on rejection only") << 3 << 3 << false << true << false;
    }
    void automaticPause()
    {
        QFETCH(int, loopClosureId);
        QFETCH(int, highestId);
        QFETCH(bool, onMatch);
        QFETCH(bool, onRejected);
        QFETCH(bool, paused);
        action("actionPause_on_match")->setChecked(onMatch);
        action("actionPause_when_a_loop_hypothesis_is_rejected")->setChecked(onRejected);
        setState(MainWindow::kDetecting);
        QSignalSpy shown(_window.get(), &MainWindow::statsReceived);
        // The rejected statistic is 1 in all rows, the match rows included. The last row therefore
        // also checks that an accepted closure is not taken for a rejection: with closure 3,
        // rejected 1 and pause on rejection ticked, the window keeps detecting.
        deliver(new ZelmarEvent(record(1, loopClosureId, highestId, 1.f)));
        QCOMPARE(_window->state(), paused ? MainWindow::kPaused : MainWindow::kDetecting);
        QCOMPARE(pauseCommands(*_recorder), paused ? 1 : 0);
        // The record is displayed whether or not it causes a pause; pausing must not swallow the
        // record that triggered it.
        QCOMPARE(shown.count(), 1);
        QCOMPARE(_window->findChild<QLabel*>("label_stats_imageNumber")->text(), QStringLiteral("1"));
    }

    // Guards against the toggle: two matching records each asking for a pause would pause and then
    // resume at once. The first must pause, and the later ones must neither change the state nor
    // post another command.
    void recordsWhilePausedNeverResume()
    {
        action("actionPause_on_match")->setChecked(true);
        setState(MainWindow::kDetecting);
        // Both records reach the bus thread before the GUI applies the first pause.
        UEventsManager::post(new ZelmarEvent(record(1, 3, 3, 0.f)));
        UEventsManager::post(new ZelmarEvent(record(2, 4, 4, 0.f)));
        // The flush lets the bus handle both records while this thread has not yet run the signals
        // queued for the window. sendPostedEvents() then delivers the two together, which is the
        // order that could pause twice.
        UEventsManager::flush();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(_window->state(), MainWindow::kPaused);
        QCOMPARE(pauseCommands(*_recorder), 1);
        deliver(new ZelmarEvent(record(3, 5, 5, 0.f)));
        QCOMPARE(_window->state(), MainWindow::kPaused);
        QCOMPARE(pauseCommands(*_recorder), 1);
    }

    void logEventsPauseAtMostOncePerSecond()
    {
        // The combo index is used as the log level, so its entries must follow the order of the
        // ULogger levels. Choosing an entry is not enough by itself: the new level is put to use
        // by the applyPrefSettings() call for the general panel below.
        pref<QComboBox>("comboBox_loggerPauseLevel")->setCurrentIndex(ULogger::kWarning);
        QMetaObject::invokeMethod(
            _window.get(), "applyPrefSettings",
            Q_ARG(PreferencesDialog::PANEL_FLAGS, PreferencesDialog::PANEL_FLAGS(PreferencesDialog::kPanelGeneral)));
        // Started after init() has built the window, so it runs slightly behind the window's own
        // age. Waiting on this timer thus errs on the late side, never on the early one.
        QElapsedTimer sinceConstruction;
        sinceConstruction.start();
        setState(MainWindow::kDetecting);
        auto* console = _window->findChild<QDockWidget*>("dockWidget_console");
        // A dock inside a hidden window reports isVisible() as false, so the window has to be
        // shown for the console checks to mean anything. Hiding the console before an event makes
        // its reappearance the effect of that event.
        _window->show();
        console->hide();

        // Below the pause level: nothing.
        deliver(new ULogEvent("info", ULogger::kInfo));
        QVERIFY(!console->isVisible());
        // Within the first second after construction: console only.
        deliver(new ULogEvent("early", ULogger::kWarning));
        QVERIFY(console->isVisible());
        QCOMPARE(_window->state(), MainWindow::kDetecting);

        // Waits for what is left of the first second plus a 50 ms margin. With 30 ms elapsed it
        // waits 1020 ms; once past 1050 ms the difference is negative and the maximum turns it
        // into 0.
        QTest::qWait(int(std::max<qint64>(0, 1050 - sinceConstruction.elapsed())));
        console->hide();
        deliver(new ULogEvent("first", ULogger::kError));
        QVERIFY(console->isVisible());
        QCOMPARE(_window->state(), MainWindow::kPaused);
        QMetaObject::invokeMethod(_window.get(), "pauseDetection"); // the user resumes
        QCOMPARE(_window->state(), MainWindow::kDetecting);

        // Only 200 ms after the automatic pause, so the second error falls in the same one-second
        // span: the console opens again but the window goes on detecting. Lengthening this wait to
        // a second or more would change the expected result.
        QTest::qWait(200);
        console->hide();
        deliver(new ULogEvent("second", ULogger::kError));
        QVERIFY(console->isVisible());
        QCOMPARE(_window->state(), MainWindow::kDetecting);
        QCOMPARE(pauseCommands(*_recorder), 2); // the automatic one and the user's resume
        _window->hide();
    }

    void cameraEvents_data()
    {
        QTest::addColumn<bool>("endOfImages");
        QTest::newRow("command echoed on the bus") << false;
        QTest::newRow("no more images") << true;
    }
    void cameraEvents()
    {
        QFETCH(bool, endOfImages);
        QSignalSpy ended(_window.get(), &MainWindow::noMoreImagesReceived);
        setState(MainWindow::kDetecting);
        // A CameraEvent built without arguments announces the end of the images, while the other
        // form carries a command. The window sees its own pause commands come back on the bus and
        // must not mistake one for the end of the images.
        deliver(endOfImages ? new CameraEvent() : new CameraEvent(CameraEvent::kCmdPause, -1, false));
        QCOMPARE(ended.count(), endOfImages ? 1 : 0);
        // Without a camera a stop leaves the state alone.
        QCOMPARE(_window->state(), MainWindow::kDetecting);
    }

    void classNamesAreCaseSensitive()
    {
        QSignalSpy stats(_window.get(), &MainWindow::statsReceived);
        QSignalSpy init(_window.get(), &MainWindow::zelmarEventInitReceived);
        // Both names differ from the handled ones in letter case alone. They have to be dropped
        // before any cast, and the signal counts show that neither reached the display or the
        // initialisation code.
        deliver(new NamedEvent("zelmarEvent"));
        deliver(new NamedEvent("ZELMAREVENTINIT"));
        QCOMPARE(stats.count(), 0);
        QCOMPARE(init.count(), 0);
    }

    void initialisationMessages()
    {
        setState(MainWindow::kDetecting);
        auto* dialog = _window->findChild<DetailedProgressDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Initialization"));
        auto* log = dialog->findChild<QPlainTextEdit*>();
        QVERIFY(log);

        // The first message pauses the detection and opens the dialog, and kInitialized below
        // resumes it. Since pausing toggles, the pair has to stay balanced, and the test begins in
        // detecting so that both changes can be seen.
        deliver(new ZelmarEventInit(ZelmarEventInit::kInitializing));
        QCOMPARE(_window->state(), MainWindow::kPaused);
        QVERIFY(dialog->isVisible());
        deliver(new ZelmarEventInit(ZelmarEventInit::kInfo, "Loading dictionary"));
        deliver(new ZelmarEventInit(ZelmarEventInit::kError, "No database"));
        // Messages go on separate lines in order of arrival. Information is copied as it is and
        // errors get the [ERROR] prefix; the initialising message itself adds no line.
        QCOMPARE(log->toPlainText(), QStringLiteral("Loading dictionary\n[ERROR] No database"));
        deliver(new ZelmarEventInit(ZelmarEventInit::kInitialized));
        QCOMPARE(_window->state(), MainWindow::kDetecting);
        // After an error the dialog stays open for the user to read.
        QVERIFY(dialog->isVisible());
        // The dialog did not close itself after the error, so the test closes it and leaves no
        // open window behind.
        dialog->close();
    }

    // The box gives the reason the camera logged, so the user knows what to change.
    void startFailureReturnsToIdle_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "zelmar_no_such_directory" << "does not exist";
        QTest::newRow("empty folder") << "zelmar_empty_directory" << "contains no image file";
        QTest::newRow("folder with a non-ASCII name") << "zelmar_vide_é" << "contains no image file";
    }
    void startFailureReturnsToIdle()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        // Every row works under a fresh parent directory that is removed when the test returns, so
        // the folder is missing or empty as the row says, whatever earlier runs left behind.
        QTemporaryDir parent;
        const QString path = parent.filePath(folder);
        // The folder is created unless its name contains no_such. A new row that needs a missing
        // folder must keep that piece in its name, otherwise the folder will exist and the reason
        // will differ.
        if (!folder.contains("no_such"))
            QVERIFY(QDir().mkpath(path));
        useImagesSource(path);
        // Armed before startDetection(), because the message box blocks inside that call and
        // nothing after it would run until the box is answered.
        test::DialogAnswerer answerer;
        answerer.pressButton(QMessageBox::Ok);
        QMetaObject::invokeMethod(_window.get(), "startDetection");
        QVERIFY(answerer.answered());
        QVERIFY2(answerer.lastText().startsWith(QStringLiteral("Camera initialization failed...")),
                 qPrintable(answerer.lastText()));
        QVERIFY2(answerer.lastText().contains(reason), qPrintable(answerer.lastText()));
        // The full path must come back intact in the message. In the non-ASCII row this also
        // checks that the accented letter survives the way from the widget to the camera and its
        // log and back.
        QVERIFY2(answerer.lastText().contains(path), qPrintable(answerer.lastText()));
        QCOMPARE(_window->state(), MainWindow::kIdle);
        QVERIFY(action("actionStart")->isEnabled());
        // A failed start must send no parameters to the core, so the order in the window matters:
        // the camera has to be ready before a ParamEvent goes out.
        QVERIFY(_recorder->take("ParamEvent").empty());
    }

    void startAskToStopAndCopyScripts()
    {
        const QString workingDirectory = _window->getWorkingDirectory();
        QDir().mkpath(workingDirectory);
        // A script of the user's own, in place before the start that copies the scripts. The end
        // of the test expects the two missing scripts to be there and this one to hold its
        // original text, so copying must skip files that exist.
        QFile mine(workingDirectory + QStringLiteral("/showlogs.m"));
        QVERIFY(mine.open(QIODevice::WriteOnly));
        mine.write("% mine\n");
        mine.close();

        useImagesSource(_imagesFolder.path());
        QMetaObject::invokeMethod(_window.get(), "startDetection");
        QCOMPARE(_window->state(), MainWindow::kDetecting);
        const auto params = _recorder->take("ParamEvent");
        QCOMPARE(params.size(), size_t(1));
        // Every parameter of the core, and nothing of the window's own settings.
        const ParametersMap catalogue = Parameters::getDefaultParameters();
        // Equal sizes, together with each sent key being found in the catalogue, mean that the two
        // key sets are the same, because a map holds each key once. Either check alone would let a
        // missing or a foreign parameter through.
        QCOMPARE(params.front().parameters.size(), catalogue.size());
        for (const auto& entry : params.front().parameters)
            QVERIFY2(catalogue.count(entry.first), entry.first.c_str());
        // Looks for at least one parameter change among the camera events since init(); other
        // camera commands may come before or after it.
        bool rateSent = false;
        for (const auto& p : _recorder->take("CameraEvent"))
            rateSent = rateSent || p.command == CameraEvent::kCmdChangeParam;
        QVERIFY(rateSent);

        // A second start leaves the running camera alone, and the window
        // detecting, so that Stop still reaches the camera.
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Ok);
            QMetaObject::invokeMethod(_window.get(), "startDetection");
            QVERIFY(answerer.answered());
            QCOMPARE(answerer.lastText(), QStringLiteral("A camera is running, stop it first."));
            QCOMPARE(_window->state(), MainWindow::kDetecting);
        }
        {
            test::DialogAnswerer answerer;
            // Declining leaves the window detecting, which the next block relies on: answering Yes
            // there has to stop a camera that is still running.
            answerer.pressButton(QMessageBox::No);
            QMetaObject::invokeMethod(_window.get(), "stopDetection");
            QVERIFY(answerer.answered());
            QCOMPARE(answerer.lastTitle(), QStringLiteral("Stopping process..."));
            QCOMPARE(_window->state(), MainWindow::kDetecting);
        }
        {
            test::DialogAnswerer answerer;
            answerer.pressButton(QMessageBox::Yes);
            QMetaObject::invokeMethod(_window.get(), "stopDetection");
            QVERIFY(answerer.answered());
            QCOMPARE(_window->state(), MainWindow::kIdle);
        }
        QVERIFY(QFile::exists(workingDirectory + QStringLiteral("/importfile.m")));
        QVERIFY(QFile::exists(workingDirectory + QStringLiteral("/getPrecisionRecall.m")));
        QVERIFY(mine.open(QIODevice::ReadOnly));
        QCOMPARE(mine.readAll(), QByteArray("% mine\n"));
    }

    // No answerer is armed here on purpose. Were a paused window to ask for confirmation,
    // stopDetection() would block in the box and the test would hang instead of passing.
    void stopWhilePausedAsksNothing()
    {
        useImagesSource(_imagesFolder.path());
        QMetaObject::invokeMethod(_window.get(), "startDetection");
        QMetaObject::invokeMethod(_window.get(), "pauseDetection");
        QCOMPARE(_window->state(), MainWindow::kPaused);
        // The camera takes the pause command from the bus.
        UEventsManager::flush();
        QMetaObject::invokeMethod(_window.get(), "stopDetection");
        QCOMPARE(_window->state(), MainWindow::kIdle);
    }

    void closeWhileDetectingDeclinedKeepsRunning()
    {
        useImagesSource(_imagesFolder.path());
        _window->show();
        QMetaObject::invokeMethod(_window.get(), "startDetection");
        test::DialogAnswerer answerer;
        answerer.pressButton(QMessageBox::No);
        // close() returns false when the window refuses the close event. The camera is still
        // running when this test ends, so the teardown in cleanup() has to cope with a detecting
        // window.
        QVERIFY(!_window->close());
        QVERIFY(answerer.answered());
        QVERIFY(_window->isVisible());
        QCOMPARE(_window->state(), MainWindow::kDetecting);
    }

    void closeInMonitoringAsksNothing()
    {
        _window->show();
        // Nothing is armed to answer a question, so the close has to go through by itself; it must
        // also leave the monitoring state as it was.
        setState(MainWindow::kMonitoring);
        QVERIFY(_window->close());
        QCOMPARE(_window->state(), MainWindow::kMonitoring);
    }

    void destructionStopsWithoutAsking()
    {
        useImagesSource(_imagesFolder.path());
        QMetaObject::invokeMethod(_window.get(), "startDetection");
        QCOMPARE(_window->state(), MainWindow::kDetecting);
        test::DialogAnswerer answerer;
        // The answer is No with a limit of 200 ms: a question asked during destruction would be
        // answered and then reported by answered(). The wait of 250 ms at the end outlasts that
        // limit, so the answerer does not linger into the next test.
        answerer.pressButton(QMessageBox::No, 200);
        // Destroys the window with its camera still running. _window is null from here on, and
        // cleanup() still calls closeWindow() afterwards.
        _window.reset();
        QVERIFY(!answerer.answered());
        // The window, its console and its camera are off the bus: the recorder is left.
        QCOMPARE(UEventsManager::handlerCount(), std::size_t(1));
        QTest::qWait(250); // let the answerer give up
    }

    void parametersSentToTheCore()
    {
        auto* prefs = _window->findChild<PreferencesDialog*>();
        // Taken before anything is sent, as the reference for the comparison below. It mixes the
        // core's parameters with the window's own settings, and coreParameters() filters out the
        // latter.
        const ParametersMap all = prefs->getAllParameters();
        const ParametersMap workingDirectoryOnly{{Parameters::kZelmarWorkingDirectory(), "/elsewhere"}};

        // Idle: a partial set waits for the next start, a complete one goes.
        QMetaObject::invokeMethod(_window.get(), "applyPrefSettings",
                                  Q_ARG(zelmar::ParametersMap, workingDirectoryOnly));
        QVERIFY(_recorder->take("ParamEvent").empty());
        QMetaObject::invokeMethod(_window.get(), "applyAllPrefSettings");
        auto sent = _recorder->take("ParamEvent");
        QCOMPARE(sent.size(), size_t(1));
        // The core's parameters, as the preferences hold them, without the
        // window's own settings.
        QCOMPARE(sent.front().parameters, coreParameters(all));
        // The image rate serves as a probe for the filtering: it is among the preferences and must
        // be absent from what was sent. The first check keeps the second from passing merely
        // because the key was renamed.
        QVERIFY(all.count("general_doubleSpinBox_imgRate"));
        QVERIFY(!sent.front().parameters.count("general_doubleSpinBox_imgRate"));
        QCOMPARE(sent.front().parameters.size(), Parameters::getDefaultParameters().size());

        // Running: the working directory is withheld, with a message.
        _recorder->clear();
        setState(MainWindow::kDetecting);
        test::DialogAnswerer answerer;
        answerer.pressButton(QMessageBox::Ok);
        // The argument type is matched by name, so it is written with its namespace in spite of
        // the using directive. It also picks this overload of applyPrefSettings() over the one
        // that takes panel flags.
        QMetaObject::invokeMethod(_window.get(), "applyPrefSettings",
                                  Q_ARG(zelmar::ParametersMap, workingDirectoryOnly));
        QVERIFY(answerer.answered());
        QCOMPARE(answerer.lastTitle(), QStringLiteral("Working memory changed"));
        QVERIFY(answerer.lastText().startsWith(QStringLiteral("The working directory can't be changed")));
        sent = _recorder->take("ParamEvent");
        QCOMPARE(sent.size(), size_t(1));
        // An event still goes out, but empty: the one parameter it would have carried was taken
        // out. A caller that changes several parameters while running would lose just the working
        // directory.
        QVERIFY(sent.front().parameters.empty());
    }

    // The first call creates the statistic entries, which did not exist before. The second must
    // find them and leave them alone: the value 7 put at x 1 in between would be lost if the
    // entries were made afresh.
    void applyingAllTwiceFillsTheToolboxOnce()
    {
        auto* toolbox = _window->findChild<StatsToolBox*>("statsToolBox");
        const QString total = QStringLiteral("Timing/Total/ms");
        QVERIFY(!toolbox->findStatItem(total));
        QMetaObject::invokeMethod(_window.get(), "applyAllPrefSettings");
        QVERIFY(toolbox->findStatItem(total));
        QVERIFY(toolbox->findStatItem(QStringLiteral("Loop/Highest hypothesis id/")));
        toolbox->updateStat(total, 1, 7);
        const QString shown = toolbox->findStatItem(total)->valueText();
        QMetaObject::invokeMethod(_window.get(), "applyAllPrefSettings");
        QCOMPARE(toolbox->findStatItem(total)->valueText(), shown);
    }
};

// The macro supplies main(). The moc include after it is needed because a class with Q_OBJECT is
// declared in a .cpp file, so its generated code has to be compiled in this same unit.
ZELMAR_TEST_MAIN(TestMainWindowBus)
#include "tst_mainwindowbus.moc"
