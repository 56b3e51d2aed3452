/*
 * Runs the detector without a window: it prepares the session, opens the source, feeds the core
 * through the event bus and prints a summary. Images go from the camera, through a pacing
 * treatment, to the core, while the summary and progress handlers listen on the same bus. The main
 * thread only polls until the images are digested or a signal sets the interrupt flag. The camera
 * is then taken down before the core, and a QApplication is created only at the end, if figures or
 * an export are wanted.
 */
#include "HeadlessRun.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QStringList>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/ParameterCodec.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Zelmar.h>

#include "HostOptions.h"
#include "HostSession.h"
#include "RunProgress.h"
#include "RunReport.h"
#include "RosHost.h"
#include "RunSummary.h"
#include "SourceSettings.h"

namespace zelmar::host {

namespace {

using Clock = std::chrono::steady_clock;

// The progress period is checked once per poll, so a redraw comes at the first poll 500 ms or more
// after the previous one.
constexpr auto kPollPeriod = std::chrono::milliseconds(50);
constexpr auto kProgressPeriod = std::chrono::milliseconds(500);
// Once the source is over, the queued images get this long at most.
constexpr auto kGiveUp = std::chrono::seconds(60);

// The signal handler does nothing but set this flag; the printing and teardown happen on the main
// thread, where they are allowed.
std::atomic<bool> g_interrupted{false};

extern "C" void onInterrupt(int)
{
    g_interrupted = true;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Returns the exit code 1, so that a caller can report and leave with a single return statement.
int fail(const QString& message)
{
    std::fprintf(stderr, "zelmar: %s\n", qPrintable(message));
    return 1;
}

// Everything of the run that lives on the bus, torn down in order.
struct Run {
    RunSummary summary;
    RunProgress progress;
    std::unique_ptr<Zelmar> core;
    std::unique_ptr<Camera> camera;
    PacedTreatment* pacing = nullptr; // owned by the camera

    // Covers the early returns of runHeadless, where any of the pointers may still be null. After
    // a complete run the camera and pacing are already null, and what remains is to take the
    // handlers off the bus before the members are destroyed.
    ~Run()
    {
        if (pacing)
            pacing->cancel();
        camera.reset();
        if (core) {
            UEventsManager::removeHandler(core.get());
            core->kill();
        }
        UEventsManager::removeHandler(&progress);
        UEventsManager::removeHandler(&summary);
        UEventsManager::flush();
    }
};

// Waits for the end of the images (or Ctrl-C) and for the core to digest
// what it was given, drawing the progress line on a terminal.
void waitForTheEnd(Run& run, int total)
{
    // When the output is redirected to a file or pipe, no progress line is written, so no control
    // sequences end up there.
    const bool terminal = isatty(fileno(stdout));
    const Clock::time_point start = Clock::now();
    Clock::time_point lastLine = start;
    Clock::time_point ended;
    bool sourceEnded = false;
    while (!g_interrupted) {
        std::this_thread::sleep_for(kPollPeriod);
        if (terminal && Clock::now() - lastLine >= kProgressPeriod) {
            lastLine = Clock::now();
            const std::string line = progressLineText(run.progress.processed(), total, secondsSince(start),
                                                      run.progress.loopClosures());
            // The carriage return rewrites the same line and the escape sequence erases what a
            // longer previous text left behind. Without a newline the output has to be flushed
            // explicitly.
            std::printf("\r%s\033[K", line.c_str());
            std::fflush(stdout);
        }
        // The time is taken once, when the end is first noticed, so that the give-up delay is not
        // restarted by later polls.
        if (!sourceEnded && run.progress.sourceEnded()) {
            sourceEnded = true;
            ended = Clock::now();
        }
        // Every posted image must be accounted for, either processed or ignored by the core, and
        // its buffer must be empty. With 100 posted, 97 processed and 3 ignored, 97 + 3 >= 100
        // ends the wait; with 96 processed it goes on, for about 60 seconds after the source ended
        // at most.
        if (sourceEnded
            && ((run.progress.processed() + run.core->ignoredImages() >= run.pacing->posted()
                 && run.core->imagesBuffered() == 0)
                || Clock::now() - ended > kGiveUp))
            break;
    }
    if (terminal) {
        const std::string line = progressLineText(run.progress.processed(), total, secondsSince(start),
                                                  run.progress.loopClosures());
        std::printf("\r%s\033[K\n", line.c_str());
    }
    if (g_interrupted)
        std::printf("Interrupted: the memory is saved and the run summarised.\n");
}

// The figures need widgets, drawn off screen once the run is over.
int reportFigures(int argc, char** argv, const RunSummary& summary, const GroundTruth* truth,
                  const QString& summaryText, const HostOptions& options, const HostSession& session,
                  const QString& iniFile)
{
    // Qt reads this variable when the application object is constructed, so it has to be set
    // before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The off-screen platform's notices say nothing about the files; a
    // failure to write one is reported by the writer.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    const StatisticsTable table = summary.table();
    QString error;
    if (truth) {
        QStringList written;
        if (!writePrecisionRecall(table, *truth, session.workingDirectory(), written, error))
            return fail(error);
        std::printf("Precision-recall: %s\n", qPrintable(written.join(", ")));
    }
    if (!options.exportDirectory.isEmpty()) {
        if (!exportRun(table, truth, iniFile, session.workingDirectory(), summaryText, options.exportDirectory,
                       error))
            return fail(QString("the session cannot be exported: %1").arg(error));
        std::printf("Session exported to %s\n", qPrintable(options.exportDirectory));
    }
    return 0;
}

} // namespace

bool wantsNoGui(int argc, char** argv)
{
    // Looks at the raw arguments, skipping the program name, so it works before any parser or
    // application object exists.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-gui") == 0 || std::strcmp(argv[i], "-no-gui") == 0)
            return true;
    return false;
}

int runHeadless(int argc, char** argv)
{
    // Set before parsing, because the --version text is built from the application name and
    // version.
    QCoreApplication::setApplicationName("Zelmar");
    QCoreApplication::setOrganizationName("Zelmar");
    QCoreApplication::setApplicationVersion(QString::fromStdString(Zelmar::getVersion()));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    HostOptions options;
    QString message;
    int exitCode = 0;
    // A false result is not always an error: --help and --version give exit code 0 and print to
    // stdout, a bad command line prints to stderr.
    if (!parseHostOptions(arguments, options, message, exitCode)) {
        std::fprintf(exitCode ? stderr : stdout, "%s\n", qPrintable(message));
        return exitCode;
    }
    HostSession session(options);
    if (!session.prepare(message))
        return fail(message);
    // Asked for only after prepare(), which may redirect ZELMAR_INI to the --ini file or to the
    // demo's own file.
    const QString iniFile = QString::fromStdString(Zelmar::getIniFilePath());

    applyLoggerSettings(iniFile, session.workingDirectory());
    // Errors reach stderr as they happen (RunProgress), not only the log file.
    ULogger::eventLevel_ = std::min(ULogger::eventLevel_.load(), int(ULogger::kError));
    // The session's directory replaces the one read from the file, so the core works in the folder
    // that prepare() settled on.
    ParametersMap parameters = coreParametersFromSettings(iniFile);
    parameters[Parameters::kZelmarWorkingDirectory()] = session.workingDirectory().toStdString();

    Run run;
    const bool bag = !options.ros.bagFile.isEmpty();
    run.camera = bag ? makeBagCamera(options.ros) : makeCameraFromSettings(iniFile, 0.0f, message);
    if (!run.camera)
        return fail(message);
    int bufferSize = Parameters::defaultZelmarSMStateBufferSize();
    ParameterCodec::toInt(Parameters::kZelmarSMStateBufferSize(), parameters[Parameters::kZelmarSMStateBufferSize()],
                          bufferSize);
    // The camera takes ownership through setPostThreatement, and run.pacing stays as a plain
    // pointer to it. It refers to run.progress, which is declared before the camera in Run and so
    // outlives it.
    run.pacing = new PacedTreatment(new CamKeypointTreatment(parameters), run.progress, bufferSize);
    run.camera->setPostThreatement(run.pacing);
    // Opening the source before creating the core lets an unreadable one end the run early; the
    // image count is also taken after this.
    if (!run.camera->init())
        return fail(bag ? bagUnreadableText(options.ros)
                        : QString("the source cannot be opened: %1").arg(QString::fromStdString(run.camera->initError())));
    const int total = bag ? bagImagesCount(*run.camera) : sourceImagesCount(*run.camera);

    // Loaded before the core starts, so that a bad ground truth is reported at once and not after
    // a long run.
    std::unique_ptr<GroundTruth> truth;
    if (!session.groundTruthPath().isEmpty()) {
        truth = std::make_unique<GroundTruth>();
        if (!loadGroundTruth(session.groundTruthPath(), total, *truth, message))
            return fail(message);
    }

    UEventsManager::addHandler(&run.summary);
    UEventsManager::addHandler(&run.progress);
    run.core = std::make_unique<Zelmar>(parameters);
    // The callback holds a bare pointer to the core, which is valid because the camera, and the
    // treatment with it, goes first.
    run.pacing->setRefusedImages([core = run.core.get()] { return core->ignoredImages(); });
    UEventsManager::addHandler(run.core.get());
    run.core->start();
    UEventsManager::post(new ParamEvent(parameters));
    UEventsManager::addHandler(run.camera.get());

    // Installed just before the camera starts and restored after the teardown; outside that span
    // Ctrl-C has its default effect.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    run.camera->start();
    waitForTheEnd(run, total);
    // The producer goes before the consumer. Resetting the camera also deletes the treatment, so
    // run.pacing must be nulled or ~Run would call cancel() on a dead object.
    run.pacing->cancel();
    UEventsManager::removeHandler(run.camera.get());
    run.camera.reset();
    run.pacing = nullptr;
    UEventsManager::removeHandler(run.core.get());
    run.core->kill();
    UEventsManager::flush();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    // The core has been killed but not destroyed, so its final counts can still be read.
    run.summary.setUnsavedPlaces(run.core->unsavedPlaces());
    run.summary.setFailedImages(run.core->failedImages());
    const QString summaryText = run.summary.text(session.groundTruthPath());
    std::printf("%s", qPrintable(summaryText));
    std::fflush(stdout);
    int result = 0;
    // With neither a ground truth nor --export, no QApplication is ever created.
    if (truth || !options.exportDirectory.isEmpty())
        result = reportFigures(argc, argv, run.summary, truth.get(), summaryText, options, session, iniFile);
    return run.summary.endOfRun(result);
}

} // namespace zelmar::host
