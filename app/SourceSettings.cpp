/*
 * Builds the camera, the core parameters and the logger setup of a run from the settings file.
 * Each function that reads the file opens it by path for itself, so they share no state and can be
 * called in any order. Absent values fall back to defaults, and refused ones are logged and
 * replaced; only an unknown source type is an error for the caller. applyLoggerSettings() is the
 * exception in its effect, as it changes the logger of the whole process.
 */
#include "SourceSettings.h"

#include <QDir>
#include <QSettings>

#include <korvo/UConversion.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/ParameterCodec.h>

namespace zelmar::host {

// The camera is only constructed here; init() is left to the caller, so a missing file or device
// does not show up as a null result.
std::unique_ptr<Camera> makeCameraFromSettings(const QString& iniFile, float imageRate, QString& error)
{
    QSettings settings(iniFile, QSettings::IniFormat);
    settings.beginGroup("Camera");
    const bool autoRestart = settings.value("autoRestart", false).toBool();
    // Clamped before the cast, since a negative number would wrap: -5 would become 4294967291 as a
    // 32-bit unsigned width. It becomes 0 instead.
    const auto width = static_cast<unsigned int>(std::max(0, settings.value("imgWidth", 0).toInt()));
    const auto height = static_cast<unsigned int>(std::max(0, settings.value("imgHeight", 0).toInt()));
    // A file without this key gives 0, the USB device.
    const int type = settings.value("type", 0).toInt();
    switch (type) {
    case 0:
        return std::make_unique<CameraVideo>(settings.value("usbDevice/id", 0).toInt(), imageRate, autoRestart, width,
                                             height);
    case 1:
        // The separator marks the path as a folder: "/data/run" is passed as "/data/run/".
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
    double rate = 1.0;
    const QString text = QSettings(iniFile, QSettings::IniFormat).value("Camera/imgRate", "1").toString();
    // Zero is accepted; only unreadable text and negative numbers are refused.
    if (!uParseNumber(text.toStdString(), rate) || rate < 0.0) {
        UWARN("Invalid value \"%s\" of setting Camera/imgRate ignored: 1 image per second is used",
              text.toLocal8Bit().constData());
        // Needed because a refused number may already be in rate: "-2" parses, then fails the sign
        // test.
        rate = 1.0;
    }
    return static_cast<float>(rate);
}

ParametersMap coreParametersFromSettings(const QString& iniFile)
{
    QSettings settings(iniFile, QSettings::IniFormat);
    settings.beginGroup("Core");
    ParametersMap found;
    // Goes through the catalogue, not the file, so keys of the "Core" group that the catalogue
    // does not know are ignored.
    for (const ParameterInfo& info : ParameterCodec::catalogue()) {
        // For example, 1,2,3 without quotes comes back as three strings and is joined into "1,2,3"
        // again; toString() on such a list would give an empty text.
        const QVariant v = settings.value(QString::fromStdString(info.key));
        // An unquoted text holding commas reads back as a list.
        const QString text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(',') : v.toString();
        // An empty value counts as absent, so the default is used without a refusal.
        if (!text.isEmpty())
            found[info.key] = text.toStdString();
    }
    // As the window reads the file: a refused value is reported and the
    // default stands in.
    std::vector<std::string> refusals;
    ParametersMap parameters = ParameterCodec::withDefaults(found, refusals);
    for (const std::string& refusal : refusals)
        UWARN("%s (settings file \"%s\")", refusal.c_str(), iniFile.toLocal8Bit().constData());
    return parameters;
}

QString loggerFilePath(const QString& workingDirectory)
{
    return QDir(workingDirectory).filePath("LogZelmar.txt");
}

void applyLoggerSettings(const QString& iniFile, const QString& workingDirectory)
{
    // Without these keys, warnings and above go to the log file, errors and above are also posted
    // as events, and times are printed.
    QSettings settings(iniFile, QSettings::IniFormat);
    settings.beginGroup("Gui/General");
    ULogger::level_ = settings.value("loggerLevel", ULogger::kWarning).toInt();
    ULogger::eventLevel_ = settings.value("loggerEventLevel", ULogger::kError).toInt();
    ULogger::printTime_ = settings.value("loggerPrintTime", true).toBool();
    // The core makes the working directory later; the log goes there at once.
    QDir().mkpath(workingDirectory);
    ULogger::setType(settings.value("loggerType", ULogger::kTypeFile).toInt(),
                     loggerFilePath(workingDirectory).toStdString(), true);
}

// A count of 0 is a real answer, an empty folder or database, and differs from -1, so callers
// should test for >= 0.
int sourceImagesCount(const Camera& camera)
{
    if (const auto* images = dynamic_cast<const CameraImages*>(&camera))
        return static_cast<int>(images->imagesCount());
    if (const auto* database = dynamic_cast<const CameraDatabase*>(&camera))
        return static_cast<int>(database->imageIds().size());
    return -1;
}

} // namespace zelmar::host
