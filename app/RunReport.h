#pragma once

#include <QString>
#include <QStringList>

namespace zelmar {
class GroundTruth;
class MainWindow;
class StatisticsTable;
} // namespace zelmar

namespace zelmar::host {

class HostSession;

// Reads the session's ground truth and, when the source tells its number of
// images (imagesCount >= 0), checks it. False with the reason.
bool loadGroundTruth(const QString& path, int imagesCount, GroundTruth& truth, QString& error);
// The number of images of the source of the settings file when it tells
// (a folder, a database); -1 otherwise.
int settingsSourceImagesCount(const QString& iniFile);

// The precision-recall curve of a run as CSV, PNG and SVG in directory
// ("precision-recall.*"). Draws with the plot widgets: needs a QApplication.
bool writePrecisionRecall(const StatisticsTable& table, const GroundTruth& truth, const QString& directory,
                          QStringList& written, QString& error);
// The session of a run without a window: the statistics, the
// precision-recall figure with a ground truth, the settings, the log and the
// summary. Needs a QApplication.
bool exportRun(const StatisticsTable& table, const GroundTruth* truth, const QString& iniFile,
               const QString& workingDirectory, const QString& summary, const QString& directory, QString& error);

// The end of a run with a window: --export, then the precision-recall files
// in the working directory; prints what was written. False on failure.
bool reportWindowRun(MainWindow* window, const GroundTruth* truth, const QString& summary,
                     const QString& exportDirectory);

} // namespace zelmar::host
