#include "SessionExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QSvgGenerator>

#include <korvo/ULogger.h>
#include <zelmar/core/GroundTruth.h>
#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/StatisticsTable.h>

#include "Plot.h"

namespace zelmar {

namespace {

bool renderInto(QWidget* widget, QPaintDevice* device)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return painter.end();
}

// Replaces target with a copy of source; exporting a file onto itself
// keeps it.
bool copyFile(const QString& source, const QString& target)
{
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return QFileInfo::exists(source);
    if (QFileInfo::exists(target) && !QFile::remove(target))
        return false;
    return QFile::copy(source, target);
}

} // namespace

bool SessionExport::writeFigure(Plot* plot, const QString& path)
{
    const bool flatSwitched = !plot->legend()->isFlat();
    if (flatSwitched)
        plot->legend()->setFlat(true);
    const QPalette original = plot->palette();
    QPalette white = original;
    white.setColor(plot->backgroundRole(), Qt::white);
    plot->setPalette(white);

    bool ok = false;
    const QString extension = QFileInfo(path).suffix();
    if (extension == "svg") {
        QSvgGenerator generator;
        generator.setFileName(path);
        generator.setSize(plot->size());
        generator.setViewBox(QRect(QPoint(0, 0), plot->size()));
        ok = renderInto(plot, &generator);
    } else if (extension == "pdf") {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        ok = renderInto(plot, &printer);
    } else {
        ok = plot->grab().toImage().save(path);
    }

    plot->setPalette(original);
    if (flatSwitched)
        plot->legend()->setFlat(false);
    return ok;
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
    return done(ok && summary.flush(), path);
}

} // namespace zelmar
