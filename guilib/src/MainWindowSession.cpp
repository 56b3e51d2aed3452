// The run as a session: its statistics, the live precision-recall figure
// against a ground truth, and the export of everything that reports it.
#include "MainWindow.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QMessageBox>

#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/StatisticsLog.h>

#include "Plot.h"
#include "PrecisionRecallFigure.h"
#include "SessionExport.h"
#include "ui_mainWindow.h"

namespace zelmar {

namespace {

// File names of the figures: the plot's object name, spaces made underscores.
QString figureFileName(const Plot* plot, int index)
{
    // Spaces become underscores, so a plot named "Loop hypotheses" gives "Loop_hypotheses". A plot
    // without a name falls back on its position: exportSession() passes i + 1, so the second plot
    // found, if unnamed, becomes "figure_2".
    QString name = plot->objectName();
    name.replace(' ', '_');
    return name.isEmpty() ? QStringLiteral("figure_%1").arg(index) : name;
}

} // namespace

void MainWindow::setupSession()
{
    connect(_ui->actionExport_session, &QAction::triggered, this, &MainWindow::exportSessionToChosenDirectory);
    connect(this, &MainWindow::statsReceived, this, &MainWindow::recordSessionStats);
    // A new run starts a new session.
    connect(this, &MainWindow::stateChanged, this, [this](MainWindow::State state) {
        if (state == kStartingDetection)
            _sessionTable.clear();
    });
}

void MainWindow::recordSessionStats(const Statistics& stats)
{
    // The row is stored whether or not the figure exists, so a figure opened halfway through a run
    // still scores the run from its first row. The curve is recomputed over the whole table at
    // each call.
    _sessionTable.append(stats);
    if (_precisionRecallFigure)
        _precisionRecallFigure->setCurve(PrecisionRecallCurve::compute(_sessionTable, _sessionTruth));
}

void MainWindow::showPrecisionRecall(const GroundTruth& truth)
{
    // The truth is stored before the curve is computed, and a later call replaces it. The dock and
    // its menu entry are made on the first call only; later calls reuse the figure.
    _sessionTruth = truth;
    if (!_precisionRecallFigure) {
        auto* dock = new QDockWidget(tr("Precision-recall"), this);
        dock->setObjectName(QStringLiteral("dockWidget_precisionRecall"));
        _precisionRecallFigure = new PrecisionRecallFigure(dock);
        _precisionRecallFigure->setMinimumSize(240, 180);
        dock->setWidget(_precisionRecallFigure);
        addDockWidget(Qt::BottomDockWidgetArea, dock);
        _ui->menuShow_view->addAction(dock->toggleViewAction());
    }
    _precisionRecallFigure->setWorkingDirectory(getWorkingDirectory());
    _precisionRecallFigure->setCurve(PrecisionRecallCurve::compute(_sessionTable, _sessionTruth));
}

bool MainWindow::exportSession(const QString& directory, const QString& summary, QString& error)
{
    // The figure stands for the presence of a ground truth, since showPrecisionRecall() stores the
    // truth and creates the figure together. Without it the export gets a null truth.
    const bool scored = _precisionRecallFigure != nullptr;
    SessionExport session;
    // The session receives pointers to members of the window; it is local to this call, so they
    // outlive it.
    session.setStatistics(&_sessionTable);
    session.setGroundTruth(scored ? &_sessionTruth : nullptr);
    session.setSettingsFile(PreferencesDialog::getIniFilePath());
    const QDir workingDirectory(getWorkingDirectory());
    session.addLogFile(workingDirectory.filePath(QString::fromLatin1(StatisticsLog::fileName())));
    // The file the general preferences send the log to.
    session.addLogFile(workingDirectory.filePath(QStringLiteral("LogZelmar.txt")));
    session.setSummary(summary.isEmpty()
                           ? QString::fromStdString(describeRun(_sessionTable, scored ? &_sessionTruth : nullptr))
                           : summary);
    // findChildren() searches recursively, so plots nested inside docks are exported as well as
    // direct children.
    const QList<Plot*> plots = findChildren<Plot*>();
    for (int i = 0; i < plots.size(); ++i)
        session.addFigure(plots[i], figureFileName(plots[i], i + 1));
    QStringList written;
    return session.write(directory, written, error);
}

void MainWindow::exportSessionToChosenDirectory()
{
    const QString directory =
        QFileDialog::getExistingDirectory(this, tr("Export session to ..."), getWorkingDirectory());
    // The dialog returns an empty string when cancelled; nothing is written then.
    if (directory.isEmpty())
        return;
    QString error;
    if (exportSession(directory, QString(), error))
        _ui->statusbar->showMessage(tr("Session exported to \"%1\"").arg(directory), 5000);
    else
        QMessageBox::warning(this, tr("Export session"), tr("The session could not be exported: %1").arg(error));
}

} // namespace zelmar
