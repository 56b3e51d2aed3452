/*
 * Exports in a fixed order: statistics with their precision-recall curve, figures, settings, logs
 * and last the summary. Each step reports to one local function, which either lists the path or
 * sets the error, and the first failure ends the export. Files written before it stay on disk and
 * in the list. The table, ground truth and plots are borrowed pointers that must stay alive until
 * write() returns.
 */
#include "SessionExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <korvo/ULogger.h>
#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/StatisticsTable.h>

#include "Plot.h"

namespace zelmar {

namespace {

// Replaces target with a copy of source; exporting a file onto itself
// keeps it.
bool copyFile(const QString& source, const QString& target)
{
    // Both paths are resolved first, because removing a target that is the source would destroy
    // the only copy. Two missing files both resolve to an empty path, and the existence test then
    // returns false.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return QFileInfo::exists(source);
    // QFile::copy() refuses to overwrite, so an old target has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;
    return QFile::copy(source, target);
}

} // namespace

bool SessionExport::writeFigure(Plot* plot, const QString& path)
{
    QString error;
    return plot->saveFigure(path, error);
}

bool SessionExport::write(const QString& directory, QStringList& written, QString& error) const
{
    const QDir dir(directory);
    if (!QDir().mkpath(directory)) {
        error = QString("cannot create the directory \"%1\"").arg(directory);
        return false;
    }
    const auto done = [&written, &error](bool ok, const QString& path) {
        if (ok)
            written << path;
        else
            error = QString("cannot write \"%1\"").arg(path);
        return ok;
    };
    // The log copied must hold everything written so far.
    ULogger::flush();
    std::string reason;
    if (_table) {
        const QString path = dir.filePath(statisticsFileName());
        if (!done(_table->writeCsv(path.toStdString(), reason), path))
            return false;
        if (_truth) {
            const QString curve = dir.filePath(precisionRecallFileName());
            const PrecisionRecallCurve pr = PrecisionRecallCurve::compute(*_table, *_truth);
            if (!done(pr.writeCsv(curve.toStdString(), reason), curve))
                return false;
        }
    }
    for (const auto& [plot, name] : _figures) {
        for (const char* format : {"png", "svg", "pdf"}) {
            const QString path = dir.filePath(name + "." + format);
            if (!done(writeFigure(plot, path), path))
                return false;
        }
    }
    if (!_settingsFile.isEmpty()) {
        const QString path = dir.filePath(settingsFileName());
        if (!done(copyFile(_settingsFile, path), path))
            return false;
    }
    for (const QString& log : _logFiles) {
        // A missing log is skipped, while a settings file that was set must be copied.
        if (!QFileInfo::exists(log))
            continue;
        const QString path = dir.filePath(QFileInfo(log).fileName());
        if (!done(copyFile(log, path), path))
            return false;
    }
    const QString path = dir.filePath(summaryFileName());
    QFile summary(path);
    const bool ok = summary.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)
                    && summary.write(_summary.toUtf8()) == _summary.toUtf8().size();
    // Buffered text may fail to reach the disk only now, so flush() counts towards success.
    return done(ok && summary.flush(), path);
}

} // namespace zelmar
