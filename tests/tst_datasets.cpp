// ctest-labels: endtoend
// The host program on a dataset: a folder of images with a ground truth in
// each published form, run with and without the window.
#include <QtTest>

#include <QProcess>
#include <QSettings>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <zelmar/core/DemoSequence.h>

#include "TestSupport.h"

using namespace zelmar;

namespace {

// The exit code stays -1 unless the program ended normally, so a crash or a timeout cannot pass
// for an exit status of 0 or 1.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// A file that cannot be opened gives a marker text with its path. A comparison then fails with a
// readable reason, where an empty string could match another empty one.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<cannot read %1>").arg(path);
}

// The lines of a summary that score the run.
QStringList scoreLines(const QString& out)
{
    QStringList lines;
    // Only lines with these beginnings are kept, so other output may differ between two runs
    // without upsetting the comparison. "Recall" has no colon because the line "Recall at 100%
    // precision" has to match too.
    for (const QString& line : out.split('\n'))
        if (line.startsWith("Precision:") || line.startsWith("Recall") || line.startsWith("Area")
            || line.startsWith("Loop closures") || line.startsWith("Images processed"))
            lines << line;
    return lines;
}

} // namespace

class TestDatasets : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    QString _images;
    // Set once from the generated sequence; the expected counts and matrix sizes below derive from
    // it.
    int _count = 0;

    QString path(const QString& name) const { return _dir.filePath(name); }

    // A settings file of its own per run; a deterministic detector (exact
    // nearest words, no time limit, no image dropped) so that two runs can
    // be compared.
    QString settingsFile(const QString& name) const
    {
        // The settings reach the disk when the QSettings object is destroyed on return, so the
        // file is complete before the caller starts the program with it.
        const QString ini = path(name + ".ini");
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("Camera/imgRate", 40.0);
        s.setValue("Core/Kp/NNStrategy", 0);
        s.setValue("Core/Zelmar/TimeThr", 0);
        // The window's camera goes at its rate: on a loaded machine a queue
        // of one would drop images the run without a window never drops.
        s.setValue("Core/Zelmar/SMStateBufferSize", 0);
        // This value and the next stay below the 16 images of a lap, so a place seen again one lap
        // later lies further back than either number.
        s.setValue("Core/Mem/MaxStMemSize", 10);
        s.setValue("Core/Zelmar/MinMemorySizeForLoopDetection", 10);
        return ini;
    }

    // locale: the LANG of the run, as a desktop of that language sets it.
    Result run(const QStringList& arguments, const QString& platform = "offscreen",
               const QString& locale = QString()) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("QT_QPA_PLATFORM", platform);
        if (!locale.isEmpty()) {
            for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANGUAGE"})
                environment.remove(name);
            environment.insert("LANG", locale);
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(_dir.path());
        process.start(QStringLiteral(ZELMAR_PROGRAM), arguments);
        Result r;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            r.err = "the program did not finish in two minutes";
            return r;
        }
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = QString::fromUtf8(process.readAllStandardOutput());
        r.err = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // The name selects both the settings file and the working directory, so runs with different
    // names share no state. Files a run leaves are later found under path(name). The settings file
    // is written as a side effect of this call.
    QStringList datasetArguments(const QString& name, const QString& truth) const
    {
        return {"--ini", settingsFile(name), "--working-dir", path(name), "--images", _images, "--ground-truth",
                truth};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        DemoSequence::Options options;
        // Short laps and small images keep the many program runs of this class brief. The video
        // test repeats the 200x150 size and must change with it.
        options.imagesPerLap = 16;
        options.width = 200;
        options.height = 150;
        const DemoSequence sequence(options);
        _count = sequence.imagesCount();
        _images = path("images");
        std::string error;
        QVERIFY2(sequence.write(_images.toStdString(), error), error.c_str());

        // The same truth as a CSV matrix and as a binary image.
        cv::Mat matrix(_count, _count, CV_8UC1, cv::Scalar(0));
        // Ids count from 1 and matrix cells from 0. Both halves are filled: if image 17 revisits
        // image 1, the cells (16, 0) and (0, 16) are set.
        for (int id = 1; id <= _count; ++id)
            for (int j : sequence.revisitedIds(id))
                matrix.at<uchar>(id - 1, j - 1) = matrix.at<uchar>(j - 1, id - 1) = 255;
        // PNG is lossless, so the cells stay exactly 0 or 255. A lossy format could blur them into
        // values in between.
        QVERIFY(cv::imwrite(path("truth.png").toStdString(), matrix));
        QFile csv(path("truth.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        for (int i = 0; i < _count; ++i) {
            QStringList row;
            for (int j = 0; j < _count; ++j)
                row << (matrix.at<uchar>(i, j) ? "1" : "0");
            // join() puts commas only between the values, so a row has exactly as many values as
            // there are images. The file is closed when csv goes out of scope, before a run reads
            // it.
            csv.write(row.join(',').toLatin1() + "\n");
        }
    }

    // The run with the window is the reference; its score lines and curve are compared with three
    // runs without one.
    void windowAndNoGuiGiveTheSameFigures()
    {
        const QString list = QDir(_images).filePath("GroundTruth.txt");
        QStringList windowArguments = datasetArguments("window", list);
        windowArguments << "--start" << "--exit-at-end" << "--export" << path("window-export");
        const Result window = run(windowArguments);
        QVERIFY2(window.exitCode == 0, qPrintable(window.out + window.err));
        const QStringList windowScore = scoreLines(window.out);
        // contains() on a list matches whole lines, so this rejects exactly zero and not, say, 10.
        // Without it, runs that all found nothing would agree and pass.
        QVERIFY2(!windowScore.contains("Loop closures accepted: 0"), qPrintable(window.out));
        QVERIFY2(windowScore.contains(QString("Images processed: %1").arg(_count)), qPrintable(window.out));
        QVERIFY2(windowScore.filter("Recall at 100% precision").size() == 1, qPrintable(window.out));
        const QString windowCurve = readAll(path("window/precision-recall.csv"));
        // More than one line break means at least one row of data after the first line.
        QVERIFY2(windowCurve.count('\n') > 1, qPrintable(windowCurve));

        // Every form of the truth, without a window, gives the same figures.
        // The first run is on a platform that cannot start without a
        // display: a widget or GUI application built during the run would
        // abort it. The second one exports its session.
        for (const QString& truth : {list, path("truth.csv"), path("truth.png")}) {
            // The names become nogui-txt, nogui-csv and nogui-png. The last one matters beyond
            // this slot: everySourceRunsWithoutAWindow() takes its database from that working
            // directory.
            const QString name = "nogui-" + QFileInfo(truth).suffix();
            QStringList arguments = datasetArguments(name, truth) << "--no-gui";
            if (truth.endsWith(".csv"))
                arguments << "--export" << path("nogui-export");
            const Result noGui = run(arguments, truth == list ? "xcb" : "offscreen");
            QVERIFY2(noGui.exitCode == 0, qPrintable(truth + ": " + noGui.out + noGui.err));
            QCOMPARE(scoreLines(noGui.out), windowScore);
            QCOMPARE(readAll(path(name + "/precision-recall.csv")), windowCurve);
            // Standard output is not a terminal: no progress line.
            QVERIFY2(!noGui.out.contains("images/s"), qPrintable(noGui.out));
        }
    }

    // A desktop in French or German writes 0,7: the run, its figures and the
    // settings file the window writes must not depend on it. Each run starts
    // from the same settings file, at the same place, from an empty memory.
    void localeChangesNeitherFiguresNorSettingsFile()
    {
        const QString list = QDir(_images).filePath("GroundTruth.txt");
        const QString ini = path("locale.ini");
        const QString workingDirectory = path("locale");
        QStringList referenceScore;
        QByteArray referenceSettings;
        for (const QString locale : {"C.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}) {
            QVERIFY(QDir(workingDirectory).removeRecursively());
            QFile::remove(ini);
            QCOMPARE(settingsFile("locale"), ini);
            const Result r = run({"--ini", ini, "--working-dir", workingDirectory, "--images", _images,
                                  "--ground-truth", list, "--start", "--exit-at-end"},
                                 "offscreen", locale);
            QVERIFY2(r.exitCode == 0, qPrintable(locale + ": " + r.out + r.err));
            QVERIFY2(!r.err.contains("refused"), qPrintable(locale + ": " + r.err));
            QFile settings(ini);
            QVERIFY(settings.open(QIODevice::ReadOnly));
            // Every byte but the window's saved layout, whose dock sizes follow
            // the length of the translated titles.
            QByteArray written;
            for (const QByteArray& line : settings.readAll().split('\n'))
                if (!line.startsWith("MainWindow\\state=") && !line.startsWith("MainWindow\\geometry="))
                    written += line + '\n';
            QVERIFY2(written.contains("Zelmar\\TimeThr=0\n") && written.contains("Zelmar\\LoopThr=0.1\n"),
                     written.constData());
            if (referenceScore.isEmpty()) {
                referenceScore = scoreLines(r.out);
                referenceSettings = written;
                QVERIFY2(referenceScore.filter("Precision: ").size() == 1, qPrintable(r.out));
                continue;
            }
            QCOMPARE(scoreLines(r.out), referenceScore);
            QCOMPARE(written, referenceSettings);
        }
    }

    // A second run in the same working directory: the memory holds the
    // places of the first, numbered as the source's images are.
    void secondRunIsScoredByPositionOrRefused_data()
    {
        QTest::addColumn<bool>("noGui");
        QTest::newRow("without a window") << true;
        QTest::newRow("with the window") << false;
    }
    void secondRunIsScoredByPositionOrRefused()
    {
        QFETCH(bool, noGui);
        const QString name = noGui ? "again-nogui" : "again-window";
        QStringList arguments = datasetArguments(name, QDir(_images).filePath("GroundTruth.txt"));
        arguments << (noGui ? QStringList{"--no-gui"} : QStringList{"--start", "--exit-at-end"});
        const Result first = run(arguments);
        QVERIFY2(first.exitCode == 0, qPrintable(first.out + first.err));
        QVERIFY2(!first.out.contains("earlier session"), qPrintable(first.out));
        const Result second = run(arguments);
        QVERIFY2(second.exitCode == 0, qPrintable(second.out + second.err));
        QVERIFY2(second.out.contains("The memory held places of an earlier session: "), qPrintable(second.out));
        const bool refused =
            second.out.contains("No precision and recall: every loop closure went to a place of an earlier session");
        const QStringList precision = scoreLines(second.out).filter("Precision: ");
        QVERIFY2(refused != (precision.size() == 1), qPrintable(second.out));
        QVERIFY2(!second.out.contains("Precision: 0.000"), qPrintable(second.out));
    }

    // The sessions exported by the runs of windowAndNoGuiGiveTheSameFigures.
    void exportWritesEveryFile_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QStringList>("figures");
        // Only the precision-recall figure is expected from a run without a window; the other two
        // are expected from the window's export alone.
        QTest::newRow("without a window") << "nogui-export" << QStringList{"precisionRecallPlot"};
        QTest::newRow("with the window") << "window-export"
                                         << QStringList{"precisionRecallPlot", "posteriorPlot", "likelihoodPlot"};
    }
    void exportWritesEveryFile()
    {
        QFETCH(QString, directory);
        QFETCH(QStringList, figures);
        const QDir exported(path(directory));
        QStringList expected = {"statistics.csv", "precision-recall.csv", "settings.ini", "LogStatistics.txt",
                                "summary.txt"};
        // Three formats per figure on top of five fixed files: 5 + 3 = 8 files without a window
        // and 5 + 9 = 14 with it.
        for (const QString& figure : figures)
            for (const char* format : {".png", ".svg", ".pdf"})
                expected << figure + format;
        // size() is 0 for a file that does not exist, so this one check covers missing and empty
        // files.
        for (const QString& file : expected)
            QVERIFY2(QFileInfo(exported.filePath(file)).size() > 0, qPrintable(exported.filePath(file)));
        // One row per image under the header.
        QCOMPARE(readAll(exported.filePath("statistics.csv")).count('\n'), _count + 1);
        QVERIFY(readAll(exported.filePath("summary.txt")).contains("Recall at 100% precision"));
        QVERIFY(readAll(exported.filePath("precisionRecallPlot.svg")).contains("<svg"));
        QVERIFY(readAll(exported.filePath("precisionRecallPlot.pdf")).startsWith("%PDF"));
    }

    // The same images are fed in through two other kinds of source. The checks ask for the full
    // image count and a recall line, not for the figures of the folder runs.
    void everySourceRunsWithoutAWindow_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("video") << "--video";
        QTest::newRow("database") << "--database";
    }
    void everySourceRunsWithoutAWindow()
    {
        QFETCH(QString, option);
        QString source;
        if (option == "--video") {
            source = path("sequence.avi");
            // The frame size has to equal that of the generated images, because the writer does
            // not accept frames of another size. The writer closes the video at the end of this
            // block, before the program opens it.
            cv::VideoWriter writer(source.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10,
                                   cv::Size(200, 150));
            QVERIFY(writer.isOpened());
            // The file names are built from the id, so the frames go in numerically. A listing
            // sorted as text would put 10 before 2 and no longer fit the truth matrix.
            for (int id = 1; id <= _count; ++id)
                writer.write(cv::imread(QDir(_images).filePath(QString("%1.jpg").arg(id)).toStdString()));
        } else {
            // The memory of an earlier run keeps its images: a database source.
            source = path("nogui-png/LTM.db");
            QVERIFY2(QFileInfo::exists(source), "windowAndNoGuiGiveTheSameFigures runs first");
        }
        const QString name = "source" + option;
        const Result r = run({"--ini", settingsFile(name), "--working-dir", path(name), option, source,
                              "--ground-truth", path("truth.png"), "--no-gui"});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QString("Images processed: %1").arg(_count)), qPrintable(r.out));
        QVERIFY2(r.out.contains("Recall at 100% precision"), qPrintable(r.out));
    }

    void badGroundTruthStopsTheRunAtOnce_data()
    {
        QTest::addColumn<bool>("noGui");
        QTest::addColumn<QByteArray>("truth");
        QTest::addColumn<QString>("says");
        // One value more than there are images: _count times "0," and a final "0". The loop below
        // repeats the row _count + 1 times, so the matrix is square and well formed, and only its
        // size is wrong for the source.
        const QByteArray tooLarge = QByteArray("0,").repeated(_count) + "0\n";
        QByteArray mismatched;
        for (int i = 0; i <= _count; ++i)
            mismatched += tooLarge;
        for (bool noGui : {true, false}) {
            const char* mode = noGui ? "without a window" : "with the window";
            QTest::newRow(QByteArray("mismatched, ") + mode)
                << noGui << mismatched
                << QString("matrix of %1 images but the source has %2").arg(_count + 1).arg(_count);
            // The first row sets a width of two and the second has one value, so the error can be
            // reported from the file alone.
            QTest::newRow(QByteArray("malformed, ") + mode) << noGui << QByteArray("0,1\n1\n") << "row 2 has 1 values";
        }
    }
    void badGroundTruthStopsTheRunAtOnce()
    {
        QFETCH(bool, noGui);
        QFETCH(QByteArray, truth);
        QFETCH(QString, says);
        const QString file = path("bad-truth.csv");
        QFile f(file);
        // The rows of this test share one file name, and the malformed text is much shorter than
        // the matrix before it. Truncating removes the old remainder.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(truth);
        // Closing flushes the text to disk before the program reads it.
        f.close();
        QStringList arguments = datasetArguments("bad", file);
        arguments << (noGui ? "--no-gui" : "--exit-at-end");
        const Result r = run(arguments);
        // Exactly 1 is wanted: run() gives -1 for a crash or a timeout, so a program that hung on
        // the bad truth fails here too.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY2(!r.out.contains("Images processed"), "nothing was run");
    }
};

ZELMAR_TEST_MAIN(TestDatasets)
#include "tst_datasets.moc"
