// The window's layout, the figures set-up, screen captures and the working
// directory in the file browser.
#include "MainWindow.h"

#include <QAction>
#include <QBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QStatusBar>
#include <QUrl>

#include <korvo/ULogger.h>

#include "StatsToolBox.h"
#include "ui_mainWindow.h"

namespace zelmar {

// Arranges the window, saves and restores the set-up of the figures, captures the window to
// picture files and opens the working directory. A figures set-up is stored as two strings
// separated by spaces, the number of curves in each figure and the curve names in the same order.
// saveFigures writes them through the two text functions, and loadFigures has parseFiguresSetup
// cut the names back into figures. captureScreen does nothing unless the automatic capture action
// is checked, so its callers need not test that.
QString figuresCountsText(const QList<int>& curvesPerFigure)
{
    QStringList counts;
    for (int count : curvesPerFigure)
        counts.append(QString::number(count));
    return counts.join(QLatin1Char(' '));
}

// Spaces separate the names in the stored text, so those inside a name become underscores, which
// parseFiguresSetup turns back. "Loop time" is stored as "Loop_time".
QString figuresCurvesText(const QStringList& curveNames)
{
    QStringList names;
    // The name is taken by value because replace changes it in place.
    for (QString name : curveNames)
        names.append(name.replace(QLatin1Char(' '), QLatin1Char('_')));
    return names.join(QLatin1Char(' '));
}

// Each count takes that many names from the front of what remains. Counts "2 1" with curves "a_b c
// d" give the figures {"a b", "c"} and {"d"}. If the names run out, a figure gets those that are
// left, and surplus names are ignored.
FiguresPlan parseFiguresSetup(const QString& counts, const QString& curves)
{
    FiguresPlan plan;
    const QStringList countList = counts.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList names = curves.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int position = 0;
    for (const QString& countText : countList) {
        bool ok = false;
        const int count = countText.toInt(&ok, 10);
        // Reading stops at a count that is not a number, but the figures built before it stay in
        // the plan.
        if (!ok) {
            plan.corrupted = true;
            break;
        }
        // Going on instead of stopping lets a later count that is not a number still mark the
        // set-up as corrupted.
        if (position >= names.size())
            continue;
        QStringList figure;
        // A count below 1 still takes one name.
        const int taken = std::max(1, count);
        for (int i = 0; i < taken && position < names.size(); ++i)
            figure.append(QString(names.at(position++)).replace(QLatin1Char('_'), QLatin1Char(' ')));
        plan.figures.append(figure);
    }
    return plan;
}

// The name runs from the year down to the milliseconds, so names sort by time within a century,
// and captures taken in different milliseconds get different files.
QString screenCapturePath(const QString& workingDirectory, const QDateTime& time, const QString& format)
{
    return workingDirectory + QStringLiteral("/ScreensCaptured/Main_window/") +
           time.toString(QStringLiteral("yyMMddhhmmsszzz")) + QLatin1Char('.') + format;
}

// Multiplying seconds by 500 gives half the time limit in milliseconds, so 1.5 s gives 750. A
// limit of 0 gives 0, which the status bar takes as a message without a timeout.
int screenCaptureNoticeMs(double timeLimitSeconds)
{
    return static_cast<int>(timeLimitSeconds * 500.0);
}

void MainWindow::setupMainLayout(bool vertical)
{
    _ui->horizontalLayout_5->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void MainWindow::captureScreen()
{
    if (!_ui->actionAuto_screen_capture->isChecked())
        return;
    const QString path =
        screenCapturePath(getWorkingDirectory(), QDateTime::currentDateTime(), _autoScreenCaptureFormat);
    const QDir directory = QFileInfo(path).dir();
    // A failure here is only logged; the save below is still tried and logs its own failure.
    if (!directory.exists() && !QDir().mkpath(directory.path()))
        UWARN("Cannot create the directory \"%s\"", directory.path().toLocal8Bit().constData());
    // The notice of the previous capture is removed first, otherwise it would appear in the new
    // picture.
    _ui->statusbar->clearMessage();
    const QPixmap pixmap = grab();
    if (!pixmap.save(path))
        UWARN("Cannot save the screen capture \"%s\"", path.toLocal8Bit().constData());
    _ui->statusbar->showMessage(tr("Screen captured \"%1\"").arg(path),
                                screenCaptureNoticeMs(_preferencesDialog->getTimeLimit()));
}

void MainWindow::selectScreenCaptureFormat(bool checked)
{
    // Unchecking also calls for no question and no capture.
    if (!checked)
        return;
    const QStringList items{QStringLiteral("png"), QStringLiteral("jpg")};
    bool ok = false;
    const QString item = QInputDialog::getItem(this, tr("Select format"), tr("Format:"), items, 0, false, &ok);
    // Cancelling keeps the format used so far, and the capture below still follows if the action
    // is checked.
    if (ok && !item.isEmpty())
        _autoScreenCaptureFormat = item;
    captureScreen();
}

void MainWindow::saveFigures()
{
    QList<int> curvesPerFigure;
    QStringList curveNames;
    _ui->statsToolBox->getFiguresSetup(curvesPerFigure, curveNames);
    // Saving an empty set-up overwrites the stored one, so it needs a confirmation, with Cancel as
    // the default button.
    if (curvesPerFigure.isEmpty()) {
        QMessageBox box;
        box.setWindowTitle(tr("Zelmar"));
        box.setText(tr("There is no figure shown."));
        box.setInformativeText(tr("Do you want to save anyway ? (this will erase the previous saved configuration)"));
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        if (box.exec() != QMessageBox::Save)
            return;
    }
    _preferencesDialog->saveCustomConfig(QStringLiteral("Figures"), QStringLiteral("counts"),
                                         figuresCountsText(curvesPerFigure));
    _preferencesDialog->saveCustomConfig(QStringLiteral("Figures"), QStringLiteral("curves"),
                                         figuresCurvesText(curveNames));
}

// Nothing here removes figures already shown; the stored ones are added through the tool box.
void MainWindow::loadFigures()
{
    const QString counts = _preferencesDialog->loadCustomConfig(QStringLiteral("Figures"), QStringLiteral("counts"));
    const QString curves = _preferencesDialog->loadCustomConfig(QStringLiteral("Figures"), QStringLiteral("curves"));
    const FiguresPlan plan = parseFiguresSetup(counts, curves);
    for (const QStringList& figure : plan.figures) {
        // The first curve opens a new figure and the rest of the list joins it. A parsed figure
        // has at least one name, so none is opened without a curve.
        bool newFigure = true;
        for (const QString& name : figure) {
            _ui->statsToolBox->addCurve(name, newFigure);
            newFigure = false;
        }
    }
    // The warning comes after the loop, so the figures read before the bad count are already in
    // place.
    if (plan.corrupted)
        QMessageBox::warning(this, tr("Loading failed"), tr("Corrupted figures setup..."));
}

void MainWindow::openWorkingDirectory()
{
    const QString directory = getWorkingDirectory();
    // A local path has to be made into a file URL; passed as plain text, a drive letter could be
    // read as a scheme.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(directory))) {
        UWARN("Cannot open \"%s\" in the file browser", directory.toLocal8Bit().constData());
        QMessageBox::warning(this, tr("Zelmar"),
                             tr("The working directory \"%1\" cannot be opened in the file browser.").arg(directory));
    }
}

} // namespace zelmar
