#include "SessionExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cstdio>

#include <korvo/ULogger.h>
#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/StatisticsTable.h>

#include "Plot.h"

namespace zelmar {

namespace {

// Writes path through a file beside it (with its suffix, which tells a
// figure's format), renamed over it once whole: a failure (a full disk)
// leaves an earlier file as it was.
template <typename Write>
bool replaceWhole(const QString& path, Write write)
{
    const QFileInfo info(path);
    const QString temporary = info.dir().filePath("." + info.completeBaseName() + ".part." + info.suffix());
    QFile::remove(temporary);
    if (!write(temporary) || ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Replaces target with a copy of source; exporting a file onto itself
// keeps it.
bool copyFile(const QString& source, const QString& target)
{
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return QFileInfo::exists(source);
    return replaceWhole(target, [&](const QString& temporary) { return QFile::copy(source, temporary); });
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
        if (!done(replaceWhole(path, [&](const QString& t) { return _table->writeCsv(t.toStdString(), reason); }), path))
            return false;
        if (_truth) {
            const QString curve = dir.filePath(precisionRecallFileName());
            const PrecisionRecallCurve pr = PrecisionRecallCurve::compute(*_table, *_truth);
            if (!done(replaceWhole(curve, [&](const QString& t) { return pr.writeCsv(t.toStdString(), reason); }), curve))
                return false;
        }
    }
    for (const auto& [plot, name] : _figures) {
        for (const char* format : {"png", "svg", "pdf"}) {
            const QString path = dir.filePath(name + "." + format);
            if (!done(replaceWhole(path, [&, plot = plot](const QString& t) { return writeFigure(plot, t); }), path))
                return false;
        }
    }
    if (!_settingsFile.isEmpty()) {
        const QString path = dir.filePath(settingsFileName());
        if (!done(copyFile(_settingsFile, path), path))
            return false;
    }
    for (const QString& log : _logFiles) {
        if (!QFileInfo::exists(log))
            continue;
        const QString path = dir.filePath(QFileInfo(log).fileName());
        if (!done(copyFile(log, path), path))
            return false;
    }
    const QString path = dir.filePath(summaryFileName());
    return done(replaceWhole(path,
                             [&](const QString& t) {
                                 QFile summary(t);
                                 const QByteArray bytes = _summary.toUtf8();
                                 return summary.open(QIODevice::WriteOnly | QIODevice::Text) &&
                                        summary.write(bytes) == bytes.size() && summary.flush();
                             }),
                path);
}

} // namespace zelmar
