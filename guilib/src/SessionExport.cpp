/*
 * Writes the results of a run into a directory in a fixed order: statistics, precision-recall
 * curve, figures, settings, logs and last the summary. The export stops at the first failure and
 * leaves the files already made in place. Each file is prepared beside its target and renamed over
 * it, by replaceWhole or, for the statistics, by QSaveFile. When both a session store and a table
 * are set, the store is used. The plots, store, table and ground truth are borrowed pointers and
 * must outlive the call to write().
 */
#include "SessionExport.h"

#include <cmath>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>
#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/StatisticsTable.h>

#include "Plot.h"
#include "SessionStore.h"

namespace zelmar {

namespace {

// Writes path through a file beside it (with its suffix, which tells a
// figure's format), renamed over it once whole: a failure (a full disk)
// leaves an earlier file as it was.
template <typename Write>
bool replaceWhole(const QString& path, Write write)
{
    const QFileInfo info(path);
    // The temporary stays in the target's directory, so the rename never crosses file systems. For
    // example, loop.v2.png is written as .loop.v2.part.png.
    const QString temporary = info.dir().filePath("." + info.completeBaseName() + ".part." + info.suffix());
    // A leftover from an interrupted export has to go first, because QFile::copy refuses to
    // overwrite an existing file.
    QFile::remove(temporary);
    // The system's rename is used because QFile::rename will not replace an existing target. If
    // the writer fails, the rename is not tried.
    if (!write(temporary) ||
        ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Replaces target with a copy of source; exporting a file onto itself
// keeps it.
bool copyFile(const QString& source, const QString& target)
{
    // Canonical paths resolve links, so a link to the same file is recognised. Two missing files
    // both give an empty path and compare equal, hence the existence test instead of a plain true.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return QFileInfo::exists(source);
    return replaceWhole(target, [&](const QString& temporary) { return QFile::copy(source, temporary); });
}

// A field holding a comma, quote or line break is quoted and its inner quotes doubled: a "b", c
// becomes "a ""b"", c". Other text passes unchanged.
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

// "RefWords" -> "Ref words".
QString spacedWords(const QString& name)
{
    QString out;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A space goes in only where a capital follows a lower-case letter, so a run of capitals
        // stays together: RAMUsage is left as it is.
        if (i > 0 && c.isUpper() && name.at(i - 1).isLower())
            out += QLatin1Char(' ') + c.toLower();
        else
            out += c;
    }
    return out;
}

} // namespace

QString readableColumnName(const QString& key)
{
    QStringList parts = key.split(QLatin1Char('/'));
    for (QString& part : parts)
        part = part.replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    // Only a key without a slash is split at its capitals. Otherwise the parts are group, name and
    // unit: Loop/Highest_value/ gives "Loop: Highest value", its empty unit left out, and parts
    // after the third are ignored.
    if (parts.size() == 1)
        return spacedWords(parts.first());
    const QString& group = parts.at(0);
    const QString& name = parts.at(1);
    const QString unit = parts.size() > 2 ? parts.at(2) : QString();
    QString text = group.isEmpty() ? name : group + QStringLiteral(": ") + name;
    if (!unit.isEmpty())
        text += QStringLiteral(" (") + unit + QLatin1Char(')');
    return text;
}

std::string shortestFloatText(float value)
{
    // NaN marks a missing statistic and becomes an empty cell, which a reader can tell apart from
    // a measured 0.
    if (std::isnan(value))
        return std::string();
    // Whole numbers a float holds exactly read as integers (ids, counts).
    if (std::fabs(value) < 16777216.0f && value == std::trunc(value))
        return std::to_string(static_cast<long>(value));
    return uShortestText(value);
}

bool SessionExport::writeFigure(Plot* plot, const QString& path, const QSize& size)
{
    QString error;
    return plot->saveFigure(path, error, size);
}

bool SessionExport::writeStatistics(const QString& path, QString& error) const
{
    QString text;
    if (_store) {
        // The two ids come from the records and not from the store's columns, so the header names
        // them by hand. They must stay in the order in which each row writes them.
        QStringList header{readableColumnName(QStringLiteral("ImageId")),
                           readableColumnName(QStringLiteral("LoopClosureId"))};
        for (const QString& key : _store->keys())
            header << csvField(readableColumnName(key));
        text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
        std::string rows;
        for (int i = 0; i < _store->size(); ++i) {
            const SessionRecord& record = _store->record(i);
            rows += std::to_string(record.imageId);
            rows += ',';
            rows += std::to_string(record.loopClosureId);
            // value() takes the column first and then the row.
            for (int c = 0; c < _store->columnCount(); ++c) {
                rows += ',';
                rows += shortestFloatText(_store->value(c, i));
            }
            rows += '\n';
        }
        text += QString::fromStdString(rows);
    } else if (_table) {
        QStringList header;
        for (const std::string& column : _table->columns())
            header << csvField(readableColumnName(QString::fromStdString(column)));
        text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
        std::string rows;
        for (std::size_t r = 0; r < _table->rowsCount(); ++r) {
            const std::vector<double>& row = _table->row(r);
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i)
                    rows += ',';
                // The core's statistics are floats: their shortest text.
                rows += shortestFloatText(static_cast<float>(row[i]));
            }
            rows += '\n';
        }
        text += QString::fromStdString(rows);
    }
    // Written aside and renamed: a failed export leaves an earlier file whole.
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    // The size comparison catches a short write. Until commit() succeeds the target is untouched,
    // and QSaveFile discards its temporary otherwise.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QString("cannot write \"%1\"").arg(path);
        return false;
    }
    return true;
}

// The list in written is appended to, not cleared. After a failure it still names the files made
// before it.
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
    if (_store || _table) {
        const QString path = dir.filePath(statisticsFileName());
        QString reasonText;
        if (!writeStatistics(path, reasonText)) {
            error = reasonText;
            return false;
        }
        written << path;
        // The curve needs both statistics and a ground truth; a ground truth alone writes nothing.
        if (_truth) {
            const QString curve = dir.filePath(precisionRecallFileName());
            const PrecisionRecallCurve pr = _store ? PrecisionRecallCurve::compute(_store->candidates(), *_truth)
                                                   : PrecisionRecallCurve::compute(*_table, *_truth);
            if (!done(replaceWhole(curve, [&](const QString& t) { return pr.writeCsv(t.toStdString(), reason); }),
                      curve))
                return false;
        }
    }
    for (const auto& [plot, name] : _figures) {
        for (const char* format : {"png", "svg", "pdf"}) {
            const QString path = dir.filePath(name + "." + format);
            // The capture plot = plot makes a real variable of the structured binding, which a
            // C++17 lambda may not capture directly.
            if (!done(replaceWhole(path,
                                   [&, plot = plot](const QString& t) { return writeFigure(plot, t, _figureSize); }),
                      path))
                return false;
        }
    }
    if (!_settingsFile.isEmpty()) {
        const QString path = dir.filePath(settingsFileName());
        if (!done(copyFile(_settingsFile, path), path))
            return false;
    }
    for (const QString& log : _logFiles) {
        // A missing log is skipped, whereas a settings file that was set but does not exist fails
        // the export. Logs are stored by bare file name, so two sharing a name would end as one
        // file, the later.
        if (!QFileInfo::exists(log))
            continue;
        const QString path = dir.filePath(QFileInfo(log).fileName());
        if (!done(copyFile(log, path), path))
            return false;
    }
    // The summary comes last, so it is replaced only after all the steps before it have succeeded.
    const QString path = dir.filePath(summaryFileName());
    return done(replaceWhole(path,
                             [&](const QString& t) {
                                 // The flush pushes buffered bytes out while the result can still
                                 // be checked, so a full disk is noticed before the rename.
                                 QFile summary(t);
                                 const QByteArray bytes = _summary.toUtf8();
                                 return summary.open(QIODevice::WriteOnly | QIODevice::Text) &&
                                        summary.write(bytes) == bytes.size() && summary.flush();
                             }),
                path);
}

} // namespace zelmar
