/*
 * Tests a host program from two sides. Option parsing, the settings file check, session
 * preparation, the progress line and the run summary are called inside the test process. Whole
 * runs start the built program through runHost, which gives it a home, settings and caches under a
 * temporary root and brings back its exit code and output. Fixtures must be in place under that
 * root before the start, and the run is then judged by its exit code, by what it printed and by
 * what it left on disk.
 */
#include <QtTest>

#include <sqlite3.h>

#include <opencv2/core.hpp>

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <QSettings>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QProcess>

#include <korvo/UEventsManager.h>
#include <zelmar/core/DatabaseSchema.h>
#include <zelmar/core/Events.h>

#include "HostOptions.h"
#include "HostSession.h"
#include "SettingsFileCheck.h"
#include "RunProgress.h"
#include "RunSummary.h"
#include "TestSupport.h"

using namespace zelmar;
using namespace zelmar::host;

namespace {

// A failed QVERIFY marks the running test as failed but returns from this helper alone; the
// calling test goes on without the text in place.
void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// The rejection statistic is added only when it is wanted, so records with and without it both
// reach the summary.
Statistics record(int id, int loopClosureId, bool rejected)
{
    Statistics s;
    s.setRefImageId(id);
    s.setLoopClosureId(loopClosureId);
    if (rejected)
        s.addStatistic(Statistics::kLoopRejectedHypothesis(), 1);
    return s;
}

// Settings that run two images in well under a second, yet slowly enough
// for the core to take each one.
const QString kBriskRate = "[Camera]\nimgRate=5\n";

// What a headless run of the program did.
struct HostRun {
    bool finished = false;
    // Stays -1 when the program did not end by itself, which no test here accepts as an outcome.
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program in an environment of its own under root ("$ROOT" in the
// arguments and in the settings text stands for it), and kills it when it
// has not ended within the time a hung run is given.
HostRun runHost(const QString& root, QStringList arguments, const QString& iniText = QString())
{
    // One minute is far beyond what a run of two images takes. Reaching it means that the program
    // waits on something, such as a dialog nobody answers.
    constexpr int kHungMs = 60000;
    const QString ini = root + "/zelmar.ini";
    // A null text writes no settings file at all, which is how a first start is tested. ZELMAR_INI
    // names the path all the same, so the program does not fall back on the settings of whoever
    // runs the tests.
    if (!iniText.isNull())
        writeText(ini, QString(iniText).replace("$ROOT", root));
    // The list was passed by value, so replacing in place leaves the caller's arguments alone.
    for (QString& argument : arguments)
        argument.replace("$ROOT", root);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The folders are made before the start because the variables set below point at them.
    for (const char* dir : {"home", "config", "data", "cache"})
        QDir().mkpath(root + "/" + dir);
    env.insert("HOME", root + "/home");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("XDG_CACHE_HOME", root + "/cache");
    env.insert("ZELMAR_INI", ini);
    env.insert("ZELMAR_WORKING_DIR", root + "/home/Zelmar");
    // Qt's offscreen platform lets the window modes run on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // OpenCV's still-camera backend, tried on every video source that does
    // not open, leaks inside its system library: the leak checker of the
    // sanitizer build would fail the run for it.
    env.insert("OPENCV_VIDEOIO_PRIORITY_GPHOTO2", "0");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(root);
    process.start(ZELMAR_EXECUTABLE, arguments);
    HostRun run;
    // A program that could not be started is not waited for, and counts as not finished, like one
    // that ran out of time.
    run.finished = process.waitForStarted() && process.waitForFinished(kHungMs);
    if (!run.finished) {
        process.kill();
        // After the kill the process is waited for again, so that it has ended and its output is
        // complete when it is read below.
        process.waitForFinished();
    }
    // A crash or a kill is turned into -1. The raw code means nothing in that case and might
    // otherwise be taken for the 1 that many tests expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Two small textured images "1.png" and "2.png" in dir: blocks of random
// grey, so that the detector finds keypoints in them.
void writeImages(const QString& dir)
{
    QDir().mkpath(dir);
    // The fixed seed makes the same two pictures on each run of the tests. One generator serves
    // both, so the second picture continues the sequence and differs from the first.
    QRandomGenerator random(7);
    for (int i = 1; i <= 2; ++i) {
        QImage image(160, 120, QImage::Format_RGB32);
        // Both sides are multiples of 4, so the blocks fill the picture exactly: the last block of
        // a row starts at x = 156 and ends at 159. That gives 40 by 30 blocks.
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                const int grey = random.bounded(256);
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        image.setPixel(x + dx, y + dy, qRgb(grey, grey, grey));
            }
        }
        QVERIFY(image.save(QDir(dir).filePath(QString("%1.png").arg(i))));
    }
}

// A file named after the kind of bad (or good) settings file it stands for;
// returns its path.
QString settingsFixture(const QString& dir, const QString& kind)
{
    // Works in two steps: the first chain chooses the bytes, the second decides what stands at the
    // path, be it a pipe, a folder, a link, a file or nothing. The path is returned in each case,
    // also when nothing was made there.
    const QString path = QDir(dir).filePath("settings.ini");
    const QString target = QDir(dir).filePath("target.ini");
    QByteArray bytes;
    if (kind == "plain text") {
        bytes = "Shopping list\nmilk\nbread and butter\n";
    } else if (kind == "random bytes") {
        // Seeded, so that the bytes are the same from run to run and the verdict on them cannot
        // change by chance.
        QRandomGenerator random(14);
        for (int i = 0; i < 512; ++i)
            bytes.append(char(random.bounded(256)));
    } else if (kind == "jpeg") {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
    } else if (kind == "cut mid-section") {
        // One complete entry comes first, and then a section header that is never closed, as when
        // a file was cut off while being written.
        bytes = "[Core]\nKp\\MinDist=3\n[Cam";
    } else if (kind == "byte-order mark alone") {
        bytes = "\xef\xbb\xbf";
    } else if (kind == "good" || kind == "link to a good file") {
        // Shared by the plain file and by the link, whose target receives these bytes below.
        bytes = "[Camera]\nimgRate=2\n";
    } else if (kind == "empty") {
        bytes = "";
    }
    if (kind == "pipe") {
        // Opening a pipe for reading blocks until somebody writes to it. A check that opens the
        // path before asking what it is would hang here.
        mkfifo(QFile::encodeName(path).constData(), 0600);
    } else if (kind == "folder") {
        QDir().mkpath(path);
    } else if (kind.startsWith("link")) {
        // For "link to nothing" the target is not written, which leaves a dangling link. The two
        // other kinds get a target that is either prose or valid settings.
        if (kind != "link to nothing")
            writeText(target, kind == "link to text" ? "just some words\non two lines\n" : QString(bytes));
        QFile::link(target, path);
    } else if (kind != "missing") {
        // "missing" falls through both chains, so the returned path names nothing.
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    return path;
}

// What a file (or the file behind a link) holds, to see it untouched.
QByteArray contentOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !QFileInfo(info.canonicalFilePath()).isFile())
        return QByteArray("<") + (info.isSymLink() ? "link " : "") + (info.exists() ? "special>" : "none>");
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return (info.isSymLink() ? "link:" : "file:") + file.readAll();
}

} // namespace

class TestHost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void optionsAreParsed()
    {
        QTemporaryDir dir;
        HostOptions o;
        QString message;
        int code = -1;
        // The first entry is the program's name, as in argv, and is not taken as an argument.
        QVERIFY(parseHostOptions({"zelmar", "--start", "--exit-at-end", "--images", dir.path(), "--ini", "a.ini",
                                  "--working-dir", "wd"},
                                 o, message, code));
        QVERIFY(o.start && o.exitAtEnd && !o.monitor && !o.demo && !o.captures);
        QCOMPARE(o.imagesDirectory, QDir(dir.path()).absolutePath());
        // Relative names come back absolute, resolved against the current folder, so they keep
        // their meaning if that folder changes later.
        QVERIFY(QFileInfo(o.iniFile).isAbsolute());
        QVERIFY(o.iniFile.endsWith("/a.ini"));
        QCOMPARE(o.workingDirectory, QDir("wd").absolutePath());
        // Parses into the same object again: the images folder of the first command line must not
        // count against --demo, which cannot be combined with --images.
        QVERIFY(parseHostOptions({"zelmar", "--demo", "--captures"}, o, message, code));
        QVERIFY(o.captures);
    }

    void datasetOptionsAreParsed()
    {
        QTemporaryDir dir;
        // Both files have to exist, since a missing one stops the parsing. Their content does not
        // matter at this stage: an "x" passes as a video.
        writeText(dir.filePath("v.avi"), "x");
        writeText(dir.filePath("t.csv"), "0\n");
        HostOptions o;
        QString message;
        int code = -1;
        QVERIFY2(parseHostOptions({"zelmar", "--video", dir.filePath("v.avi"), "--ground-truth", dir.filePath("t.csv"),
                                   "--no-gui", "--export", dir.filePath("out")},
                                  o, message, code),
                 qPrintable(message));
        QCOMPARE(o.videoFile, dir.filePath("v.avi"));
        QCOMPARE(o.groundTruthFile, dir.filePath("t.csv"));
        QCOMPARE(o.exportDirectory, dir.filePath("out"));
        // A negative number means that no USB device was asked for; it cannot be 0, because 0 is a
        // device.
        QVERIFY(o.noGui && o.usbDevice < 0);
        // The video set by the previous parse must be forgotten here, or the two would clash as
        // two sources.
        QVERIFY(parseHostOptions({"zelmar", "--usb", "2"}, o, message, code));
        QCOMPARE(o.usbDevice, 2);
    }

    void progressLineTellsRateTimeLeftAndLoopClosures_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<int>("loops");
        QTest::addColumn<QString>("line");
        // 100 images in 10 s make 10 images/s, and the 300 still to do take 30 s, shown as 0:30.
        QTest::newRow("known total") << 100 << 400 << 10.0 << 7 << "100/400 images, 10.0 images/s, 0:30 left, 7 loop closures";
        // At 1 image/s the 39990 images left take 39990 s, which is 11 hours (39600 s) and 390 s,
        // so 11:06:30. The single loop closure also checks the singular.
        QTest::newRow("hours left") << 10 << 40000 << 10.0 << 1 << "10/40000 images, 1.0 images/s, 11:06:30 left, 1 loop closure";
        // A total of -1 stands for a source of unknown length. Both the "/total" and the time left
        // are then dropped, as neither can be told.
        QTest::newRow("unknown total") << 5 << -1 << 2.0 << 0 << "5 images, 2.5 images/s, 0 loop closures";
        // No time has passed and nothing is done, so there is no rate to divide by: the rate reads
        // 0.0 and the time left is a question mark.
        QTest::newRow("nothing yet") << 0 << 10 << 0.0 << 0 << "0/10 images, 0.0 images/s, ? left, 0 loop closures";
    }
    void progressLineTellsRateTimeLeftAndLoopClosures()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(double, seconds);
        QFETCH(int, loops);
        QFETCH(QString, line);
        QCOMPARE(QString::fromStdString(progressLineText(done, total, seconds, loops)), line);
    }

    void badOrInformativeCommandLinesStop_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // Help is the one row with exit code 0. The parser still returns false for it, because the
        // program has nothing to run afterwards.
        QTest::newRow("help") << QStringList{"zelmar", "--help"} << 0 << "--exit-at-end";
        QTest::newRow("unknown option") << QStringList{"zelmar", "--bogus"} << 1 << "bogus";
        QTest::newRow("missing value") << QStringList{"zelmar", "--ini"} << 1 << "ini";
        QTest::newRow("stray argument") << QStringList{"zelmar", "file"} << 1 << "Unexpected argument: file";
        QTest::newRow("monitor and start") << QStringList{"zelmar", "--monitor", "--start"} << 1 << "--monitor";
        // The folder "/" exists, so the refusal has to come from the clash of options and not from
        // a missing folder.
        QTest::newRow("demo and images") << QStringList{"zelmar", "--demo", "--images", "/"} << 1 << "--demo";
        QTest::newRow("missing images dir") << QStringList{"zelmar", "--images", "/no/such/dir"} << 1
                                            << "does not exist";
        // Device 0 must count as a source that was given, although it is zero.
        QTest::newRow("two sources") << QStringList{"zelmar", "--images", "/", "--usb", "0"} << 1 << "one source";
        QTest::newRow("demo and video") << QStringList{"zelmar", "--demo", "--video", "/etc/hostname"} << 1
                                        << "--demo";
        QTest::newRow("missing video") << QStringList{"zelmar", "--video", "/no/such.avi"} << 1 << "does not exist";
        QTest::newRow("database is a folder") << QStringList{"zelmar", "--database", "/"} << 1 << "not a file";
        QTest::newRow("usb not a number") << QStringList{"zelmar", "--usb", "first"} << 1 << "device number";
        // -1 is a number, but it would look the same as no device at all, so it is refused along
        // with words.
        QTest::newRow("negative usb") << QStringList{"zelmar", "--usb", "-1"} << 1 << "device number";
        QTest::newRow("missing ground truth") << QStringList{"zelmar", "--ground-truth", "/no/truth.txt"} << 1
                                              << "does not exist";
        QTest::newRow("monitor without a window") << QStringList{"zelmar", "--monitor", "--no-gui"} << 1
                                                  << "--monitor";
        QTest::newRow("export into a file") << QStringList{"zelmar", "--export", "/etc/hostname"} << 1 << "is a file";
        // What the platform makes of the bytes of a name that is not UTF-8.
        const QString undecodable = QFile::decodeName("/tmp/r\xe9glages.ini");
        // The byte e9 on its own is not valid UTF-8, so in a UTF-8 locale the decoded name no
        // longer leads back to the bytes on disk. Stopping here avoids working on a file of some
        // other name.
        QTest::newRow("undecodable settings name") << QStringList{"zelmar", "--ini", undecodable} << 1
                                                   << "--ini is not valid in this system's file-name encoding";
        QTest::newRow("undecodable working directory")
            << QStringList{"zelmar", "--working-dir", QFile::decodeName("/tmp/travail_\xe9")} << 1 << "--working-dir";
    }
    void badOrInformativeCommandLinesStop()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        HostOptions o;
        QString message;
        // Starts at -1 so that the 0 expected for --help has to be set by the parser.
        int code = -1;
        QVERIFY(!parseHostOptions(arguments, o, message, code));
        QCOMPARE(code, exitCode);
        QVERIFY2(message.contains(says), qPrintable(message));
    }

    // Each run below meets an error nobody can answer: it must end by itself,
    // say why on stderr and exit with 1.
    void unattendedRunEndsOnAnErrorWithItsReason_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("says");
        // Shared by the rows below: start at once, and leave when the source ends. Nobody is there
        // to press a button or close a dialog.
        const QStringList run{"--start", "--exit-at-end"};
        // The text ends inside [Core], so an entry appended directly, such as
        // Kp\\IncrementalDictionary, lands in that section, while camera entries have to open
        // [Camera] first. The backslash is how QSettings writes a subgroup in an INI file.
        const QString wd = "[Core]\nZelmar\\WorkingDirectory=$ROOT/wd\n";
        QTest::newRow("empty images folder")
            << (run + QStringList{"--images", "$ROOT/empty", "--working-dir", "$ROOT/wd"}) << QString()
            << QStringList{"Camera initialization failed", "contains no image file"};
        QTest::newRow("start past the last image")
            << run << (wd + "[Camera]\ntype=1\nimages\\path=$ROOT/images\nimages\\startPos=9\n")
            << QStringList{"after the last of the 2 images"};
        QTest::newRow("broken video") << run << (wd + "[Camera]\ntype=2\nvideo\\path=$ROOT/text.avi\n")
                                      << QStringList{"video file", "text.avi"};
        QTest::newRow("database that is not one")
            << run << (wd + "[Camera]\ntype=3\ndatabase\\path=$ROOT/text.db\n") << QStringList{"is not a database"};
        // The null settings text leaves the program without a settings file, and it then turns to
        // USB device 0. The row holds where no such device can be opened.
        QTest::newRow("first start on the USB device")
            << run << QString() << QStringList{"Working directory", "Cannot open the USB device 0"};
        QTest::newRow("fixed dictionary without its file")
            << (run + QStringList{"--images", "$ROOT/images"})
            << (wd + "Kp\\IncrementalDictionary=false\n") << QStringList{"The detector cannot start", "fixed dictionary"};
        // text.db is a regular file, so no folder can be made under that name. The size check at
        // the end of the test shows that it was not replaced either.
        QTest::newRow("working directory that is a file")
            << (run + QStringList{"--images", "$ROOT/images", "--working-dir", "$ROOT/text.db"}) << QString()
            << QStringList{"Cannot create the working directory"};
        QTest::newRow("image size beyond the bound")
            << (run + QStringList{"--images", "$ROOT/images"})
            << (wd + "[Camera]\nimgWidth=99999\nimgHeight=99999\n") << QStringList{"99999x99999 is too large"};
    }
    void unattendedRunEndsOnAnErrorWithItsReason()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, settings);
        QFETCH(QStringList, says);
        QTemporaryDir root;
        // The fixtures are made for all the rows, whichever of them a row refers to, so that a row
        // can be added by its text alone.
        QDir().mkpath(root.filePath("empty"));
        writeImages(root.filePath("images"));
        writeText(root.filePath("text.avi"), "not a video");
        writeText(root.filePath("text.db"), "not a database");
        const HostRun run = runHost(root.path(), arguments, settings);
        // Asked before the exit code, because a run that was killed reports -1 and would hide that
        // it hung.
        QVERIFY2(run.finished, "the run waits on something");
        QCOMPARE(run.exitCode, 1);
        for (const QString& part : says)
            QVERIFY2(run.err.contains(part), qPrintable(run.err));
        QCOMPARE(QFile(root.filePath("text.db")).size(), qint64(14)); // left as it was
    }

    // An empty problem means that the file is acceptable. That includes an empty and a missing
    // file, from which a start with defaults is possible.
    void badSettingsFilesAreNamedAndLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        // runs: also given to the program (one of each way to be wrong, so
        // that the suite stays quick).
        QTest::addColumn<bool>("runs");
        const QString notSettings = "not a settings file";
        QTest::newRow("plain text") << "plain text" << notSettings << true;
        QTest::newRow("random bytes") << "random bytes" << notSettings << false;
        QTest::newRow("jpeg") << "jpeg" << notSettings << false;
        QTest::newRow("cut mid-section") << "cut mid-section" << notSettings << false;
        // Three bytes and no text: unlike a file of zero bytes, which is accepted below, this one
        // is refused.
        QTest::newRow("byte-order mark alone") << "byte-order mark alone" << notSettings << false;
        QTest::newRow("pipe") << "pipe" << "not a regular file" << true;
        QTest::newRow("folder") << "folder" << "is a folder" << false;
        QTest::newRow("link to text") << "link to text" << notSettings << true;
        QTest::newRow("link to nothing") << "link to nothing" << "link to a file that does not exist" << true;
        QTest::newRow("missing") << "missing" << QString() << false;
        QTest::newRow("empty") << "empty" << QString() << false;
        QTest::newRow("good") << "good" << QString() << false;
        QTest::newRow("link to a good file") << "link to a good file" << QString() << false;
    }
    void badSettingsFilesAreNamedAndLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QFETCH(bool, runs);
        QTemporaryDir root;
        const QString path = settingsFixture(root.path(), kind);
        // Taken before the check and compared after it, and again after the run: neither may
        // rewrite a file that it refuses, nor put a file in place of a link.
        const QByteArray before = contentOf(path);
        const QString found = settingsFileProblem(path);
        if (problem.isEmpty())
            QVERIFY2(found.isEmpty(), qPrintable(found));
        else
            QVERIFY2(found.contains(problem), qPrintable(found));
        QCOMPARE(contentOf(path), before);
        // Only some rows go on to start the program, which takes far longer than calling the check
        // directly.
        if (!runs)
            return;

        // The program says so and ends without touching the file, even at a pipe.
        const HostRun run = runHost(root.path(), {"--ini", path, "--start", "--exit-at-end", "--working-dir", "$ROOT/wd"});
        QVERIFY2(run.finished, "the run waits on something");
        QCOMPARE(run.exitCode, 1);
        // The message must name the path as the user gave it; for a link that is the link and not
        // its target.
        QVERIFY2(run.err.contains(problem) && run.err.contains(path), qPrintable(run.err));
        QCOMPARE(contentOf(path), before);
    }

    // The demo's settings file of its own keeps the user's theme: brought in
    // at the start, and given back when chosen during the run.
    void demoKeepsTheUsersTheme()
    {
        QTemporaryDir root;
        const QString user = root.filePath("zelmar.ini");
        writeText(user, "[Gui]\nGeneral\\theme=2\n");
        // The session below changes ZELMAR_INI in this very process, so the old value is kept to
        // be put back for the tests that follow.
        const QByteArray savedIni = qgetenv("ZELMAR_INI");
        qputenv("ZELMAR_INI", QFile::encodeName(user));
        HostOptions options;
        options.demo = true;
        options.workingDirectory = root.filePath("wd");
        HostSession session(options);
        QString error;
        const bool prepared = session.prepare(error);
        // After prepare the variable names the demo's own settings file, which is how the test
        // finds it.
        const QString demoIni = QFile::decodeName(qgetenv("ZELMAR_INI"));
        const int brought = QSettings(demoIni, QSettings::IniFormat).value("Gui/General/theme").toInt();
        const QByteArray before = contentOf(user);
        // A run that leaves the theme alone leaves the user's file alone.
        session.keepInterfaceLook();
        // Read between the two calls to keepInterfaceLook, so that the first one, made with the
        // theme unchanged, can be judged apart from the second.
        const QByteArray untouched = contentOf(user);
        // Light chosen and applied during the run: the dialog writes the demo's file.
        QSettings(demoIni, QSettings::IniFormat).setValue("Gui/General/theme", 1);
        // The temporary QSettings above is destroyed at the end of its statement and writes its
        // file then, so the session finds theme 1 on disk.
        session.keepInterfaceLook();
        // The checks come after this line on purpose: a failing one returns from the test at once
        // and would otherwise leave the demo's settings file in force for later tests.
        qputenv("ZELMAR_INI", savedIni);
        QVERIFY2(prepared, qPrintable(error));
        QVERIFY(demoIni != user);
        QCOMPARE(brought, 2);
        QCOMPARE(untouched, before);
        QCOMPARE(QSettings(user, QSettings::IniFormat).value("Gui/General/theme").toInt(), 1);
        // The theme is copied back, not moved: the demo's file keeps the chosen value as well.
        QCOMPARE(QSettings(demoIni, QSettings::IniFormat).value("Gui/General/theme").toInt(), 1);
    }

    void windowMayStartFromDefaultsLeavingTheFile()
    {
        QTemporaryDir root;
        const QString path = settingsFixture(root.path(), "plain text");
        const QByteArray before = contentOf(path);
        const QByteArray savedIni = qgetenv("ZELMAR_INI");
        HostOptions options;
        options.iniFile = path;
        options.workingDirectory = root.filePath("wd");
        HostSession session(options);
        QString error;
        // The order matters: prepare has to refuse first, badSettingsFile then tells that the
        // settings file was the cause, and after that the window may go on from defaults.
        QVERIFY(!session.prepare(error));
        QVERIFY(session.badSettingsFile());
        QVERIFY2(session.prepareFromDefaults(error), qPrintable(error));
        const QString used = QFile::decodeName(qgetenv("ZELMAR_INI"));
        qputenv("ZELMAR_INI", savedIni);
        // The defaults must go to another file. Writing them to the given path would destroy what
        // the user had there.
        QVERIFY(used != path);
        // The replacement is not empty: it carries the working directory that came with the
        // options.
        QCOMPARE(QSettings(used, QSettings::IniFormat).value("Core/Zelmar/WorkingDirectory").toString(),
                 root.filePath("wd"));
        QCOMPARE(contentOf(path), before);
    }

    void headlessSourceFailureIsNamedWithItsReason_data()
    {
        // Holds only the lines of the camera section; the test puts the [Camera] header in front
        // of them.
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("broken video") << "type=2\nvideo\\path=$ROOT/text.avi\n" << QStringList{"video file", "text.avi"};
        QTest::newRow("database that is not one") << "type=3\ndatabase\\path=$ROOT/text.db\n"
                                                  << QStringList{"text.db", "is not a database"};
        QTest::newRow("empty images folder") << "type=1\nimages\\path=$ROOT/empty\n"
                                             << QStringList{"contains no image file"};
    }
    void headlessSourceFailureIsNamedWithItsReason()
    {
        QFETCH(QString, camera);
        QFETCH(QStringList, says);
        QTemporaryDir root;
        QDir().mkpath(root.filePath("empty"));
        writeText(root.filePath("text.avi"), "not a video");
        writeText(root.filePath("text.db"), "not a database");
        // The same kinds of broken source as in the unattended window runs, now with --no-gui: the
        // reason has to reach stderr without a window.
        const HostRun run = runHost(root.path(), {"--no-gui", "--working-dir", "$ROOT/wd"}, "[Camera]\n" + camera);
        QVERIFY2(run.finished, "the run waits on something");
        QCOMPARE(run.exitCode, 1);
        for (const QString& part : says)
            QVERIFY2(run.err.contains(part), qPrintable(run.err));
    }

    // A dictionary whose words are not the length of the images' descriptors:
    // every image is ignored, and the run says so and fails.
    void headlessRunWithEveryImageIgnoredFails()
    {
        QTemporaryDir root;
        writeImages(root.filePath("images"));
        {
            // The inner block ends the life of the FileStorage, which finishes and closes the
            // file. The program started below would otherwise find it incomplete.
            cv::FileStorage words(root.filePath("short.yml").toStdString(), cv::FileStorage::WRITE);
            // Three words of 16 numbers each. The expected message quotes that 16 to explain why
            // the images' descriptors do not fit.
            cv::Mat rows(3, 16, CV_32F);
            cv::randu(rows, 0, 1);
            words << "words" << rows;
        }
        const HostRun run = runHost(root.path(), {"--no-gui", "--images", "$ROOT/images", "--working-dir", "$ROOT/wd"},
                                    "[Core]\nKp\\IncrementalDictionary=false\nKp\\DictionaryPath=$ROOT/short.yml\n");
        QVERIFY2(run.finished, "the run waits on something");
        QCOMPARE(run.exitCode, 1);
        // Both images of the folder are counted, so the run has produced nothing and has to fail.
        QVERIFY2(run.err.contains("2 images could not be processed"), qPrintable(run.err));
        QVERIFY2(run.err.contains("the dictionary's have 16"), qPrintable(run.err));
    }

    // Said at once on stderr and counted in the summary in both modes;
    // --no-gui runs on in RAM and exits 3, an unattended window ends at the
    // error (exit 1) as it does on every error the core reports.
    void unusableMemoryIsSaidAndCountedInBothModes_data()
    {
        QTest::addColumn<bool>("noGui");
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QString>("says");
        // Two modes times two kinds of unusable memory make four rows, with the mode in the row's
        // name to tell which one failed.
        for (const bool noGui : {false, true}) {
            const QString mode = noGui ? "--no-gui, " : "window, ";
            QTest::newRow(qPrintable(mode + "not a database")) << noGui << "garbage" << "is not a memory database";
            QTest::newRow(qPrintable(mode + "locked past the timeout")) << noGui << "locked" << "is locked by another";
        }
    }
    void unusableMemoryIsSaidAndCountedInBothModes()
    {
        QFETCH(bool, noGui);
        QFETCH(QString, memory);
        QFETCH(QString, says);
        QTemporaryDir root;
        writeImages(root.filePath("images"));
        QDir().mkpath(root.filePath("wd"));
        const QString path = root.filePath("wd/LTM.db");
        // Stays null for the garbage file, where no other connection is needed. sqlite3_close
        // accepts null and does nothing, so the call after the run fits both cases.
        sqlite3* locker = nullptr;
        if (memory == "garbage") {
            writeText(path, QString(8192, 'x'));
        } else {
            QCOMPARE(sqlite3_open(path.toLocal8Bit().constData(), &locker), SQLITE_OK);
            // The tables are created first, so that the file is a genuine memory database and the
            // lock is the one thing wrong with it.
            QCOMPARE(sqlite3_exec(locker, zelmar::db::kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
            // The transaction stays open throughout the run, so the program cannot get a lock of
            // its own however often it tries. The busy timeout of 200 ms in its settings lets it
            // give up quickly.
            QCOMPARE(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        QStringList arguments{"--images", "$ROOT/images", "--working-dir", "$ROOT/wd"};
        // The modes differ in these arguments alone. The checks below, exit code 3 included, are
        // the same for both.
        arguments << (noGui ? QStringList{"--no-gui"} : QStringList{"--start", "--exit-at-end"});
        const HostRun run = runHost(root.path(), arguments, kBriskRate + "[Core]\nDbSqlite3\\BusyTimeout=200\n");
        sqlite3_close(locker);
        QVERIFY2(run.finished, "the run waits on something");
        // Both modes run on in RAM and say at the end how many places were lost.
        QVERIFY2(run.exitCode == 3, qPrintable(QString::number(run.exitCode) + "\n" + run.out + "\n" + run.err));
        QVERIFY2(run.err.contains(says), qPrintable(run.err));
        // Cuts the number out of the summary: the text after the label, up to the end of that
        // line. If the label is missing the result is 0, which the next check reports together
        // with the output.
        const int made = run.out.section("Images processed: ", 1).section('\n', 0, 0).toInt();
        QVERIFY2(made > 0, qPrintable(run.out));
        // All the processed places must be counted as lost: stderr and the summary have to quote
        // the same number as the images processed.
        QVERIFY2(run.err.contains(QString("%1 places were not saved").arg(made)), qPrintable(run.err));
        QVERIFY2(run.out.contains(QString("Places not saved: %1").arg(made)), qPrintable(run.out));
        // Said when it happens, before the summary.
        QVERIFY2(run.err.indexOf(says) < run.err.indexOf("places were not saved"), qPrintable(run.err));
        // The unreadable file must keep its 8192 bytes: the program may not replace what it could
        // not open. The other file is left out, as this test wrote a schema into it.
        if (memory == "garbage")
            QCOMPARE(QFile(path).size(), qint64(8192));
    }

    // A memory another process holds is refused before anything starts, in
    // every mode: the other's files are left as they are (the demo used to
    // remove the memory of a demo running beside it).
    void memoryOfAnotherProcessIsRefusedAtStart_data()
    {
        // The second column says where the memory lies under the root. The demo keeps it in a
        // folder derived from the working directory, so the lock has to be placed there.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("memoryDirectory");
        const QStringList images{"--images", "$ROOT/images", "--working-dir", "$ROOT/wd"};
        QTest::newRow("--no-gui") << (QStringList{"--no-gui"} + images) << "wd";
        QTest::newRow("unattended window") << (QStringList{"--start", "--exit-at-end"} + images) << "wd";
        // Without --start or --exit-at-end a window would stay open. This row passes only if the
        // refusal ends the program by itself.
        QTest::newRow("window") << images << "wd";
        QTest::newRow("demo") << QStringList{"--demo", "--exit-at-end", "--working-dir", "$ROOT/wd"}
                              << HostSession::demoDirectory("wd");
    }
    void memoryOfAnotherProcessIsRefusedAtStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, memoryDirectory);
        QTemporaryDir root;
        writeImages(root.filePath("images"));
        QDir().mkpath(root.filePath(memoryDirectory));
        const QString memory = root.filePath(memoryDirectory + "/LTM.db");
        // The text is no database either, yet the expected message is about the other process: the
        // lock has to be looked at before the memory is opened.
        writeText(memory, "the other run's memory");
        // This test process stands for the other run: it holds the lock.
        const QByteArray lockPath = QFile::encodeName(memory + ".lock");
        // An flock lock belongs to the open file, so the descriptor must stay open until the run
        // is over; closing it gives up the lock.
        const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        // LOCK_NB makes the call return at once, so a lock that cannot be had fails the test
        // instead of blocking it.
        QCOMPARE(flock(fd, LOCK_EX | LOCK_NB), 0);
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + "\n";
        // The process id is written into the lock file because the message must name the holder.
        // It is written with a newline, which the comparison below trims.
        QCOMPARE(::write(fd, pid.constData(), pid.size()), ssize_t(pid.size()));
        const HostRun run = runHost(root.path(), arguments, kBriskRate);
        ::close(fd);
        QVERIFY2(run.finished, "the run waits on something");
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QString("is in use by another process (process %1)").arg(pid.trimmed().constData())),
                 qPrintable(run.err));
        // The refusal must come before any image is processed, so the summary line may not appear
        // at all.
        QVERIFY2(!run.out.contains("Images processed"), qPrintable(run.out));
        QFile file(memory);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared byte for byte: neither a repair nor a fresh start may touch a memory that is in
        // use.
        QCOMPARE(file.readAll(), QByteArray("the other run's memory"));
    }

    // A good run logs no warning or error of its own making, and fills the disk
    // with captures only when asked.
    void headlessRunIsQuietAndCapturesOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("captures");
        QTest::newRow("plain") << false;
        QTest::newRow("with --captures") << true;
    }
    void headlessRunIsQuietAndCapturesOnlyWhenAsked()
    {
        QFETCH(bool, captures);
        QTemporaryDir root;
        writeImages(root.filePath("images"));
        QStringList arguments{"--start", "--exit-at-end", "--images", "$ROOT/images", "--working-dir", "$ROOT/wd"};
        if (captures)
            arguments << "--captures";
        const HostRun run = runHost(root.path(), arguments, kBriskRate);
        QVERIFY2(run.finished, "the run waits on something");
        QCOMPARE(run.exitCode, 0);
        QFile log(root.filePath("wd/LogZelmar.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Log file and stderr are searched as one text, since a message may turn up in either.
        const QString logged = QString::fromLocal8Bit(log.readAll()) + run.err;
        for (const char* noise : {"unknown to the core", "[E]", "[W]", "cannot open log file"})
            QVERIFY2(!logged.contains(noise), qPrintable(logged));
        const QDir shots(root.filePath("wd/ScreensCaptured/Main_window"));
        // The folder alone proves nothing, as it may exist and be empty. What has to match the
        // option is whether it holds anything.
        QCOMPARE(shots.exists() && !shots.isEmpty(), captures);
        QCOMPARE(run.out.contains("Screen captures:"), captures);
    }

    // Names beyond ASCII are the file system's names, end to end.
    void nonAsciiFoldersAreUsedAsNamed()
    {
        QTemporaryDir root;
        writeImages(root.filePath("dossier_é"));
        const HostRun run = runHost(root.path(), {"--start", "--exit-at-end", "--images", "$ROOT/dossier_é",
                                                  "--working-dir", "$ROOT/travail_é"},
                                    kBriskRate);
        QVERIFY2(run.finished, "the run waits on something");
        QCOMPARE(run.exitCode, 0);
        // Both pictures must have been found in the accented folder, which shows that the name
        // survived the way from the arguments to the file system.
        QVERIFY2(run.out.contains("Images processed: 2"), qPrintable(run.out + run.err));
        // Looks up the log under the same accented name, so a folder created under a garbled
        // spelling would not satisfy it.
        QVERIFY(QFileInfo::exists(root.filePath("travail_é/LogZelmar.txt")));
    }

    void summaryTalliesPublishedRecords()
    {
        RunSummary summary;
        UEventsManager::addHandler(&summary);
        UEventsManager::post(new ZelmarEvent(record(1, 0, false)));
        UEventsManager::post(new ZelmarEvent(record(2, 0, true)));
        Statistics third = record(3, 1, false);
        // The number of dropped images travels inside a record as a statistic. The two records
        // before it have none, so the total stays at 7.
        third.addStatistic(Statistics::kMemoryImages_dropped(), 7);
        UEventsManager::post(new ZelmarEvent(third));
        // An event of another kind: it must leave the tally alone, so three images are counted and
        // not four.
        UEventsManager::post(new ZelmarEventInit(ZelmarEventInit::kInfo, "ignored"));
        // The counts are read after this call, once the posted events have been handed to the
        // summary.
        UEventsManager::flush();
        QCOMPARE(summary.processed(), 3);
        QCOMPARE(summary.dropped(), 7);
        QCOMPARE(summary.accepted(), 1);
        QCOMPARE(summary.rejected(), 1);
        // Maps the image to the place it closed to: 3 -> 1. Image 2 had its hypothesis rejected
        // and does not appear.
        QCOMPARE(summary.acceptedClosures(), (std::map<int, int>{{3, 1}}));
        const QString text = summary.text();
        QVERIFY(text.contains("Images processed: 3"));
        QVERIFY(text.contains("Loop closures accepted: 1"));
        QVERIFY(text.contains("Loop closures rejected: 1"));
        QVERIFY(text.contains("Images dropped (the core's buffer was full): 7"));
        QVERIFY(!text.contains("Precision"));
        // A run that saved all its places says nothing about saving. The line appears only once a
        // count above zero has been set, as with the 2 below.
        QVERIFY(!text.contains("not saved"));
        summary.setUnsavedPlaces(2);
        QVERIFY2(summary.text().contains("Places not saved: 2"), qPrintable(summary.text()));

        QTemporaryDir dir;
        // The list says that image 3 revisits image 1, which is the one closure accepted above.
        // One of one is right and one of one is found, so both figures are 1.000.
        writeText(dir.filePath("truth.txt"), "# id revisited\n1\n2\n3 1\n");
        const QString scored = summary.text(dir.filePath("truth.txt"));
        QVERIFY2(scored.contains("Precision: 1.000") && scored.contains("Recall: 1.000"), qPrintable(scored));
        // A truth that cannot be read must not cost the user the summary: the text still comes,
        // with a line saying that there are no figures.
        QVERIFY(summary.text(dir.filePath("missing.txt")).contains("No precision and recall"));
    }
};

ZELMAR_TEST_MAIN(TestHost)
#include "tst_host.moc"
