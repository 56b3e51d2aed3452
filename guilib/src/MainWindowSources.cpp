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

#include "InstalledData.h"
#include "ui_mainWindow.h"

namespace zelmar {

namespace {

// Each name is looked up under "zelmar/" in the installed data by copyAnalysisScripts() and keeps
// the same name in the working directory.
const char* const kAnalysisScripts[] = {"showlogs.m", "importfile.m", "getPrecisionRecall.m"};

} // namespace

void MainWindow::updateSelectSourceMenu(int sourceType)
{
    // Type 3 and every number not listed fall to the database entry. setChecked() emits toggled()
    // but not triggered(), so marking an entry here does not act like the user choosing it.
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
    case 4:
        _ui->actionRosBag->setChecked(true);
        break;
    default:
        _ui->actionDatabase->setChecked(true);
        break;
    }
}

void MainWindow::selectStream()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcUsbDevice);
    // A cancelled choice leaves the source as it was.
    updateSelectSourceMenu(_preferencesDialog->getSourceType());
}

void MainWindow::selectImages()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcImages);
    // A cancelled choice leaves the source as it was.
    updateSelectSourceMenu(_preferencesDialog->getSourceType());
}

void MainWindow::selectVideo()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcVideo);
    // A cancelled choice leaves the source as it was.
    updateSelectSourceMenu(_preferencesDialog->getSourceType());
}

void MainWindow::selectDatabase()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcDatabase);
    // A cancelled choice leaves the source as it was.
    updateSelectSourceMenu(_preferencesDialog->getSourceType());
}

void MainWindow::selectRosBag()
{
    _preferencesDialog->selectSource(PreferencesDialog::kSrcRosBag);
    // A cancelled choice leaves the source as it was.
    updateSelectSourceMenu(_preferencesDialog->getSourceType());
}

void MainWindow::setBagCameraFactory(BagCameraFactory factory)
{
    // The factory is moved in before it is tested. An empty one withdraws the bag source from both
    // the preferences and the menu, and createCamera() then returns null for type 4.
    _bagCameraFactory = std::move(factory);
    const bool available = bool(_bagCameraFactory);
    _preferencesDialog->setBagSourceAvailable(available);
    _ui->actionRosBag->setVisible(available);
}

// The camera of the source the preferences hold; none for an unknown type.
std::unique_ptr<Camera> MainWindow::createCamera() const
{
    PreferencesDialog* prefs = _preferencesDialog;
    const float rate = float(prefs->getGeneralImageRate());
    const bool autoRestart = prefs->getGeneralAutoRestart();
    // Negative sizes are raised to 0 before the cast; otherwise -1 would turn into 4294967295 as
    // an unsigned width.
    const auto width = static_cast<unsigned int>(std::max(0, prefs->getSourceWidth()));
    const auto height = static_cast<unsigned int>(std::max(0, prefs->getSourceHeight()));
    switch (prefs->getSourceType()) {
    case 0:
        return std::make_unique<CameraVideo>(prefs->getSourceUsbDeviceId(), rate, autoRestart, width, height);
    case 1:
        // The path is passed with a trailing separator, and encodeName() converts it to the
        // encoding the platform uses for file names.
        return std::make_unique<CameraImages>(
            QFile::encodeName(prefs->getSourceImagesPath() + QDir::separator()).toStdString(),
            prefs->getSourceImagesStartPos(), prefs->getSourceImagesRefreshDir(), rate, autoRestart, width, height);
    case 2:
        return std::make_unique<CameraVideo>(QFile::encodeName(prefs->getSourceVideoPath()).toStdString(), rate, autoRestart,
                                                width, height);
    case 3:
        return std::make_unique<CameraDatabase>(QFile::encodeName(prefs->getSourceDatabasePath()).toStdString(),
                                                   prefs->getSourceDatabaseIgnoreChildren(), rate, autoRestart, width,
                                                   height);
    case 4:
        // A bag stored by a host with ROS, read by one without: not supported here.
        if (!_bagCameraFactory)
            return nullptr;
        return _bagCameraFactory(BagSource{QFile::encodeName(prefs->getSourceBagPath()).toStdString(),
                                           prefs->getSourceBagTopic().toStdString(), rate, autoRestart, width, height});
    default:
        return nullptr;
    }
}

void MainWindow::startDetection()
{
    UDEBUG("%s", "");
    if (_camera) {
        // The running camera keeps running: the window stays in its state so
        // that Stop still reaches it.
        QMessageBox::warning(this, tr("Zelmar"), tr("A camera is running, stop it first."));
        ULogger::write("%s", "_camera is not null... stop it first");
        return;
    }
    // Announced before the camera is created: the session connects to this state to empty its
    // table, so rows of the previous run are gone before new ones arrive. Each failure below must
    // emit kIdle to leave this state again.
    Q_EMIT stateChanged(kStartingDetection);

    _camera = createCamera();
    if (!_camera) {
        QMessageBox::warning(this, tr("Zelmar"), tr("Source type is not supported..."));
        UWARN("%s", "iSource type not supported...");
        Q_EMIT stateChanged(kIdle);
        return;
    }

    PreferencesDialog* prefs = _preferencesDialog;
    // The treatment is attached before init() and start(), so it is in place before the camera is
    // started. It is built from the parameters as they stand now.
    _camera->setPostThreatement(new CamKeypointTreatment(prefs->getAllParameters()));

    // A failed camera is released here, which leaves _camera null so that the next start is not
    // refused as already running.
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

    // Registered only once init() has succeeded, so the failure paths above have no handler to
    // remove. stopDetection() undoes it.
    UEventsManager::addHandler(_camera.get());
    applyAllPrefSettings();
    // The total stays 0 for sources that are neither images nor a database. The start position
    // counts from 1: 100 images started at 11 leave 100 - 10 = 90, while a start of 0 or 1 leaves
    // all 100.
    _sourceImagesTotal = 0;
    if (const auto* images = dynamic_cast<const CameraImages*>(_camera.get()))
        _sourceImagesTotal = int(images->imagesCount()) - std::max(0, prefs->getSourceImagesStartPos() - 1);
    else if (const auto* database = dynamic_cast<const CameraDatabase*>(_camera.get()))
        _sourceImagesTotal = int(database->imageIds().size());
    // The tally and the summary are reset before start(), so that nothing of the new run is added
    // to the figures of the last one.
    _runTally = RunTally();
    _runCounted = true;
    _runSummary.clear();
    _runSummaryLabel->hide();
    rememberSource();
    _camera->start();
    Q_EMIT stateChanged(kDetecting);
    updateProgressStatus(0);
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
    // The question is asked only for a running camera that is not paused, and No is the default
    // button. Declining returns before anything has changed.
    if (confirm && _state == kDetecting && _camera && !_camera->isPaused()) {
        const QMessageBox::StandardButton button =
            QMessageBox::question(this, tr("Stopping process..."), tr("Are you sure you want to stop the process?"),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (button != QMessageBox::Yes)
            return;
    }

    UDEBUG("%s", "");
    if (_camera) {
        // The handler is removed before the camera is destroyed; in the other order the events
        // manager would be left with a dangling pointer.
        UEventsManager::removeHandler(_camera.get());
        _camera.reset();
        Q_EMIT stateChanged(kIdle);
    }
    // Reached whenever the state was not idle, even with no camera to release. The scripts go
    // where the run's working directory is.
    copyAnalysisScripts();
    finishRun();
}

void MainWindow::copyAnalysisScripts()
{
    const QString workingDirectory = getWorkingDirectory();
    for (const char* script : kAnalysisScripts) {
        const QString name = QString::fromLatin1(script);
        const QString target = workingDirectory + QLatin1Char('/') + name;
        // A script already present is left alone, so edits made to it in the working directory
        // survive. A missing source is logged and the loop goes on with the next script.
        if (QFile::exists(target))
            continue;
        const QString source = installedDataFile(QStringLiteral("zelmar/") + name);
        if (source.isEmpty()) {
            UWARN("Analysis script \"%s\" not found beside the program or the library", script);
            continue;
        }
        QFile::copy(source, target);
    }
}

} // namespace zelmar
