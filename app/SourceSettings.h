#pragma once

#include <memory>

#include <QString>

#include <zelmar/core/Parameters.h>

namespace zelmar {
class Camera;
}

namespace zelmar::host {

// The camera the window would build from the "Camera" group of the settings
// file, with imageRate in place of the file's rate; null with a reason for
// an unknown source type.
std::unique_ptr<Camera> makeCameraFromSettings(const QString& iniFile, float imageRate, QString& error);
// The image rate of the settings file.
float settingsImageRate(const QString& iniFile);
// Every core parameter: the settings file's "Core" value, else the default.
ParametersMap coreParametersFromSettings(const QString& iniFile);
// The logger as the window sets it from the "Gui/General" settings: level,
// console or file (LogZelmar.txt of the working directory), time stamps.
void applyLoggerSettings(const QString& iniFile, const QString& workingDirectory);
// The file the logger writes in the working directory.
QString loggerFilePath(const QString& workingDirectory);
// Images of an initialised camera when the source knows it (a folder, a
// database); -1 otherwise.
int sourceImagesCount(const Camera& camera);

} // namespace zelmar::host
