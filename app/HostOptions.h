#pragma once

#include <QString>
#include <QStringList>

#include <zelmar/core/Parameters.h>

#include "RosHost.h"

namespace zelmar::host {

// What the command line of the host program asks for.
struct HostOptions {
    bool monitor = false;
    bool start = false;
    bool exitAtEnd = false;
    bool demo = false;
    bool captures = false;
    // The demo over real photographs (demo is then set too).
    bool demoReal = false;
    QString iniFile;
    QString workingDirectory;
    QString imagesDirectory;
    RosHostOptions ros;
    // Dataset runs (DatasetOptions.h).
    QString videoFile;
    QString databaseFile;
    int usbDevice = -1;
    QString groundTruthFile;
    bool noGui = false;
    QString exportDirectory;
    // Detector parameters of --param KEY=VALUE, checked by the codec, in its
    // texts; written into the settings file's "Core" group for the run.
    ParametersMap parameters;
};

// Parses the arguments (program name first). Returns false with a message
// when the program should stop at once: with exitCode 0 for --help and
// --version, 1 for a bad command line.
bool parseHostOptions(const QStringList& arguments, HostOptions& options, QString& message, int& exitCode);

} // namespace zelmar::host
