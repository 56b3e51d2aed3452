#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace zelmar {

class GroundTruth;
class Plot;
class StatisticsTable;

// Writes what reports and reproduces a run into one directory: each figure
// as PNG, SVG and PDF, every statistic as CSV (one row per image), the
// precision-recall curve as CSV with a ground truth, a copy of the settings
// file and of the statistics log, and the summary.
class SessionExport {
public:
    void setStatistics(const StatisticsTable* table) { _table = table; }
    void setGroundTruth(const GroundTruth* truth) { _truth = truth; }
    void setSettingsFile(const QString& path) { _settingsFile = path; }
    // A log copied under its own name when it exists.
    void addLogFile(const QString& path) { _logFiles << path; }
    void setSummary(const QString& summary) { _summary = summary; }
    // The figure is written under the name given (no extension).
    void addFigure(Plot* plot, const QString& name) { _figures.append({plot, name}); }

    // Creates the directory when missing; files of the same names are
    // replaced. False with the first failure; written lists the files made.
    bool write(const QString& directory, QStringList& written, QString& error) const;

    // A figure in the format of its extension ("svg", "pdf", else an image
    // format), on white and with a flat legend as the plot's own export.
    static bool writeFigure(Plot* plot, const QString& path);

    static QString statisticsFileName() { return QStringLiteral("statistics.csv"); }
    static QString precisionRecallFileName() { return QStringLiteral("precision-recall.csv"); }
    static QString summaryFileName() { return QStringLiteral("summary.txt"); }
    static QString settingsFileName() { return QStringLiteral("settings.ini"); }

private:
    const StatisticsTable* _table = nullptr;
    const GroundTruth* _truth = nullptr;
    QString _settingsFile;
    QStringList _logFiles;
    QString _summary;
    QList<QPair<Plot*, QString>> _figures;
};

} // namespace zelmar
