// The Edit menu's commands to the core's memory, and the window's caches.
#include "MainWindow.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>

#include "PdfPlot.h"
#include "SessionStore.h"
#include "ui_mainWindow.h"

namespace zelmar {

// Sends the Edit menu's commands to the core as posted events and brings the window's own caches,
// counters and word memory into line where a command needs it. Deleting asks for confirmation
// first and then calls clearTheCache, while a reset clears just the word memory. The size helpers
// supply the database size for the menu and the question.
long long bytesToMegabytes(long long bytes)
{
    // Integer division drops the remainder, so 1,999,999 bytes give 1.
    return bytes / 1000000;
}

QString megabytesText(long long bytes)
{
    // Sizes below one megabyte get two significant digits instead of a bare 0: 250,000 bytes give
    // "0.25". Negative lengths are clamped and shown as "0".
    if (bytes <= 0 || bytes >= 1000000)
        return QString::number(bytesToMegabytes(std::max(0LL, bytes)));
    return QString::number(double(bytes) / 1e6, 'g', 2);
}

namespace {

QString databaseMegabytes(const QString& path)
{
    return megabytesText(UFile::length(path.toStdString()));
}

} // namespace

void MainWindow::resetTheMemory()
{
    UDEBUG("%s", "");
    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdResetMemory));
    // Keeps the next record's words from being coloured by comparison with words from before the
    // reset.
    resetKeypointMemory();
}

void MainWindow::dumpTheMemory()
{
    UDEBUG("%s", "");
    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdDumpMemory));
}

void MainWindow::dumpThePrediction()
{
    UDEBUG("%s", "");
    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdDumpPrediction));
}

void MainWindow::generateMap()
{
    UDEBUG("%s", "");
    if (_graphSavingFileName.isEmpty())
        _graphSavingFileName = getWorkingDirectory() + QStringLiteral("/Graph.dot");
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Save File"), _graphSavingFileName, tr("Graphiz file (*.dot)"));
    // Cancelling the dialog returns an empty path; the remembered name stays and nothing is
    // posted.
    if (path.isEmpty())
        return;
    _graphSavingFileName = path;
    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdGenerateGraph, QFile::encodeName(path).toStdString()));
}

void MainWindow::deleteMemory()
{
    UDEBUG("%s", "");
    const QString path = getWorkingDirectory() + QStringLiteral("/LTM.db");
    QString text;
    // When monitoring, the database is remote, so the question gives no local file size.
    if (_state == kMonitoring) {
        text = tr("The remote database file \"%1\" and log files will be deleted. Are you sure you want to continue? "
                  "(This cannot be reverted)")
                   .arg(path);
    } else {
        text = tr("The database file \"%1\" (%2 MB) and log files will be deleted. Are you sure you want to "
                  "continue? (This cannot be reverted)")
                   .arg(path)
                   .arg(databaseMegabytes(path));
    }
    // No is the default button, so pressing Enter does not delete.
    const QMessageBox::StandardButton button = QMessageBox::question(
        this, tr("Deleting memory..."), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (button != QMessageBox::Yes)
        return;
    UEventsManager::post(new ZelmarEventCmd(ZelmarEventCmd::kCmdDeleteMemory));
    clearTheCache();
}

void MainWindow::clearTheCache()
{
    UDEBUG("%s", "");
    _store->clearImages();
    // The records themselves stay in the store. Counting restarts behind them, so with 40 records
    // showCountersUpTo begins at index 40 and agrees with the zeros set below.
    _countFrom = _store->size();
    _likelihoodCurve->clear();
    _posteriorCurve->clear();
    resetKeypointMemory();
    _ui->label_stats_loopClosuresDetected->setText(QStringLiteral("0"));
    _ui->label_stats_loopClosuresReactivatedDetected->setText(QStringLiteral("0"));
    _ui->label_stats_loopClosuresRejected->setText(QStringLiteral("0"));
}

void MainWindow::updateEditMenu()
{
    if (_state == kMonitoring)
        return;
    const QString path = getWorkingDirectory() + QStringLiteral("/LTM.db");
    _ui->actionDelete_memory->setText(tr("Delete memory (%1 MB)").arg(databaseMegabytes(path)));
}

} // namespace zelmar
