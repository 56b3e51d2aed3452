/*
 * Turns the records of a finished run into files, and checks a ground truth against the source
 * before it is used. The curve is computed from the statistics table and the truth, then drawn by
 * a widget that is never shown on the screen. That widget is laid out first, then given its curve,
 * then rendered. Failures come back as false with a reason, except in the window's report, which
 * prints them itself.
 */
#include "RunReport.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>

#include <zelmar/core/Camera.h>
#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/StatisticsLog.h>
#include <zelmar/core/StatisticsTable.h>
#include "MainWindow.h"
#include "PrecisionRecallFigure.h"
#include "SessionExport.h"

#include "SourceSettings.h"

namespace zelmar::host {

namespace {

constexpr int kFigureWidth = 640;
constexpr int kFigureHeight = 480;
const char* const kPrecisionRecallName = "precision-recall";

// A figure drawn off screen must be laid out before it is rendered.
void layOut(QWidget* figure)
{
    figure->resize(kFigureWidth, kFigureHeight);
    // Must come before show(), which then lays the widget out without a visible window;
    // processEvents() delivers the events this leaves pending.
    figure->setAttribute(Qt::WA_DontShowOnScreen);
    figure->show();
    QCoreApplication::processEvents();
}

} // namespace

// The count is compared only after a successful read, and a negative imagesCount skips that check.
// Do not use truth after a false return, since reading may already have changed it.
bool loadGroundTruth(const QString& path, int imagesCount, GroundTruth& truth, QString& error)
{
    std::string reason;
    if (!GroundTruth::read(path.toStdString(), truth, reason)
        || (imagesCount >= 0 && !truth.matchesImagesCount(imagesCount, reason))) {
        error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

// Builds a camera just to ask its size and destroys it on return. A source that fails to open also
// gives -1, so loadGroundTruth then skips the count check.
int settingsSourceImagesCount(const QString& iniFile)
{
    QString error;
    std::unique_ptr<Camera> camera = makeCameraFromSettings(iniFile, 0.0f, error);
    // Only folders and databases know their size; a device is not opened for it.
    if (!camera || (!dynamic_cast<CameraImages*>(camera.get()) && !dynamic_cast<CameraDatabase*>(camera.get())))
        return -1;
    return camera->init() ? sourceImagesCount(*camera) : -1;
}

bool writePrecisionRecall(const StatisticsTable& table, const GroundTruth& truth, const QString& directory,
                          QStringList& written, QString& error)
{
    std::string reason;
    // Checked before any file is created: a truth that does not reach the last recorded image
    // leaves the directory untouched.
    if (!truth.coversImage(table.lastImageId(), reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    const QDir dir(directory);
    const PrecisionRecallCurve curve = PrecisionRecallCurve::compute(table, truth);
    const QString csv = dir.filePath(QString(kPrecisionRecallName) + ".csv");
    if (!curve.writeCsv(csv.toStdString(), reason)) {
        error = QString::fromStdString(reason);
        return false;
    }
    // Each path is added once its file is complete. If the PNG fails, written still names the CSV,
    // which stays on disk.
    written << csv;
    PrecisionRecallFigure figure;
    layOut(&figure);
    figure.setCurve(curve);
    // The path is all that writeFigure receives, so the extension alone tells the two formats
    // apart.
    for (const char* format : {"png", "svg"}) {
        const QString path = dir.filePath(QString(kPrecisionRecallName) + "." + format);
        if (!SessionExport::writeFigure(&figure, path)) {
            error = QString("cannot write \"%1\"").arg(path);
            return false;
        }
        written << path;
    }
    return true;
}

bool exportRun(const StatisticsTable& table, const GroundTruth* truth, const QString& iniFile,
               const QString& workingDirectory, const QString& summary, const QString& directory, QString& error)
{
    // Declared before session so that it is destroyed after it: session is given a pointer to this
    // figure.
    PrecisionRecallFigure figure;
    SessionExport session;
    session.setStatistics(&table);
    session.setGroundTruth(truth);
    session.setSettingsFile(iniFile);
    session.addLogFile(QDir(workingDirectory).filePath(QString::fromLatin1(StatisticsLog::fileName())));
    session.addLogFile(loggerFilePath(workingDirectory));
    session.setSummary(summary);
    // Without a ground truth the figure is neither laid out nor added to the session.
    if (truth) {
        layOut(&figure);
        figure.setCurve(PrecisionRecallCurve::compute(table, *truth));
        session.addFigure(&figure, figure.objectName());
    }
    QStringList written;
    return session.write(directory, written, error);
}

// Needs a window that still exists, as the statistics and the working directory are read from it.
// An empty exportDirectory or a null truth skips its step, and with both the result is true. A
// failed export returns before the precision-recall files are tried.
bool reportWindowRun(MainWindow* window, const GroundTruth* truth, const QString& summary,
                     const QString& exportDirectory)
{
    QString error;
    if (!exportDirectory.isEmpty()) {
        if (!window->exportSession(exportDirectory, summary, error)) {
            std::fprintf(stderr, "zelmar: the session cannot be exported: %s\n", qPrintable(error));
            return false;
        }
        std::printf("Session exported to %s\n", qPrintable(exportDirectory));
    }
    if (truth) {
        QStringList written;
        if (!writePrecisionRecall(window->sessionStatistics(), *truth, window->getWorkingDirectory(), written,
                                  error)) {
            std::fprintf(stderr, "zelmar: %s\n", qPrintable(error));
            return false;
        }
        std::printf("Precision-recall: %s\n", qPrintable(written.join(", ")));
    }
    return true;
}

} // namespace zelmar::host
