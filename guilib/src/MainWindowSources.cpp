// Image sources, and starting and stopping detection.
#include "MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <korvo/UEventsManager.h>
#include <korvo/UFile.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>

#include "ui_mainWindow.h"

namespace zelmar {

namespace {

const char* const kAnalysisScripts[] = {"share/zelmar/showlogs.m", "share/zelmar/importfile.m",
                                        "share/zelmar/getPrecisionRecall.m"};

} // namespace

void MainWindow::updateSelectSourceMenu(int sourceType)
{
    switch (sourceType) {
    case 0:
        _ui->actionStream->setChecked(true);
        break;
    case 1:
        _ui->actionImages->setChecked(true);
        break;
    case 2:
        _ui->actionVideo->setChecked(true);
        break;
    default:
        _ui->actionDatabase->setChecked(true);
        break;
    }
}

void MainWindow::selectStream()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcUsbDevice);
}

void MainWindow::selectImages()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcImages);
}

void MainWindow::selectVideo()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcVideo);
}

void MainWindow::selectDatabase()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcDatabase);
}

void MainWindow::startDetection()
{
    UDEBUG("%s", "");
    Q_EMIT stateChanged(kStartingDetection);

    if (_camera) {
        QMessageBox::warning(this, tr("Zelmar"), tr("A camera is running, stop it first."));
        ULogger::write("%s", "_camera is not null... stop it first");
        Q_EMIT stateChanged(kIdle);
        return;
    }

    PreferencesDialog* prefs = _preferencesDialog;
    const float rate = float(prefs->getGeneralImageRate());
    const bool autoRestart = prefs->getGeneralAutoRestart();
    const auto width = static_cast<unsigned int>(std::max(0, prefs->getSourceWidth()));
    const auto height = static_cast<unsigned int>(std::max(0, prefs->getSourceHeight()));
    switch (prefs->getSourceType()) {
    case 0:
        _camera = std::make_unique<CameraVideo>(prefs->getSourceUsbDeviceId(), rate, autoRestart, width, height);
        break;
    case 1:
        _camera = std::make_unique<CameraImages>(
            QFile::encodeName(prefs->getSourceImagesPath() + QDir::separator()).toStdString(),
            prefs->getSourceImagesStartPos(), prefs->getSourceImagesRefreshDir(), rate, autoRestart, width, height);
        break;
    case 2:
        _camera = std::make_unique<CameraVideo>(QFile::encodeName(prefs->getSourceVideoPath()).toStdString(), rate, autoRestart,
                                                width, height);
        break;
    case 3:
        _camera = std::make_unique<CameraDatabase>(QFile::encodeName(prefs->getSourceDatabasePath()).toStdString(),
                                                   prefs->getSourceDatabaseIgnoreChildren(), rate, autoRestart, width,
                                                   height);
        break;
    default:
        QMessageBox::warning(this, tr("Zelmar"), tr("Source type is not supported..."));
        UWARN("%s", "iSource type not supported...");
        Q_EMIT stateChanged(kIdle);
        return;
    }

    _camera->setPostThreatement(new CamKeypointTreatment(prefs->getAllParameters()));

    if (!_camera->init()) {
        // The reason the camera logged tells the user what to change.
        QString text = tr("Camera initialization failed...");
        if (!_camera->initError().empty())
            text += QLatin1String("\n\n") + QString::fromLocal8Bit(_camera->initError().c_str());
        QMessageBox::warning(this, tr("Zelmar"), text);
        UWARN("%s", "init camera failed... ");
        Q_EMIT stateChanged(kIdle);
        _camera.reset();
        return;
    }

    UEventsManager::addHandler(_camera.get());
    applyAllPrefSettings();
    _camera->start();
    Q_EMIT stateChanged(kDetecting);
}

void MainWindow::stopDetection()
{
    stopDetection(true);
}

// The window being destroyed cannot take a refusal: it stops without asking.
void MainWindow::stopDetection(bool confirm)
{
    if (_state == kIdle)
        return;
    if (confirm && _state == kDetecting && _camera && !_camera->isPaused()) {
        const QMessageBox::StandardButton button =
            QMessageBox::question(this, tr("Stopping process..."), tr("Are you sure you want to stop the process?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (button != QMessageBox::Yes)
            return;
    }

    UDEBUG("%s", "");
    if (_camera) {
        UEventsManager::removeHandler(_camera.get());
        _camera.reset();
        Q_EMIT stateChanged(kIdle);
    }
    copyAnalysisScripts();
}

void MainWindow::copyAnalysisScripts()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString workingDirectory = getWorkingDirectory();
    for (const char* script : kAnalysisScripts) {
        const QString relative = QString::fromLatin1(script);
        const QString target =
            workingDirectory + QLatin1Char('/') + QString::fromStdString(UFile::getName(relative.toStdString()));
        if (QFile::exists(target))
            continue;
        QString source = appDir + QStringLiteral("/../") + relative;
#ifdef ZELMAR_SOURCE_SHARE_DIR
        // An uninstalled build finds the scripts in its source tree.
        if (!QFile::exists(source))
            source = QStringLiteral(ZELMAR_SOURCE_SHARE_DIR "/") + QFileInfo(relative).fileName();
#endif
        if (!QFile::exists(source)) {
            UWARN("Analysis script \"%s\" not found", source.toLocal8Bit().constData());
            continue;
        }
        QFile::copy(source, target);
    }
}

} // namespace zelmar
