/*
 * Declares the command-line options of dataset runs, checks their values and carries the chosen
 * source into the settings. One parser is shared with parseHostOptions: the options are added
 * before it parses and read back after it has filled the images, demo and monitor fields, which
 * the combination checks here depend on. Reading stops at the first problem with a message, while
 * the caller sets the exit code. HostSession::prepare later writes the accepted source into the
 * settings file.
 */
#include "DatasetOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "HostOptions.h"

namespace zelmar::host {

namespace {

// The catalogue's context of the texts of this namespace, as lupdate names it.
QString tr(const char* text)
{
    return QCoreApplication::translate("zelmar::host", text);
}

// Source kinds as the "Camera/type" setting numbers them.
constexpr int kUsbSource = 0;
// The value 1, absent here, is the images directory, which HostSession::prepare writes itself.
constexpr int kVideoSource = 2;
constexpr int kDatabaseSource = 3;

// Leaves message untouched on success. The word in what is translated here, so callers pass the
// untranslated literal, marked with QT_TRANSLATE_NOOP for the catalogue to pick up.
bool requireFile(const QString& path, const char* what, QString& message)
{
    if (QFileInfo(path).isFile())
        return true;
    // Both texts go in through a single arg() call, so a path that itself contains "%1" is not
    // substituted a second time.
    message = tr("The %1 \"%2\" does not exist or is not a file.").arg(tr(what), path);
    return false;
}

} // namespace

void addDatasetOptions(QCommandLineParser& parser)
{
    parser.addOptions({
        {"video", tr("Selects the video FILE as the source."), "FILE"},
        {"database", tr("Selects the images of the memory database FILE as the source."), "FILE"},
        {"usb", tr("Selects the USB camera N as the source."), "N"},
        {"ground-truth",
         tr("Scores the run against FILE: GroundTruth.txt, a 0/1 matrix as text or CSV, or a binary PNG/BMP image "
            "(row i for image i, white or 1 for the same place)."),
         "FILE"},
        {"no-gui", tr("Runs the source and the detector without any window, as fast as the detector goes, with a "
                      "progress line, then prints the summary.")},
        {"export", tr("At the end of the run, writes the figures, the statistics, the settings, the log and the "
                      "summary into DIR."),
         "DIR"},
    });
}

bool readDatasetOptions(const QCommandLineParser& parser, HostOptions& options, QString& message)
{
    options.noGui = parser.isSet("no-gui");
    // An empty string stands for an option that was not given, and the later checks rely on that.
    // Relative paths are resolved now, against the current directory.
    const auto absolute = [&parser](const char* name) {
        return parser.isSet(name) ? QFileInfo(parser.value(name)).absoluteFilePath() : QString();
    };
    options.videoFile = absolute("video");
    options.databaseFile = absolute("database");
    options.groundTruthFile = absolute("ground-truth");
    options.exportDirectory = parser.isSet("export") ? QDir(parser.value("export")).absolutePath() : QString();
    // Device 0 is a valid camera, so -1 marks the absence of a choice and tests compare with >= 0.
    options.usbDevice = -1;
    if (parser.isSet("usb")) {
        bool ok = false;
        options.usbDevice = parser.value("usb").toInt(&ok);
        if (!ok || options.usbDevice < 0) {
            message = tr("--usb takes a device number (0, 1, ...), not \"%1\".").arg(parser.value("usb"));
            return false;
        }
    }

    // Each source adds 0 or 1: --video a.avi with --usb 0 gives 0 + 1 + 0 + 1 = 2 and is refused,
    // while --usb 0 alone gives 1.
    const int sources = int(!options.imagesDirectory.isEmpty()) + int(!options.videoFile.isEmpty())
                        + int(!options.databaseFile.isEmpty()) + int(options.usbDevice >= 0);
    if (sources > 1) {
        message = tr("Choose one source: --images, --video, --database or --usb.");
        return false;
    }
    if (options.demo && sources > 0) {
        message = tr("--demo chooses its own images: drop --images, --video, --database and --usb.");
        return false;
    }
    if (options.monitor && (sources > 0 || options.noGui || !options.exportDirectory.isEmpty())) {
        message = tr("--monitor cannot be combined with a source, --no-gui or --export.");
        return false;
    }
    if (!options.videoFile.isEmpty() &&
        !requireFile(options.videoFile, QT_TRANSLATE_NOOP("zelmar::host", "video"), message))
        return false;
    if (!options.databaseFile.isEmpty() &&
        !requireFile(options.databaseFile, QT_TRANSLATE_NOOP("zelmar::host", "database"), message))
        return false;
    if (!options.groundTruthFile.isEmpty() &&
        !requireFile(options.groundTruthFile, QT_TRANSLATE_NOOP("zelmar::host", "ground truth"), message))
        return false;
    // A directory that does not exist yet is accepted; only an existing path of another kind is
    // refused.
    if (!options.exportDirectory.isEmpty() && QFileInfo::exists(options.exportDirectory)
        && !QFileInfo(options.exportDirectory).isDir()) {
        message = tr("The export directory \"%1\" is a file.").arg(options.exportDirectory);
        return false;
    }
    return true;
}

// At most one branch can apply after readDatasetOptions has succeeded, so their order does not
// matter. With no source given, the type already in the group stays.
void writeSourceChoice(const HostOptions& options, QSettings& settings)
{
    settings.beginGroup("Camera");
    if (!options.videoFile.isEmpty()) {
        settings.setValue("type", kVideoSource);
        settings.setValue("video/path", options.videoFile);
    } else if (!options.databaseFile.isEmpty()) {
        settings.setValue("type", kDatabaseSource);
        settings.setValue("database/path", options.databaseFile);
    } else if (options.usbDevice >= 0) {
        settings.setValue("type", kUsbSource);
        settings.setValue("usbDevice/id", options.usbDevice);
    }
    settings.endGroup();
}

} // namespace zelmar::host
