#pragma once

#include <QString>

class QCommandLineParser;
class QSettings;

namespace zelmar::host {

struct HostOptions;

// The command line of dataset runs: the source (--video, --database, --usb
// beside --images), --ground-truth, --no-gui and --export.
void addDatasetOptions(QCommandLineParser& parser);
// Reads them into options; false with a message for a bad combination or a
// missing file.
bool readDatasetOptions(const QCommandLineParser& parser, HostOptions& options, QString& message);
// Writes the source chosen on the command line into the "Camera" group of
// the settings file; nothing when none was chosen.
void writeSourceChoice(const HostOptions& options, QSettings& settings);

} // namespace zelmar::host
