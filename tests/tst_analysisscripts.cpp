/*
 * Writes statistics logs through StatisticsLog and checks them twice: as plain text read back line
 * by line, and through the Octave scripts that users run on them. Each test that writes a log
 * works in its own temporary directory, and the log object is closed or destroyed before its final
 * content is read. The script tests start Octave as a child process in that directory, let it
 * print its results and compare the printed text. They are skipped when Octave is not found, and
 * they take the scripts from the directory named by ZELMAR_SOURCE_DIR.
 */
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>

#include <zelmar/core/StatisticsLog.h>

#include "TestSupport.h"

using namespace zelmar;

namespace {

Statistics record(int id, int loopClosureId, float totalMs)
{
    Statistics s;
    s.setExtended(true);
    s.setRefImageId(id);
    s.setLoopClosureId(loopClosureId);
    s.setRefWords({{1, cv::KeyPoint(1, 1, 4)}, {2, cv::KeyPoint(2, 2, 4)}});
    s.addStatistic(Statistics::kTimingTotal(), totalMs);
    s.addStatistic(Statistics::kMemoryWorking_memory_size(), float(id));
    s.addStatistic(Statistics::kKeypointDictionary_size(), float(10 * id));
    return s;
}

// Empty parts are dropped, so the newline ending the last record does not count as a line. A file
// that cannot be opened gives an empty list, which the callers' size checks turn into a failure.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A failed QVERIFY here returns from this helper only: the test is marked as failed, but its
// caller runs on.
void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

} // namespace

class TestAnalysisScripts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logHasAHeaderAndOneLinePerRecord()
    {
        QTemporaryDir dir;
        {
            StatisticsLog log;
            QVERIFY(log.open(dir.path().toStdString()));
            QVERIFY(log.write(record(1, 0, 12.5f)));
            QVERIFY(log.write(record(2, 1, 7.0f)));
        }
        const QStringList lines = readLines(dir.filePath(StatisticsLog::fileName()));
        QCOMPARE(lines.size(), 3);
        // The two characters of "% " are cut off first; otherwise the lone "%" would be a column
        // of its own and shift every name one place from its value.
        const QStringList columns = lines[0].mid(2).split(' ');
        QCOMPARE(lines[0].left(2), QString("% "));
        QCOMPARE(columns.size(), int(StatisticsLog::columns().size()));
        const int total = columns.indexOf("Timing/Total/ms");
        // indexOf() gives -1 for a missing name, so this also guards the use of total as an index
        // below.
        QVERIFY(total >= 4);
        const QStringList second = lines[2].split(' ');
        QCOMPARE(second.size(), columns.size());
        QCOMPARE(second[0], QString("2"));
        QCOMPARE(second[1], QString("1"));
        QCOMPARE(second[2], QString("2"));
        QCOMPARE(second[total], QString("7"));
        // record() never sets this statistic: a column without a value in the record is written as
        // 0, which keeps the lines equally long.
        QCOMPARE(second[columns.indexOf("Loop/RejectedHypothesis/")], QString("0"));
    }

    void appendingContinuesOnlyALogWithTheSameColumns()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(StatisticsLog::fileName());
        {
            StatisticsLog log;
            QVERIFY(log.open(dir.path().toStdString()));
            QVERIFY(log.write(record(1, 0, 1)));
        }
        {
            StatisticsLog log;
            QVERIFY(log.open(dir.path().toStdString(), true));
            QVERIFY(log.write(record(2, 0, 1)));
        }
        // One header and two records: the second open added no header of its own.
        QCOMPARE(readLines(path).size(), 3);

        writeText(path, "% ImageId Other\n1 2\n");
        {
            StatisticsLog log;
            QVERIFY(log.open(dir.path().toStdString(), true));
            QVERIFY(log.write(record(3, 0, 1)));
        }
        // The header differs, so record 3 starts a new log (header and one record) and the old
        // content moves to the ".old" file checked next.
        QCOMPARE(readLines(path).size(), 2);
        QCOMPARE(readLines(path + ".old"), QStringList({"% ImageId Other", "1 2"}));

        StatisticsLog fresh;
        QVERIFY(fresh.open(dir.path().toStdString(), false));
        fresh.close();
        // Without appending, even a log with matching columns is started again, leaving the header
        // alone.
        QCOMPARE(readLines(path).size(), 1);
        QVERIFY(!fresh.write(record(4, 0, 1)));
    }

    void unwritableDirectoryIsReported()
    {
        StatisticsLog log;
        // /proc takes no new directories, even from root, so this also holds where the tests run
        // as root.
        QVERIFY(!log.open("/proc/zelmar-cannot-exist"));
        QVERIFY(!log.isOpen());
    }

    void scriptsComputePrecisionRecallAndPlotTheLog()
    {
        const QString octave = QStandardPaths::findExecutable("octave");
        if (octave.isEmpty())
            QSKIP("GNU Octave is not installed");
        const QString scripts = qEnvironmentVariable("ZELMAR_SOURCE_DIR") + "/share/zelmar";
        // Stops here when ZELMAR_SOURCE_DIR is unset or wrong, rather than with an Octave error
        // that is harder to read.
        QVERIFY(QFile::exists(scripts + "/importfile.m"));

        QTemporaryDir dir;
        {
            // Images 1-4 new places; 5 revisits 1 (or 2), 6 revisits 2, 7 revisits 3, 8 new.
            // Accepted: 5->2 right, 6->4 wrong, 7 none, 8->1 wrong.
            StatisticsLog log;
            QVERIFY(log.open(dir.path().toStdString()));
            const int closures[] = {0, 0, 0, 0, 2, 4, 0, 1};
            for (int i = 0; i < 8; ++i)
                QVERIFY(log.write(record(i + 1, closures[i], 5.0f + i)));
        }
        // A line holds an image and the places it may rightly close with: 5 may match 1 or 2,
        // while 8 alone means a new place.
        writeText(dir.filePath("truth.txt"), "% id revisited...\n1\n2\n3\n4\n5 1 2\n6 2\n7 3\n8\n");

        QProcess process;
        process.setWorkingDirectory(dir.path());
        // Both arguments go into one arg() call, so a "%2" inside the scripts' path is not
        // replaced in turn. The file names are relative and rely on the working directory set
        // above.
        process.start(octave, {"--no-gui", "--norc", "--quiet", "--eval",
                               QString("addpath('%1'); [p, r, tp, fp, fn] = getPrecisionRecall('%2', 'truth.txt'); "
                                       "printf('result %g %g %d %d %d\\n', p, r, tp, fp, fn); "
                                       "d = importfile('%2'); printf('rows %d total %g\\n', numel(d.ImageId), "
                                       "d.Timing_Total_ms(end)); "
                                       "graphics_toolkit('gnuplot'); showlogs('%2', 'figure.svg');")
                                   .arg(scripts, StatisticsLog::fileName())});
        // Also false when Octave could not be started.
        QVERIFY(process.waitForFinished(120000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(process.exitCode() == 0, qPrintable(out + process.readAllStandardError()));
        // One of three accepted closures is right, so precision is 1/(1+2). Images 6 and 7 miss
        // the place they revisit, so recall is 1/(1+2) too; 8 has nothing to miss and counts only
        // as a false positive.
        QVERIFY2(out.contains("result 0.333333 0.333333 1 2 2"), qPrintable(out));
        // The last record has i = 7, so its total is 5 + 7 = 12 ms.
        QVERIFY2(out.contains("rows 8 total 12"), qPrintable(out));
        QFile figure(dir.filePath("figure.svg"));
        QVERIFY(figure.open(QIODevice::ReadOnly));
        QVERIFY(figure.read(256).contains("<svg"));
    }

    // A second run in the same working directory: places 101.. for the
    // source's images 1..; the same closures as above, and 3 -> 1, a place
    // of the earlier session the log does not hold, left out.
    void scriptsScoreASecondRunByPositionInTheSource()
    {
        const QString octave = QStandardPaths::findExecutable("octave");
        if (octave.isEmpty())
            QSKIP("GNU Octave is not installed");
        const QString scripts = qEnvironmentVariable("ZELMAR_SOURCE_DIR") + "/share/zelmar";
        QTemporaryDir dir;
        {
            StatisticsLog log;
            QVERIFY(log.open(dir.path().toStdString()));
            const int closures[] = {0, 0, 1, 0, 102, 104, 0, 101};
            for (int i = 0; i < 8; ++i) {
                Statistics s = record(101 + i, closures[i], 1.0f);
                // Ties the place id to the truth file's numbering: place 102 is source image 2, so
                // 105 -> 102 is scored as 5 -> 2.
                s.addStatistic(Statistics::kSource_image_id(), float(i + 1));
                QVERIFY(log.write(s));
            }
        }
        writeText(dir.filePath("truth.txt"), "1\n2\n3\n4\n5 1 2\n6 2\n7 3\n8\n");
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(octave, {"--no-gui", "--norc", "--quiet", "--eval",
                               QString("addpath('%1'); [p, r, tp, fp, fn] = getPrecisionRecall('%2', 'truth.txt'); "
                                       "printf('result %g %g %d %d %d\\n', p, r, tp, fp, fn);")
                                   .arg(scripts, StatisticsLog::fileName())});
        QVERIFY(process.waitForFinished(120000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        QVERIFY2(process.exitCode() == 0, qPrintable(out + process.readAllStandardError()));
        // The same figures as in the first run show that 103 -> 1 was left out; counted as wrong,
        // it would give 3 false positives and a precision of 1/4.
        QVERIFY2(out.contains("result 0.333333 0.333333 1 2 2"), qPrintable(out));
    }

    void scriptsRejectABadLog()
    {
        const QString octave = QStandardPaths::findExecutable("octave");
        if (octave.isEmpty())
            QSKIP("GNU Octave is not installed");
        const QString scripts = qEnvironmentVariable("ZELMAR_SOURCE_DIR") + "/share/zelmar";
        QTemporaryDir dir;
        // Numbers without the "% " header line that a log starts with.
        writeText(dir.filePath("bad.txt"), "1 2 3\n");
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(octave, {"--no-gui", "--norc", "--quiet", "--eval",
                               QString("addpath('%1'); importfile('bad.txt');").arg(scripts)});
        QVERIFY(process.waitForFinished(120000));
        QVERIFY(process.exitCode() != 0);
        // The exit code alone would also be non-zero if importfile were not found, so the message
        // is checked as well.
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("is not a statistics log"));
    }
};

// The Octave processes inherit the temporary HOME that this main() sets up.
ZELMAR_TEST_MAIN(TestAnalysisScripts)
#include "tst_analysisscripts.moc"
