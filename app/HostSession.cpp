#include "HostSession.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include "SettingsFileCheck.h"

#include <korvo/UEvent.h>
#include <korvo/UEventsManager.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/PhotoRoute.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/core/Zelmar.h>

#include "DatasetOptions.h"

namespace zelmar::host {

namespace {

// Demo images are produced faster than one a second but no faster than the
// core digests them, so that none is dropped.
constexpr double kDemoImageRate = 10.0;
// The theme of the interface, as the preferences dialog stores it.
const QString kThemeKey = QStringLiteral("Gui/General/theme");
// A minute at the demo's rate: one tour of the photographs, then revisits.
constexpr int kRealDemoImages = 600;
// The run is over once the core has been quiet for this long.
constexpr qint64 kQuietMs = 600;
// While images have no record yet, the core may still be working on the
// last one (or it dropped some from its bounded queue): wait longer.
constexpr qint64 kUnrecordedQuietMs = 5000;
constexpr qint64 kGiveUpMs = 60000;

QString savedWorkingDirectory(const QString& iniFile)
{
    QSettings settings(iniFile, QSettings::IniFormat);
    settings.beginGroup("Core");
    return settings.value("Zelmar/WorkingDirectory").toString();
}

// The synthetic sequence, or the route through the photographs of the
// wallpaper packages.
bool writeDemoImages(bool realPhotographs, const std::string& directory, std::string& reason)
{
    if (!realPhotographs)
        return DemoSequence().write(directory, reason);
    reason = PhotoRoute::missingPhotosMessage();
    if (!reason.empty())
        return false;
    PhotoRoute::Options options;
    options.images = kRealDemoImages;
    return PhotoRoute(PhotoRoute::installedPhotos(), options).write(directory, reason);
}

// A second run on a memory another process holds would save nothing (or, for
// the demo, remove the other's memory): refused before anything starts.
bool memoryInUse(const QString& workingDirectory, QString& error)
{
    std::string reason;
    if (!Zelmar::memoryInUse(QFile::encodeName(workingDirectory).toStdString(), reason))
        return false;
    error = QString::fromStdString(reason);
    return true;
}

} // namespace

QString HostSession::demoDirectory(const QString& workingDirectory)
{
    return QDir(workingDirectory).filePath("Demo");
}

bool HostSession::usableSettingsFile(const QString& iniFile, QString& error)
{
    const QString problem = settingsFileProblem(iniFile);
    _badSettingsFile = !problem.isEmpty();
    if (_badSettingsFile)
        error = QCoreApplication::translate("zelmar::host", "the settings file \"%1\" is left as it is: %2")
                    .arg(iniFile, problem);
    return !_badSettingsFile;
}

bool HostSession::prepareFromDefaults(QString& error)
{
    // The user's file stays untouched: this run keeps its settings apart.
    _scratch = std::make_unique<QTemporaryDir>();
    if (!_scratch->isValid()) {
        error = QCoreApplication::translate("zelmar::host", "cannot create a folder for the default settings: %1")
                    .arg(_scratch->errorString());
        return false;
    }
    _options.iniFile = _scratch->filePath("zelmar.ini");
    return prepare(error);
}

bool HostSession::prepare(QString& error)
{
    if (!_options.iniFile.isEmpty())
        qputenv("ZELMAR_INI", QFile::encodeName(_options.iniFile));
    QString iniFile = QFile::decodeName(Zelmar::getIniFilePath().c_str());
    if (!usableSettingsFile(iniFile, error))
        return false;

    _workingDirectory = _options.workingDirectory;
    if (_workingDirectory.isEmpty())
        _workingDirectory = savedWorkingDirectory(iniFile);
    if (_workingDirectory.isEmpty())
        _workingDirectory = QString::fromStdString(Parameters::getDefaultWorkingDirectory());

    QString imagesDirectory = _options.imagesDirectory;
    if (_options.demo) {
        // The demo works in a folder of its own, from an empty memory, so that
        // it neither reads nor changes the user's memory and configuration.
        const QString demo = _options.demoReal ? QDir(_workingDirectory).filePath("DemoReal")
                                               : demoDirectory(_workingDirectory);
        const QString images = QDir(demo).filePath("images");
        _groundTruthPath = QDir(images).filePath(QString::fromStdString(DemoSequence::groundTruthFileName()));
        if (!QFileInfo::exists(_groundTruthPath)) {
            std::printf("Generating the demo sequence in %s...\n", qPrintable(images));
            std::fflush(stdout);
            std::string reason;
            if (!writeDemoImages(_options.demoReal, images.toStdString(), reason)) {
                error = QCoreApplication::translate("zelmar::host", "cannot write the demo sequence: %1")
                            .arg(QString::fromStdString(reason));
                return false;
            }
        }
        // Another demo running there keeps its memory: this one is not started.
        if (memoryInUse(demo, error))
            return false;
        // The log of a killed run goes too: it would be replayed into the new memory.
        const QString memory = QDir(demo).filePath("LTM.db");
        for (const QString& file : {memory, memory + "-wal", memory + "-shm"}) {
            if (QFileInfo::exists(file) && !QFile::remove(file)) {
                error = QCoreApplication::translate(
                            "zelmar::host", "cannot start the demo from an empty memory: \"%1\" cannot be removed")
                            .arg(file);
                return false;
            }
        }
        _workingDirectory = demo;
        imagesDirectory = images;
        if (_options.iniFile.isEmpty()) {
            _userIniFile = iniFile;
            iniFile = QDir(demo).filePath("zelmar-demo.ini");
            if (!usableSettingsFile(iniFile, error))
                return false;
            qputenv("ZELMAR_INI", QFile::encodeName(iniFile));
        }
    }

    if (!_options.demo && memoryInUse(_workingDirectory, error))
        return false;
    if (!QDir().mkpath(QFileInfo(iniFile).absolutePath())) {
        error = QCoreApplication::translate("zelmar::host", "cannot create the folder of the settings file \"%1\"")
                    .arg(iniFile);
        return false;
    }
    QSettings settings(iniFile, QSettings::IniFormat);
    if (!_userIniFile.isEmpty()) {
        // The demo's own file keeps the user's configuration out, not the
        // look the user chose.
        const QVariant theme = QSettings(_userIniFile, QSettings::IniFormat).value(kThemeKey);
        if (theme.isValid())
            settings.setValue(kThemeKey, theme);
        _demoThemeAtStart = settings.value(kThemeKey);
    }
    settings.beginGroup("Core");
    for (const auto& [key, value] : _options.parameters)
        settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
    if (!_options.workingDirectory.isEmpty() || _options.demo)
        settings.setValue("Zelmar/WorkingDirectory", _workingDirectory);
    settings.endGroup();
    if (!imagesDirectory.isEmpty()) {
        settings.beginGroup("Camera");
        settings.setValue("type", 1);
        settings.setValue("images/path", imagesDirectory);
        if (_options.demo) {
            settings.setValue("imgRate", kDemoImageRate);
            settings.setValue("autoRestart", false);
        }
        settings.endGroup();
    }
    writeSourceChoice(_options, settings);
    if (!_options.groundTruthFile.isEmpty())
        _groundTruthPath = _options.groundTruthFile;
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        error = QCoreApplication::translate("zelmar::host", "cannot write the settings file \"%1\"").arg(iniFile);
        return false;
    }
    return true;
}

void HostSession::keepInterfaceLook() const
{
    if (_userIniFile.isEmpty())
        return;
    const QVariant theme = QSettings(QFile::decodeName(Zelmar::getIniFilePath().c_str()), QSettings::IniFormat)
                               .value(kThemeKey);
    if (!theme.isValid() || theme == _demoThemeAtStart)
        return;
    QSettings user(_userIniFile, QSettings::IniFormat);
    user.setValue(kThemeKey, theme);
}

EndOfRunWatcher::EndOfRunWatcher(const Zelmar* core, bool enabled, QObject* parent)
    : QObject(parent), _core(core), _enabled(enabled), _timer(new QTimer(this))
{
    _clock.start();
    _timer->setInterval(100);
    connect(_timer, &QTimer::timeout, this, &EndOfRunWatcher::poll);
}

EndOfRunWatcher::~EndOfRunWatcher() { UEventsManager::removeHandler(this); }

void EndOfRunWatcher::handleEvent(UEvent* event)
{
    const std::string name = event->getClassName();
    if (name == "ZelmarEvent") {
        _lastRecordMs = _clock.elapsed();
        ++_records;
    } else if (name == "ImageEvent") {
        ++_images;
    }
    else if (_enabled && name == "CameraEvent" && event->getCode() == CameraEvent::kCodeNoMoreImages)
        QMetaObject::invokeMethod(this, &EndOfRunWatcher::startWaiting, Qt::QueuedConnection);
}

void EndOfRunWatcher::startWaiting()
{
    if (_timer->isActive())
        return;
    _waiting.start();
    _timer->start();
}

void EndOfRunWatcher::poll()
{
    const qint64 quietMs = _records >= _images ? kQuietMs : kUnrecordedQuietMs;
    const bool quiet = _core->imagesBuffered() == 0 && UEventsManager::pendingEvents() == 0
                       && _clock.elapsed() - _lastRecordMs > quietMs;
    if (quiet || _waiting.elapsed() > kGiveUpMs) {
        _timer->stop();
        Q_EMIT runFinished();
    }
}

} // namespace zelmar::host
