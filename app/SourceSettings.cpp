/*
 * Reads the settings file for a run and builds from it the camera, the core's parameters and the
 * logger. Each function opens the file itself and writes nothing back, so they share no state and
 * can be called in any order. A missing key falls back to a default given here or, for the core,
 * to the parameter's own default.
 */
#include "SourceSettings.h"

#include <QDir>
#include <QSettings>

#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>

namespace zelmar::host {

// The camera is returned without being initialised; the caller must call init(). Only an unknown
// type sets error, so a bad path or device is not reported here.
std::unique_ptr<Camera> makeCameraFromSettings(const QString& iniFile, float imageRate, QString& error)
{
    QSettings settings(iniFile, QSettings::IniFormat);
    settings.beginGroup("Camera");
    const bool autoRestart = settings.value("autoRestart", false).toBool();
    // Clamped before the cast: -1 would otherwise become a huge unsigned width.
    const auto width = static_cast<unsigned int>(std::max(0, settings.value("imgWidth", 0).toInt()));
    const auto height = static_cast<unsigned int>(std::max(0, settings.value("imgHeight", 0).toInt()));
    // A missing type, or one that is not a number, reads as 0 and selects the device.
    const int type = settings.value("type", 0).toInt();
    switch (type) {
    case 0:
        return std::make_unique<CameraVideo>(settings.value("usbDevice/id", 0).toInt(), imageRate, autoRestart, width,
                                             height);
    case 1:
        return std::make_unique<CameraImages>(
            (settings.value("images/path").toString() + QDir::separator()).toStdString(),
            settings.value("images/startPos", 1).toInt(), settings.value("images/refreshDir", false).toBool(),
            imageRate, autoRestart, width, height);
    case 2:
        return std::make_unique<CameraVideo>(settings.value("video/path").toString().toStdString(), imageRate,
                                             autoRestart, width, height);
    case 3:
        return std::make_unique<CameraDatabase>(settings.value("database/path").toString().toStdString(),
                                                settings.value("database/ignoreChildren", false).toBool(), imageRate,
                                                autoRestart, width, height);
    default:
        error = QString("the source type %1 of the settings file is not supported").arg(type);
        return nullptr;
    }
}

float settingsImageRate(const QString& iniFile)
{
    return QSettings(iniFile, QSettings::IniFormat).value("Camera/imgRate", 1.0).toFloat();
}

ParametersMap coreParametersFromSettings(const QString& iniFile)
{
    QSettings settings(iniFile, QSettings::IniFormat);
    settings.beginGroup("Core");
    // Starting from the defaults fixes the set of keys: a name in the file that the core does not
    // know is ignored.
    ParametersMap parameters = Parameters::getDefaultParameters();
    for (auto& [key, value] : parameters) {
        const QVariant v = settings.value(QString::fromStdString(key));
        // An unquoted text holding commas reads back as a list.
        const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString();
        // A missing key gives an empty text as well, so an empty value in the file keeps the
        // default and cannot clear a parameter.
        if (!text.isEmpty())
            value = text.toStdString();
    }
    return parameters;
}

// Both the logger and the session export take the path from here, so the exported log is the one
// that was written.
QString loggerFilePath(const QString& workingDirectory)
{
    return QDir(workingDirectory).filePath("LogZelmar.txt");
}

void applyLoggerSettings(const QString& iniFile, const QString& workingDirectory)
{
    QSettings settings(iniFile, QSettings::IniFormat);
    settings.beginGroup("Gui/General");
    ULogger::level_ = settings.value("loggerLevel", ULogger::kWarning).toInt();
    ULogger::eventLevel_ = settings.value("loggerEventLevel", ULogger::kError).toInt();
    ULogger::printTime_ = settings.value("loggerPrintTime", true).toBool();
    // The core makes the working directory later; the log goes there at once.
    QDir().mkpath(workingDirectory);
    // Comes after the levels and the directory are set, so the log starts with the chosen levels
    // and its folder exists.
    ULogger::setType(settings.value("loggerType", ULogger::kTypeFile).toInt(),
                     loggerFilePath(workingDirectory).toStdString(), true);
}

// The count is taken from what the camera has loaded, so call init() first.
int sourceImagesCount(const Camera& camera)
{
    if (const auto* images = dynamic_cast<const CameraImages*>(&camera))
        return static_cast<int>(images->imagesCount());
    if (const auto* database = dynamic_cast<const CameraDatabase*>(&camera))
        return static_cast<int>(database->imageIds().size());
    // Not 0, which loadGroundTruth would take as a real count and compare with the truth.
    return -1;
}

} // namespace zelmar::host
