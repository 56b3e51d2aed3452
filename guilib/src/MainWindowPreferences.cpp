// Applying the preferences to the logger, the layout, the camera and the core.
#include "MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QFile>
#include <QMessageBox>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Events.h>

#include "StatsToolBox.h"
#include "ui_mainWindow.h"

namespace zelmar {

QString sourceLabelText(const QString& actionText)
{
    QString text = actionText;
    // The mnemonic marker is not part of the name.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text.remove(QLatin1Char('.'));
}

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

void MainWindow::mirrorPreferences()
{
    _sharedBeepOnPause = _preferencesDialog->beepOnPause();
    _sharedLoggerPauseLevel = _preferencesDialog->getGeneralLoggerPauseLevel();
}

void MainWindow::applyPrefSettings(PreferencesDialog::PANEL_FLAGS flags)
{
    UDEBUG("%s", "");
    if (flags & PreferencesDialog::kPanelSource) {
        _ui->doubleSpinBox_stats_imgRate->setValue(_preferencesDialog->getGeneralImageRate());
        updateSelectSourceMenu(_preferencesDialog->getSourceType());
        const QAction* checked = _sourceActionGroup->checkedAction();
        if (checked && _hostSource.isEmpty())
            _ui->label_stats_source->setText(sourceLabelText(checked->text()));
        UEventsManager::post(new CameraEvent(CameraEvent::kCmdChangeParam,
                                             float(_preferencesDialog->getGeneralImageRate()),
                                             _preferencesDialog->getGeneralAutoRestart()));
    }
    if (flags & PreferencesDialog::kPanelGeneral) {
        ULogger::level_ = _preferencesDialog->getGeneralLoggerLevel();
        ULogger::eventLevel_ = _preferencesDialog->getGeneralLoggerEventLevel();
        const QString logFile = getWorkingDirectory() + QStringLiteral("/LogZelmar.txt");
        // The log lives in the working directory, which the core creates only
        // when it starts: made here so that the first lines are not lost.
        if (_preferencesDialog->getGeneralLoggerType() == 2)
            QDir().mkpath(getWorkingDirectory());
        ULogger::setType(_preferencesDialog->getGeneralLoggerType(), QFile::encodeName(logFile).toStdString(), true);
        ULogger::printTime_ = _preferencesDialog->getGeneralLoggerPrintTime();
        setupMainLayout(_preferencesDialog->isVerticalLayoutUsed());
        mirrorPreferences();
    }
}

void MainWindow::applyPrefSettings(const ParametersMap& parameters)
{
    UDEBUG("%s", "");
    if (!parameters.empty()) {
        if (_state != kIdle) {
            ParametersMap withheld = parameters;
            if (withheld.erase(Parameters::kZelmarWorkingDirectory()) > 0) {
                const QString text =
                    _state == kMonitoring
                        ? tr("The remote working directory can't be changed while the interface is in monitoring "
                             "mode.")
                        : tr("The working directory can't be changed while the detector is running. This will be "
                             "applied when the detector will stop.");
                QMessageBox::information(this, tr("Working memory changed"), text);
            }
            UEventsManager::post(new ParamEvent(coreParameters(withheld)));
        } else if (parameters.size() == _preferencesDialog->getAllParameters().size()) {
            UEventsManager::post(new ParamEvent(coreParameters(parameters)));
        }
    }
    _ui->doubleSpinBox_stats_timeLimit->setValue(_preferencesDialog->getTimeLimit());
    Q_EMIT loopClosureThrChanged(float(_preferencesDialog->getLoopThr()));
    Q_EMIT retrievalThrChanged(float(_preferencesDialog->getRetrievalThr()));
}

void MainWindow::applyAllPrefSettings()
{
    UDEBUG("%s", "");
    if (_ui->statsToolBox->findChildren<StatItem*>().isEmpty()) {
        for (const auto& [key, value] : Statistics::defaultData())
            _ui->statsToolBox->updateStat(QString::fromStdString(key).replace(QLatin1Char('_'), QLatin1Char(' ')), 0,
                                          value);
    }
    applyPrefSettings(PreferencesDialog::PANEL_FLAGS(PreferencesDialog::kPanelAll));
    applyPrefSettings(_preferencesDialog->getAllParameters());
}

void MainWindow::changeImgRateSetting()
{
    Q_EMIT imgRateChanged(_ui->doubleSpinBox_stats_imgRate->value());
}

void MainWindow::changeTimeLimitSetting()
{
    Q_EMIT timeLimitChanged(_ui->doubleSpinBox_stats_timeLimit->value());
}

} // namespace zelmar
