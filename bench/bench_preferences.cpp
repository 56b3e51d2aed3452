// Construction plus init() of the preferences dialog on a new settings file.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "PreferencesDialog.h"

// Times ten dialogs one after another, each pointed at its own ini path in a temporary directory,
// and prints the median, minimum and maximum. A missing settings file ends the run with 1; a
// median over the target does not.
int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("ZELMAR_WORKING_DIR", (dir.path() + "/wd").toLocal8Bit());
    // Must precede QApplication, whose constructor loads the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // Dismisses the first-run working-directory box as soon as it shows.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->accept();
    });
    // Interval 0 fires on each event loop pass, including a modal box's nested loop, which would
    // otherwise wait for a click.
    dismiss.start(0);

    const int runs = 10;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const QString ini = dir.filePath(QStringLiteral("bench%1.ini").arg(i));
        qputenv("ZELMAR_INI", ini.toLocal8Bit());
        QElapsedTimer timer;
        timer.start();
        {
            zelmar::PreferencesDialog dialog;
            dialog.init();
            // Read before the scope closes, so the dialog's destruction is not counted.
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        if (!QFile::exists(ini)) {
            std::fprintf(stderr, "the settings file was not written\n");
            return 1;
        }
    }
    // Sorted, ten runs give ms[5], the upper of the two middle values, as median.
    std::sort(ms.begin(), ms.end());
    std::printf("preferences: construction + init() on a new settings file: median %.1f ms, min %.1f ms, max %.1f ms "
                "(%d runs, target < 300 ms)\n",
                ms[ms.size() / 2], ms.front(), ms.back(), runs);
    return 0;
}
