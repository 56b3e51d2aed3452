// Applying the preferences to the logger, the layout, the camera and the core.
#include "MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>

#include "SessionStore.h"
#include "StatsToolBox.h"
#include "ui_mainWindow.h"

namespace zelmar {

// Turns a menu action's text into a plain label. A doubled ampersand is parked as the control
// character \x01 while the single mnemonic markers are removed, then comes back as one ampersand.
// "&Images && video..." becomes "Images & video". The last step drops every dot, so a dot inside a
// name disappears as well as the trailing ellipsis.
QString sourceLabelText(const QString& actionText)
{
    QString text = actionText;
    // The mnemonic marker is not part of the name.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.remove(QLatin1Char('.'));
}

// Keeps the entries whose key is in the default catalogue and drops the rest, so a ParamEvent
// carries no key outside that catalogue. Values stay as the caller gave them; the defaults serve
// for the key test alone.
ParametersMap coreParameters(const ParametersMap& parameters)
{
    const ParametersMap catalogue = Parameters::getDefaultParameters();
    ParametersMap known;
    for (const auto& entry : parameters) {
        if (catalogue.count(entry.first))
            known.insert(entry);
    }
    return known;
}

// Theme 1 gives the light palette and 2 the dark one. Any other number returns the system palette
// unchanged, so an unexpected stored value falls back to the desktop's look.
QPalette themePalette(int theme, const QPalette& system)
{
    if (theme == 1) {
        QPalette light(QColor(239, 239, 239));
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
        light.setColor(QPalette::Text, Qt::black);
        light.setColor(QPalette::WindowText, Qt::black);
        light.setColor(QPalette::ButtonText, Qt::black);
        light.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
        light.setColor(QPalette::ToolTipText, Qt::black);
        light.setColor(QPalette::Highlight, QColor(48, 140, 198));
        light.setColor(QPalette::HighlightedText, Qt::white);
        return light;
    }
    if (theme != 2)
        return system;
    // The two-colour constructor takes the button colour first, then the window colour, and
    // derives the remaining roles from them; the lines below override the derived ones that matter
    // here.
    QPalette dark(QColor(53, 53, 53), QColor(45, 45, 45));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::BrightText, QColor(255, 120, 120));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    dark.setColor(QPalette::Link, QColor(110, 170, 255));
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    // This has to come after the setColor() calls without a group. Those write the role for all
    // colour groups, so run later they would overwrite the grey of disabled text.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    return dark;
}

void MainWindow::applyTheme(int theme)
{
    // The system's palette as it was before the first theme was chosen.
    static const QPalette system = QApplication::palette();
    // An unchanged theme costs nothing. The static palette above is initialised on the first call
    // even when this returns, and so before any setPalette() made here; captured later, it would
    // hold a theme's colours and the system theme could not be restored.
    if (theme == _theme)
        return;
    _theme = theme;
    const QPalette palette = themePalette(theme, system);
    QApplication::setPalette(palette);
    // At once: the widgets take the palette on the event loop.
    applyPlotColors(&palette);
}

// Copies two dialog values into members that can be read without the dialog. The general branch of
// applyPrefSettings() calls it, so the copies follow the dialog once that panel is applied, not
// while it is being edited.
void MainWindow::mirrorPreferences()
{
    _sharedBeepOnPause = _preferencesDialog->beepOnPause();
    _sharedLoggerPauseLevel = _preferencesDialog->getGeneralLoggerPauseLevel();
}

// The flags are a bit mask and each panel is tested on its own, so one call can apply both
// branches; a mask with neither bit changes nothing.
void MainWindow::applyPrefSettings(PreferencesDialog::PANEL_FLAGS flags)
{
    UDEBUG("%s", "");
    if (flags & PreferencesDialog::kPanelSource) {
        _ui->doubleSpinBox_stats_imgRate->setValue(_preferencesDialog->getGeneralImageRate());
        updateSelectSourceMenu(_preferencesDialog->getSourceType());
        const QAction* checked = _sourceActionGroup->checkedAction();
        // While a host source is set the label belongs to setHostSource(), so the menu's text must
        // not replace it.
        if (checked && _hostSource.isEmpty())
            _ui->label_stats_source->setText(sourceLabelText(checked->text()));
        UEventsManager::post(new CameraEvent(CameraEvent::kCmdChangeParam,
                                             float(_preferencesDialog->getGeneralImageRate()),
                                             _preferencesDialog->getGeneralAutoRestart()));
    }
    if (flags & PreferencesDialog::kPanelGeneral) {
        // The levels are set before setType() opens the new log, so the first lines written there
        // already obey them.
        ULogger::level_ = _preferencesDialog->getGeneralLoggerLevel();
        ULogger::eventLevel_ = _preferencesDialog->getGeneralLoggerEventLevel();
        const QString logFile = getWorkingDirectory() + QStringLiteral("/LogZelmar.txt");
        // The log lives in the working directory, which the core creates only
        // when it starts: made here so that the first lines are not lost.
        if (_preferencesDialog->getGeneralLoggerType() == 2)
            QDir().mkpath(getWorkingDirectory());
        // encodeName() gives the path in the file system's own encoding, which keeps a working
        // directory with accented letters usable through a std::string.
        ULogger::setType(_preferencesDialog->getGeneralLoggerType(), QFile::encodeName(logFile).toStdString(), true);
        ULogger::printTime_ = _preferencesDialog->getGeneralLoggerPrintTime();
        setupMainLayout(_preferencesDialog->isVerticalLayoutUsed());
        _store->setDatabasePath(QDir(getWorkingDirectory()).filePath(QStringLiteral("LTM.db")));
        // Megabytes are decimal here. The cast comes before the multiplication so that it runs in
        // 64 bits: 3000 MB is 3000000000 bytes, more than a 32-bit int can hold.
        _store->setImageCacheBytes(qint64(_preferencesDialog->getImageCacheMegabytes()) * 1000000);
        applyTheme(_preferencesDialog->getTheme());
        mirrorPreferences();
    }
}

// Sends changed parameters to the core. Outside kIdle any non-empty map is posted, without the
// working directory; in kIdle a map is posted when it has as many entries as the full set. The
// lines after that block run for an empty map too, so the widgets, the store and the thresholds
// are refreshed in each case.
void MainWindow::applyPrefSettings(const ParametersMap& parameters)
{
    UDEBUG("%s", "");
    if (!parameters.empty()) {
        if (_state != kIdle) {
            // The key is erased from a copy, as the caller's map is const. erase() returns the
            // number of entries removed, so the message appears just when the working directory
            // was among the changes.
            ParametersMap withheld = parameters;
            if (withheld.erase(Parameters::kZelmarWorkingDirectory()) > 0) {
                const QString text =
                    _state == kMonitoring
                        ? tr("The remote working directory can't be changed while the interface is in monitoring "
                             "mode.")
                        : tr("The working directory can't be changed while the detector is running. This will be "
                             "applied when the detector will stop.");
                // The message box is modal: the event below is posted after the user has closed
                // it.
                QMessageBox::information(this, tr("Working memory changed"), text);
            }
            UEventsManager::post(new ParamEvent(coreParameters(withheld)));
        } else if (parameters.size() == _preferencesDialog->getAllParameters().size()) {
            // The test compares sizes, not keys. A partial map in kIdle is therefore not posted,
            // while applyAllPrefSettings() passes the complete set and gets through.
            UEventsManager::post(new ParamEvent(coreParameters(parameters)));
        }
    }
    _ui->doubleSpinBox_stats_timeLimit->setValue(_preferencesDialog->getTimeLimit());
    // Set here as well as in the general branch, because the working directory can also change as
    // a parameter.
    _store->setDatabasePath(QDir(getWorkingDirectory()).filePath(QStringLiteral("LTM.db")));
    Q_EMIT loopClosureThrChanged(float(_preferencesDialog->getLoopThr()));
    Q_EMIT retrievalThrChanged(float(_preferencesDialog->getRetrievalThr()));
}

void MainWindow::applyAllPrefSettings()
{
    UDEBUG("%s", "");
    // Fills an empty statistics panel with the default entries, underscores shown as spaces. Once
    // there is any StatItem the step is skipped, so applying the preferences again does not reset
    // values already received.
    if (_ui->statsToolBox->findChildren<StatItem*>().isEmpty()) {
        for (const auto& [key, value] : Statistics::defaultData())
            _ui->statsToolBox->updateStat(QString::fromStdString(key).replace(QLatin1Char('_'), QLatin1Char(' ')), 0,
                                          value);
    }
    // The explicit PANEL_FLAGS selects the overload for panels; the next call, given a map,
    // selects the one for parameters.
    applyPrefSettings(PreferencesDialog::PANEL_FLAGS(PreferencesDialog::kPanelAll));
    applyPrefSettings(_preferencesDialog->getAllParameters());
}

// Passes the spin box's value on as a signal. applyPrefSettings() works the other way, writing the
// preference into the same box.
void MainWindow::changeImgRateSetting()
{
    Q_EMIT imgRateChanged(_ui->doubleSpinBox_stats_imgRate->value());
}

void MainWindow::changeTimeLimitSetting()
{
    Q_EMIT timeLimitChanged(_ui->doubleSpinBox_stats_timeLimit->value());
}

} // namespace zelmar
