// Takes pictures of the interface as a new user meets it, on the offscreen
// platform at the screen size given: the first start, a demo run, its
// summary, every preferences page, a figure and the About box.
//
//   zelmar_screenshots OUTPUT_DIR WIDTHxHEIGHT [--dark] [--locale NAME]
#include <cstdio>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <korvo/UEventsManager.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Zelmar.h>

#include "AboutDialog.h"
#include "HostOptions.h"
#include "HostSession.h"
#include "InstalledData.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "StatsToolBox.h"

using namespace zelmar;

namespace {

// Both globals are filled once by main from the command line, before the first call to save, which
// joins them with a shot's name to build the path.
QString g_output;
QString g_suffix;

// Grabs the widget into a PNG and prints its path, flushed at once so a reader of a pipe sees each
// shot as it is made. Pending events run first so that queued layout and repaint work reaches the
// picture; this also means timers and slots can fire inside this call.
void save(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    const QString path = QDir(g_output).filePath(name + g_suffix + ".png");
    widget->grab().save(path);
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
}

void shootPreferences(PreferencesDialog* dialog)
{
    dialog->show();
    auto* stack = dialog->findChild<QStackedWidget*>("stackedWidget");
    for (int i = 0; stack && i < stack->count(); ++i) {
        stack->setCurrentIndex(i);
        // The index is padded to two digits so the files sort in page order: page 3 gives
        // prefs_03.
        save(dialog, QStringLiteral("prefs_%1").arg(i, 2, 10, QLatin1Char('0')));
    }
    dialog->hide();
}

} // namespace

// Returns 2 for missing arguments, 1 when the session cannot be prepared, otherwise the event
// loop's exit code.
int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR WIDTHxHEIGHT [--dark] [--locale NAME]\n", argv[0]);
        return 2;
    }
    g_output = QString::fromLocal8Bit(argv[1]);
    const QStringList size = QString::fromLocal8Bit(argv[2]).split('x');
    bool dark = false;
    QString locale;
    // --locale consumes the argument after it; as the last argument it has no value and is
    // ignored, like any unknown option.
    for (int i = 3; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--dark")
            dark = true;
        else if (QByteArray(argv[i]) == "--locale" && i + 1 < argc)
            locale = QString::fromLocal8Bit(argv[++i]);
    }
    // For 1280x800 --dark --locale fr this gives _1280x800_dark_fr, so runs with different
    // settings can share one output directory.
    g_suffix = QStringLiteral("_%1x%2%3%4")
                   .arg(size.value(0), size.value(1), dark ? "_dark" : "", locale.isEmpty() ? QString() : "_" + locale);

    // A throwaway home keeps the user's own settings out of the pictures. It is declared before
    // the application and session, so it is destroyed after them.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("ZELMAR_WORKING_DIR", (home.path() + "/Zelmar").toLocal8Bit());
    QDir().mkpath(home.path() + "/Zelmar");
    const QString screens = home.path() + "/screens.json";
    QFile json(screens);
    json.open(QIODevice::WriteOnly);
    json.write(QStringLiteral("{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                              "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                   .arg(size.value(0), size.value(1))
                   .toUtf8());
    // Closing flushes the description to disk before the platform plugin reads it.
    json.close();
    // Qt picks its platform while QApplication is constructed, so this has to be set before that.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).toLocal8Bit());

    QApplication app(argc, argv);
    QApplication::setApplicationName("Zelmar");
    if (dark)
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    if (!locale.isEmpty())
        installGuiTranslation(QLocale(locale));

    host::HostOptions options;
    options.demo = true;
    host::HostSession session(options);
    QString error;
    if (!session.prepare(error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    Zelmar core(ParametersMap{{Parameters::kZelmarWorkingDirectory(), session.workingDirectory().toStdString()}});
    UEventsManager::addHandler(&core);
    if (dark) {
        // The dark theme as a user chose it earlier: in the settings file. Setting
        // the combo box alone was undone when the preferences were shown again.
        QSettings(QFile::decodeName(Zelmar::getIniFilePath().c_str()), QSettings::IniFormat)
            .setValue("Gui/General/theme", 2);
    }
    // Created after the theme is written above, so the settings file already holds the choice when
    // the dialog is built.
    auto* window = new MainWindow(new PreferencesDialog());
    UEventsManager::addHandler(window);
    std::map<int, std::vector<int>> truth;
    std::string truthError;
    if (DemoSequence::readGroundTruth(session.groundTruthPath().toStdString(), truth, truthError)) {
        std::map<int, std::set<int>> sameAs;
        // The set drops repeated ids: 5 with {7, 7, 8} becomes 5 with {7, 8}.
        for (const auto& [id, ids] : truth)
            sameAs[id].insert(ids.begin(), ids.end());
        window->setGroundTruth(sameAs);
    }
    window->show();
    save(window, "firststart");
    shootPreferences(window->findChild<PreferencesDialog*>());
    AboutDialog about;
    about.show();
    save(&about, "about");
    about.hide();

    core.start();
    host::EndOfRunWatcher watcher(&core, true);
    UEventsManager::addHandler(&watcher);
    auto* progress = window->findChild<QLabel*>("label_status_progress");
    // Set before save is called, because save processes events and the 20 ms timer could otherwise
    // enter the lambda again and take the shot twice.
    bool runShot = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!runShot && progress && progress->text().contains("image 100")) {
            runShot = true;
            save(window, "run");
            window->findChild<StatsToolBox*>()->addCurve("Loop/Hypothesis ratio/");
        }
    });
    poll.start(20);
    // Captures locals of main by reference, which stay alive because app.exec() runs inside main.
    // The quit at the end lets exec return.
    QObject::connect(&watcher, &host::EndOfRunWatcher::runFinished, [&] {
        save(window, "summary");
        // Back to a record early in the run, as the timeline shows it.
        window->showRecord(40);
        save(window, "rewind");
        window->showRecord(-1);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle().startsWith("Figure")) {
                save(top, "figure");
                std::printf("figure at %d,%d size %dx%d; window %d,%d %dx%d\n", top->x(), top->y(), top->width(),
                            top->height(), window->x(), window->y(), window->width(), window->height());
            }
        }
        std::printf("summary: %s\n", qPrintable(window->runSummary()));
        app.quit();
    });
    // A zero timer fires only once events are processed, so the run starts with the poll timer and
    // the watcher already connected.
    QTimer::singleShot(0, window, [window] {
        if (auto* start = window->findChild<QAction*>("actionStart"))
            start->trigger();
    });
    const int result = app.exec();
    // Handlers are unregistered before their objects go away, so no event reaches a deleted
    // window. Figures are closed first because the tool box is found through the window.
    UEventsManager::removeHandler(&watcher);
    UEventsManager::removeHandler(window);
    window->findChild<StatsToolBox*>()->closeFigures();
    delete window;
    UEventsManager::removeHandler(&core);
    core.kill();
    UEventsManager::flush();
    return result;
}
