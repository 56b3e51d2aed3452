#pragma once

#include <string>

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

namespace zelmar {

class GroundTruth;
class Plot;
class SessionStore;
class StatisticsTable;

// A statistic's key as a spreadsheet column: "Timing/Total time/ms" reads
// "Timing: Total time (ms)", "ImageId" reads "Image id".
QString readableColumnName(const QString& key);
// The shortest text that reads back to the same float, in the C locale.
std::string shortestFloatText(float value);

// Writes what reports and reproduces a run into one directory: each figure
// as PNG, SVG and PDF, every statistic as CSV (one row per image), the
// precision-recall curve as CSV with a ground truth, a copy of the settings
// file and of the statistics log, and the summary.
class SessionExport {
public:
    void setStatistics(const StatisticsTable* table) { _table = table; }
    // The window's session: its statistics are written instead of a table's.
    void setSessionStore(const SessionStore* store) { _store = store; }
    void setGroundTruth(const GroundTruth* truth) { _truth = truth; }
    void setSettingsFile(const QString& path) { _settingsFile = path; }
    // A log copied under its own name when it exists.
    void addLogFile(const QString& path) { _logFiles << path; }
    void setSummary(const QString& summary) { _summary = summary; }
    // The figure is written under the name given (no extension).
    void addFigure(Plot* plot, const QString& name) { _figures.append({plot, name}); }
    // The size every figure is written at, whatever its size on screen.
    void setFigureSize(const QSize& size) { _figureSize = size; }
    QSize figureSize() const { return _figureSize; }
    static QSize defaultFigureSize() { return QSize(1000, 625); }

    // Creates the directory when missing; files of the same names are
    // replaced. False with the first failure; written lists the files made.
    bool write(const QString& directory, QStringList& written, QString& error) const;

    // A figure in the format of its extension ("svg", "pdf", else an image
    // format), on white and with a flat legend as the plot's own export.
    static bool writeFigure(Plot* plot, const QString& path, const QSize& size = QSize());

    static QString statisticsFileName() { return QStringLiteral("statistics.csv"); }
    static QString precisionRecallFileName() { return QStringLiteral("precision-recall.csv"); }
    static QString summaryFileName() { return QStringLiteral("summary.txt"); }
    static QString settingsFileName() { return QStringLiteral("settings.ini"); }

private:
    bool writeStatistics(const QString& path, QString& error) const;

    const StatisticsTable* _table = nullptr;
    const SessionStore* _store = nullptr;
    QSize _figureSize = defaultFigureSize();
    const GroundTruth* _truth = nullptr;
    QString _settingsFile;
    QStringList _logFiles;
    QString _summary;
    QList<QPair<Plot*, QString>> _figures;
};

} // namespace zelmar
