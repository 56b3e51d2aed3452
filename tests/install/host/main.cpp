// A host application outside the source tree, built against the installed package.
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Zelmar.h>
#include <zelmar/gui/InstalledData.h>
#include <zelmar/gui/MainWindow.h>
#include <zelmar/gui/PreferencesDialog.h>
#include <zelmar/gui/qtipl.h>

// Runs four checks and reports them together, so one run shows every failure. The exit code is 1
// if one of them fails.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    IplImage* image = cvCreateImage(cvSize(2, 1), IPL_DEPTH_8U, 3);
    const unsigned char bytes[] = {10, 20, 30, 40, 50, 60};
    // Two pixels of three bytes make six. With a single row, padding at its end cannot shift them.
    for (int i = 0; i < 6; ++i)
        image->imageData[i] = static_cast<char>(bytes[i]);
    const QImage converted = zelmar::Ipl2QImage(image);
    // Released before the result is read, so the check below needs the QImage to hold its own
    // pixels.
    cvReleaseImage(&image);
    // IplImage bytes are in blue, green, red order: 10, 20, 30 must come out as red 30, green 20,
    // blue 10.
    const bool imageOk = converted.width() == 2 && converted.pixel(0, 0) == qRgb(30, 20, 10);
    // The count must be updated here whenever a default parameter is added or removed.
    const bool parametersOk = zelmar::Parameters::getDefaultParameters().size() == 68;
    bool windowOk = false;
    {
        // The host's duties: build the dialog and the window, register the window.
        zelmar::MainWindow window(new zelmar::PreferencesDialog());
        UEventsManager::addHandler(&window);
        window.show();
        UEventsManager::post(new zelmar::CameraEvent());
        UEventsManager::flush();
        QCoreApplication::processEvents();
        windowOk = window.findChild<QObject*>("actionStart") != nullptr;
        // The manager holds a plain pointer, so the window is taken out before the block destroys
        // it.
        UEventsManager::removeHandler(&window);
    }
    // The package's data lies beside its library, wherever the prefix is now.
    const QString prefix = QFileInfo(zelmar::guiLibraryDirectory()).dir().canonicalPath();
    const QString script = zelmar::installedDataFile("zelmar/showlogs.m");
    const QString guide = zelmar::installedDataFile("doc/zelmar/index.html");
    // canonicalPath() is empty for a path that does not exist; without the first test the prefix
    // would shrink to "/" and match any absolute path.
    const bool dataOk = !prefix.isEmpty() && script.startsWith(prefix + "/") && guide.startsWith(prefix + "/");
    if (!imageOk || !parametersOk || !windowOk || !dataOk) {
        std::printf("host failed: image %d parameters %d window %d data %d (prefix %s, script %s, guide %s)\n", imageOk,
                    parametersOk, windowOk, dataOk, qPrintable(prefix), qPrintable(script), qPrintable(guide));
        return 1;
    }
    std::printf("data in %s\n", qPrintable(prefix));
    std::printf("host ok, core %s\n", zelmar::Zelmar::getVersion().c_str());
    return 0;
}
