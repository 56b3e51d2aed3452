// zelmar: the host program. Builds the preferences dialog and the main window,
// registers the window on the bus, and runs the reference detection core in
// the same process.
#include <cstdio>
#include <memory>

#include <QAction>
#include <QDockWidget>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <korvo/UEventsManager.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Zelmar.h>
#include "InstalledData.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "UnattendedRun.h"

#include <zelmar/core/GroundTruth.h>

#include "HeadlessRun.h"
#include "HostOptions.h"
#include "HostSession.h"
#include "RosHost.h"
#include "RunReport.h"
#include "RunSummary.h"

using namespace zelmar;
using namespace zelmar::host;

namespace {

QtMessageHandler g_defaultMessageHandler = nullptr;

// The offscreen platform warns about every window it cannot resize; that is
// noise for a run without a display.
void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains("does not support propagateSizeHints"))
        return;
    g_defaultMessageHandler(type, context, message);
}

// The demo shows what the detector sees: the distributions and the statistics.
void showDemoLayout(QMainWindow* window)
{
    // Never larger than the screen: the plots, console and status bar stay
    // in sight on a laptop.
    QSize size(1400, 900);
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        if (size.width() > available.width() || size.height() > available.height()) {
            // A smaller screen: all of it, frame included.
            size = size.boundedTo(available.size());
            window->move(available.topLeft());
            window->setWindowState(window->windowState() | Qt::WindowMaximized);
        }
    }
    window->resize(size);
    for (const char* name : {"dockWidget_posterior", "dockWidget_likelihood", "dockWidget_statsV2"}) {
        if (auto* dock = window->findChild<QDockWidget*>(name))
            dock->show();
    }
}

// A settings file that is not one is never rewritten; the user may start
// from the defaults instead (a run nobody watches takes the default, No).
bool prepareSession(HostSession& session, QString& message)
{
    if (session.prepare(message))
        return true;
    if (!session.badSettingsFile())
        return false;
    const QMessageBox::StandardButton answer = QMessageBox::question(
        nullptr, QCoreApplication::translate("zelmar", "Settings file"),
        QCoreApplication::translate("zelmar", "%1.\n\nStart from the default settings? The file stays as it is, "
                                              "and the settings of this run are not kept.")
            .arg(message.left(1).toUpper() + message.mid(1)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes && session.prepareFromDefaults(message);
}

} // namespace

int main(int argc, char** argv)
{
    // A run without a window builds no widget and no application object.
    if (wantsNoGui(argc, argv))
        return runHeadless(argc, argv);

    // Without a display, run on the offscreen platform and capture the window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    g_defaultMessageHandler = qInstallMessageHandler(filterMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zelmar");
    QApplication::setOrganizationName("Zelmar");
    QApplication::setApplicationVersion(QString::fromStdString(Zelmar::getVersion()));
    QApplication::setWindowIcon(QIcon(":/images/Zelmar.ico"));
    QApplication::setDesktopFileName("zelmar");
    installGuiTranslation();

    HostOptions options;
    QString message;
    int exitCode = 0;
    if (!parseHostOptions(QApplication::arguments(), options, message, exitCode)) {
        std::fprintf(exitCode ? stderr : stdout, "%s\n", qPrintable(message));
        return exitCode;
    }

    const bool offscreen = QGuiApplication::platformName() == "offscreen";
    // Nobody answers the boxes of a run that quits by itself.
    const bool unattended = options.exitAtEnd || (options.demo && offscreen);
    UnattendedRun::setEnabled(unattended);

    HostSession session(options);
    if (!prepareSession(session, message)) {
        std::fprintf(stderr, "zelmar: %s\n", qPrintable(message));
        return 1;
    }
    RosHost ros(options.ros);
    if (!ros.prepare(argc, argv, message)) {
        std::fprintf(stderr, "zelmar: %s\n", qPrintable(message));
        return 1;
    }

    std::unique_ptr<GroundTruth> truth;
    if (!session.groundTruthPath().isEmpty()) {
        truth = std::make_unique<GroundTruth>();
        const int images = settingsSourceImagesCount(QString::fromStdString(Zelmar::getIniFilePath()));
        if (!loadGroundTruth(session.groundTruthPath(), images, *truth, message)) {
            std::fprintf(stderr, "zelmar: %s\n", qPrintable(message));
            return 1;
        }
    }

    RunSummary summary;
    UEventsManager::addHandler(&summary);

    // The core opens its memory in the working directory the window will use.
    Zelmar core(ParametersMap{{Parameters::kZelmarWorkingDirectory(), session.workingDirectory().toStdString()}});
    if (!ros.replacesLocalCore())
        UEventsManager::addHandler(&core);

    // The window adopts the dialog and owns it.
    auto* window = new MainWindow(new PreferencesDialog());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setBagCameraFactory(RosHost::bagCameraFactory());
    UEventsManager::addHandler(window);
    if (options.monitor || ros.displaysOnly())
        window->changeState(MainWindow::kMonitoring);
    // Captures fill a disk quickly: only when asked.
    const bool captures = offscreen && options.captures && (options.demo || options.start);
    if (captures) {
        if (auto* capture = window->findChild<QAction*>("actionAuto_screen_capture"))
            capture->setChecked(true);
    }
    if (truth) {
        window->showPrecisionRecall(*truth);
        window->setGroundTruth(truth->toSameAsMap());
    }
    if (options.demo)
        showDemoLayout(window);
    window->show();
    if (!ros.replacesLocalCore())
        core.start();
    if (!ros.start(window, session.workingDirectory(), message))
        std::fprintf(stderr, "zelmar: %s\n", qPrintable(message));

    EndOfRunWatcher watcher(&core, unattended);
    UEventsManager::addHandler(&watcher);
    QObject::connect(&watcher, &EndOfRunWatcher::runFinished, window, [window] {
        // A window that refuses to close (its question took the default No)
        // must not keep a run nobody watches alive.
        if (!window->close())
            UnattendedRun::fail(QCoreApplication::translate("zelmar", "The run did not stop at the end of the images."));
    });

    if (options.start || options.demo) {
        QTimer::singleShot(0, window, [window] {
            if (auto* start = window->findChild<QAction*>("actionStart"))
                start->trigger();
        });
    }

    // A box answered while the window was built may have ended the run already.
    int result = UnattendedRun::hasFailed() ? 1 : app.exec();

    UEventsManager::removeHandler(&watcher);
    ros.stop();
    const QString workingDirectory = window->getWorkingDirectory();
    if ((options.demo || options.exitAtEnd || !options.exportDirectory.isEmpty())
        && !reportWindowRun(window, truth.get(), summary.text(session.groundTruthPath()), options.exportDirectory))
        result = 1;
    UEventsManager::removeHandler(window);
    delete window;
    session.keepInterfaceLook();
    UEventsManager::removeHandler(&core);
    core.kill();
    UEventsManager::flush();
    summary.setUnsavedPlaces(core.unsavedPlaces());
    summary.setFailedImages(core.failedImages());

    if (options.demo || options.exitAtEnd) {
        std::printf("%s", qPrintable(summary.text(session.groundTruthPath())));
        if (captures)
            std::printf("Screen captures: %s\n",
                        qPrintable(QDir(workingDirectory).filePath("ScreensCaptured/Main_window")));
    }
    // Places lost to a failing database, or images the core failed on, make the run a failure.
    return summary.endOfRun(result);
}
