/*
 * Turns the argument list into HostOptions, or into a message and an exit code when the program
 * should stop. The general options are declared here, while the ROS and dataset modules add theirs
 * to the same parser and read them back at the end. Checks run from syntax, through help and
 * version, to values and combinations, and the first failure ends the parsing. Nothing is printed
 * and no setting is written: the caller shows the message, and HostSession applies the result.
 */
#include "HostOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <zelmar/core/ParameterCodec.h>

#include "DatasetOptions.h"

namespace zelmar::host {

// On failure options may be only partly filled and should not be used. On success exitCode is not
// written.
bool parseHostOptions(const QStringList& arguments, HostOptions& options, QString& message, int& exitCode)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("zelmar", "Runs, controls and monitors the Zelmar loop closure detector."));
    const QCommandLineOption help(QStringList{"h", "help"}, QCoreApplication::translate("zelmar", "Shows this help."));
    const QCommandLineOption version(QStringList{"v", "version"},
                                     QCoreApplication::translate("zelmar", "Shows the version."));
    const QCommandLineOption monitor(
        "monitor", QCoreApplication::translate("zelmar", "Only displays what a core publishes (monitoring mode)."));
    const QCommandLineOption ini("ini", QCoreApplication::translate("zelmar", "Uses FILE as the settings file."),
                                 "FILE");
    const QCommandLineOption workingDir(
        "working-dir", QCoreApplication::translate("zelmar", "Uses DIR as the working directory."), "DIR");
    const QCommandLineOption images(
        "images", QCoreApplication::translate("zelmar", "Selects the images of DIR as the source."), "DIR");
    const QCommandLineOption start("start", QCoreApplication::translate("zelmar", "Starts the detection at once."));
    const QCommandLineOption exitAtEnd(
        "exit-at-end", QCoreApplication::translate("zelmar", "Quits when the source has no more images."));
    const QCommandLineOption demo(
        "demo", QCoreApplication::translate("zelmar", "Runs the detector on the demonstration sequence (generated "
                                                      "in the working directory when absent) and prints a summary."));
    const QCommandLineOption captures(
        "captures", QCoreApplication::translate("zelmar", "Without a display, also saves a capture of the window for "
                                                          "every image (in the working directory)."));
    const QCommandLineOption demoReal(
        "demo-real", QCoreApplication::translate("zelmar", "Runs the detector on a route through real photographs "
                                                           "(generated in the working directory when absent) and "
                                                           "prints a summary."));
    const QCommandLineOption param(
        "param",
        QCoreApplication::translate("zelmar", "Sets the detector parameter KEY to VALUE in the settings file before "
                                              "the run, as --param Zelmar/LoopThr=0.15 (numbers with a decimal "
                                              "point, whatever the language); may be repeated."),
        "KEY=VALUE");
    parser.addOptions(
        {help, version, monitor, ini, workingDir, images, start, exitAtEnd, demo, demoReal, captures, param});
    // Added before parsing, since a name the parser does not know makes parse() fail, and so that
    // the help text lists these options too.
    addRosHostOptions(parser);
    addDatasetOptions(parser);

    // parse() only reports its result, whereas process() would print and exit by itself. Help and
    // version are therefore handled by hand below.
    if (!parser.parse(arguments)) {
        message = parser.errorText() + "\n\n" + parser.helpText();
        exitCode = 1;
        return false;
    }
    // Comes after the syntax check but before the others: --help with a stray argument still shows
    // the help with code 0, while --help with an unknown option is an error.
    if (parser.isSet(help)) {
        message = parser.helpText();
        exitCode = 0;
        return false;
    }
    if (parser.isSet(version)) {
        message = QCoreApplication::applicationName() + " " + QCoreApplication::applicationVersion();
        exitCode = 0;
        return false;
    }
    if (!parser.positionalArguments().isEmpty()) {
        message = QCoreApplication::translate("zelmar", "Unexpected argument: %1\n\n%2")
                      .arg(parser.positionalArguments().first(), parser.helpText());
        exitCode = 1;
        return false;
    }

    // A name of bytes the file-name encoding cannot decode has lost them on
    // the way in: it would name another file.
    for (const QCommandLineOption* option : {&ini, &workingDir, &images}) {
        if (parser.isSet(*option) && parser.value(*option).contains(QChar::ReplacementCharacter)) {
            message = QCoreApplication::translate("zelmar", "The name given to --%1 is not valid in this system's "
                                                            "file-name encoding: rename the file or folder.")
                          .arg(option->names().constFirst());
            exitCode = 1;
            return false;
        }
    }

    // For a repeated key the last value wins: --param Zelmar/LoopThr=0.15 followed by --param
    // Zelmar/LoopThr=0.2 keeps 0.2.
    options.parameters.clear();
    for (const QString& assignment : parser.values(param)) {
        std::string key, value, error;
        // Decoding runs only if the split succeeded, and whichever step fails supplies the error.
        // Passing value as the output too replaces the typed text with the codec's own form, which
        // is what gets stored.
        if (!ParameterCodec::splitAssignment(assignment.toStdString(), key, value, &error) ||
            !ParameterCodec::decode(key, value, &value, &error)) {
            message = QCoreApplication::translate("zelmar", "--param: %1.").arg(QString::fromStdString(error));
            exitCode = 1;
            return false;
        }
        // HostSession::prepare picks its working directory before it writes these parameters to
        // the file, so a value given here would make the file disagree with the directory the
        // session uses.
        if (key == Parameters::kZelmarWorkingDirectory()) {
            message = QCoreApplication::translate("zelmar", "--param: the working directory is chosen with "
                                                            "--working-dir.");
            exitCode = 1;
            return false;
        }
        options.parameters[key] = value;
    }

    options.monitor = parser.isSet(monitor);
    options.start = parser.isSet(start);
    options.exitAtEnd = parser.isSet(exitAtEnd);
    options.captures = parser.isSet(captures);
    options.demoReal = parser.isSet(demoReal);
    // --demo-real implies --demo, so code that only tests demo covers both.
    options.demo = parser.isSet(demo) || options.demoReal;
    // Paths become absolute here, against the current directory, and an empty string means the
    // option was not given. For the settings file, that leaves the choice to HostSession::prepare.
    options.iniFile = parser.isSet(ini) ? QFileInfo(parser.value(ini)).absoluteFilePath() : QString();
    options.workingDirectory = parser.isSet(workingDir) ? QDir(parser.value(workingDir)).absolutePath() : QString();
    options.imagesDirectory = parser.isSet(images) ? QDir(parser.value(images)).absolutePath() : QString();

    // Monitoring runs no detector of its own, so options that start one or choose its images
    // contradict it. The dataset options are not read yet at this point; readDatasetOptions makes
    // the same test for them.
    if (options.monitor && (options.start || options.demo || !options.imagesDirectory.isEmpty())) {
        message = QCoreApplication::translate("zelmar", "--monitor cannot be combined with --start, --images or --demo.");
        exitCode = 1;
        return false;
    }
    if (options.demo && !options.imagesDirectory.isEmpty()) {
        message = QCoreApplication::translate("zelmar", "--demo chooses its own images: drop --images.");
        exitCode = 1;
        return false;
    }
    // Only the images directory has to exist already; prepare() creates the settings file's folder
    // if needed.
    if (!options.imagesDirectory.isEmpty() && !QFileInfo(options.imagesDirectory).isDir()) {
        message = QCoreApplication::translate("zelmar", "The images directory \"%1\" does not exist.")
                      .arg(options.imagesDirectory);
        exitCode = 1;
        return false;
    }
    // These two readers return only a message, so the exit code is set here.
    if (!readRosHostOptions(parser, options, message)) {
        exitCode = 1;
        return false;
    }
    // Has to stay after the assignments above: it counts imagesDirectory among the sources and
    // tests demo and monitor, so an earlier call would let --images together with --video through.
    if (!readDatasetOptions(parser, options, message)) {
        exitCode = 1;
        return false;
    }
    return true;
}

} // namespace zelmar::host
