// The run as a session: its statistics, the live precision-recall figure
// against a ground truth, and the export of everything that reports it.
#include "MainWindow.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <zelmar/core/PrecisionRecall.h>
#include <zelmar/core/StatisticsLog.h>

#include "Plot.h"
#include "PrecisionRecallFigure.h"
#include "SessionExport.h"
#include "SessionStore.h"
#include "ui_mainWindow.h"

namespace zelmar {

namespace {

// File names of the figures: the plot's object name, spaces made underscores.
QString figureFileName(const Plot* plot, int index)
{
    QString name = plot->objectName();
    name.replace(' ', '_');
    // A plot without an object name is named after its position in the export, counted from 1: the
    // third becomes "figure_3".
    return name.isEmpty() ? QStringLiteral("figure_%1").arg(index) : name;
}

} // namespace

void MainWindow::setupSession()
{
    connect(_ui->actionExport_session, &QAction::triggered, this, &MainWindow::exportSessionToChosenDirectory);
    connect(this, &MainWindow::statsReceived, this, &MainWindow::recordSessionStats);
    // A new run starts a new session.
    connect(this, &MainWindow::stateChanged, this, [this](MainWindow::State state) {
        // The session is emptied when the next run starts, not when one stops, so a finished run
        // can still be browsed and exported.
        if (state == kStartingDetection) {
            _store->clear();
            _countFrom = 0;
            // Back to live: an index left from the old session would point at a record the store
            // no longer has. It is reset before updateTimeline(), which reads it.
            _shownIndex = -1;
            updateTimeline();
        }
    });
}

// The record passed in is not used. The curve is computed again from all candidates in the store,
// so a record counts once the store holds it. Nothing happens until showPrecisionRecall() has made
// the figure.
void MainWindow::recordSessionStats(const Statistics&)
{
    if (_precisionRecallFigure)
        _precisionRecallFigure->setCurve(PrecisionRecallCurve::compute(_store->candidates(), _sessionTruth));
}

StatisticsTable MainWindow::sessionStatistics() const
{
    return _store->toTable();
}

// The first call builds the dock and its menu entry; later calls reuse them and replace the ground
// truth and the curve.
void MainWindow::showPrecisionRecall(const GroundTruth& truth)
{
    _sessionTruth = truth;
    if (!_precisionRecallFigure) {
        auto* dock = new QDockWidget(tr("Precision-recall"), this);
        // QMainWindow recognises docks by object name when it saves and restores a layout, so this
        // name must stay stable and unique.
        dock->setObjectName(QStringLiteral("dockWidget_precisionRecall"));
        _precisionRecallFigure = new PrecisionRecallFigure(dock);
        _precisionRecallFigure->setMinimumSize(240, 180);
        dock->setWidget(_precisionRecallFigure);
        addDockWidget(Qt::BottomDockWidgetArea, dock);
        // Beside the distributions, in the console's place.
        if (_ui->dockWidget_console->isVisible() && dockWidgetArea(_ui->dockWidget_console) == Qt::BottomDockWidgetArea)
            tabifyDockWidget(_ui->dockWidget_console, dock);
        _ui->menuShow_view->addAction(dock->toggleViewAction());
    }
    // Outside the branch, so that a figure made earlier also gets the current working directory.
    _precisionRecallFigure->setWorkingDirectory(getWorkingDirectory());
    _precisionRecallFigure->setCurve(PrecisionRecallCurve::compute(_store->candidates(), _sessionTruth));
}

// The order matters beyond display: exportSession() uses the position to name a figure that has no
// object name. The plots still belong to their widgets, so the list must not be used to delete
// them.
QList<Plot*> MainWindow::exportedFigures() const
{
    // The docked figures and every open figure; the preview plots of the
    // preferences are no part of a session.
    QList<Plot*> plots{_ui->posteriorPlot, _ui->likelihoodPlot};
    if (_precisionRecallFigure)
        plots.append(_precisionRecallFigure);
    plots.append(_ui->statsToolBox->figures());
    return plots;
}

// Collects the store, settings, logs, summary and figures, then writes them to the directory.
// Untitled plots are the live ones on screen: they get a title for the time of the writing and are
// put back afterwards. False means failure, with the reason in error.
bool MainWindow::exportSession(const QString& directory, const QString& summary, QString& error)
{
    // showPrecisionRecall() sets the truth and the figure together, so the figure's presence tells
    // whether there is a truth to export. Without it a null pointer is passed, not an empty truth.
    const bool scored = _precisionRecallFigure != nullptr;
    SessionExport session;
    session.setSessionStore(_store.get());
    session.setGroundTruth(scored ? &_sessionTruth : nullptr);
    session.setSettingsFile(PreferencesDialog::getIniFilePath());
    const QDir workingDirectory(getWorkingDirectory());
    session.addLogFile(workingDirectory.filePath(QString::fromLatin1(StatisticsLog::fileName())));
    // The file the general preferences send the log to.
    session.addLogFile(workingDirectory.filePath(QStringLiteral("LogZelmar.txt")));
    // The caller's summary is used as it is; an empty one is replaced by a description made from
    // the stored statistics.
    if (summary.isEmpty()) {
        const StatisticsTable table = _store->toTable();
        session.setSummary(QString::fromStdString(describeRun(table, scored ? &_sessionTruth : nullptr)));
    } else {
        session.setSummary(summary);
    }
    const QList<Plot*> plots = exportedFigures();
    // A docked figure needs no title on screen, its dock has one; a figure
    // sent on does.
    QList<QPair<Plot*, QString>> untitled;
    for (int i = 0; i < plots.size(); ++i) {
        Plot* plot = plots[i];
        if (plot->title().isEmpty()) {
            // Looks two levels up, for a plot that sits in the contents widget of a dock. Where
            // that is no dock, the object name becomes the title.
            const auto* dock =
                qobject_cast<const QDockWidget*>(plot->parentWidget() ? plot->parentWidget()->parentWidget() : nullptr);
            // The x label is saved before it may be changed below, as it could not be recovered
            // later.
            untitled.append({plot, plot->xLabel()});
            plot->setTitle(dock ? dock->windowTitle() : plot->objectName());
            if (plot->xLabel().isEmpty() && (plot == _ui->posteriorPlot || plot == _ui->likelihoodPlot))
                plot->setXLabel(tr("Place id"));
        }
        session.addFigure(plot, figureFileName(plot, i + 1));
    }
    QStringList written;
    // The result is kept instead of returned at once, so the loop below restores the plots after a
    // failure too.
    const bool ok = session.write(directory, written, error);
    for (const auto& [plot, xLabel] : untitled) {
        // An empty title is the right one to restore, because only plots whose title was empty are
        // in this list.
        plot->setTitle(QString());
        plot->setXLabel(xLabel);
    }
    return ok;
}

namespace {

// A folder dialog that takes the name of a folder still to make: the export
// makes it.
class NewFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Makes the chosen folder before handing over to QFileDialog, which in directory mode refuses
    // a name that does not exist. If it can't be made, the return leaves the dialog open for
    // another choice.
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && !QFileInfo::exists(chosen.first()) && !QDir().mkpath(chosen.first())) {
            QMessageBox::warning(this, windowTitle(),
                                 MainWindow::tr("The folder \"%1\" cannot be made.").arg(chosen.first()));
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

void MainWindow::exportSessionToChosenDirectory()
{
    NewFolderDialog dialog(this, tr("Export session to ..."), getWorkingDirectory());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Qt's own dialog lets the user type the name of a folder that does not exist yet, and
    // accept() above then makes it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Proposes a name with the time down to the second, ordered from year to second so that
    // sorting by name sorts by age.
    dialog.selectFile(QStringLiteral("session-") +
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString directory = dialog.selectedFiles().first();
    QString error;
    // The empty summary asks exportSession() to describe the run itself.
    if (exportSession(directory, QString(), error))
        _ui->statusbar->showMessage(tr("Session exported to \"%1\"").arg(directory), 5000);
    else
        QMessageBox::warning(this, tr("Export session"), tr("The session could not be exported: %1").arg(error));
}

} // namespace zelmar
