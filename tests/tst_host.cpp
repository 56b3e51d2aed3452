#include <QtTest>

#include <korvo/UEventsManager.h>
#include <zelmar/core/Events.h>

#include "HostOptions.h"
#include "RunProgress.h"
#include "RunSummary.h"
#include "TestSupport.h"

using namespace zelmar;
using namespace zelmar::host;

namespace {

void writeText(const QString& path, const QString& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

Statistics record(int id, int loopClosureId, bool rejected)
{
    Statistics s;
    s.setRefImageId(id);
    s.setLoopClosureId(loopClosureId);
    if (rejected)
        s.addStatistic(Statistics::kLoopRejectedHypothesis(), 1);
    return s;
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
        QVERIFY(parseHostOptions({"zelmar", "--start", "--exit-at-end", "--images", dir.path(), "--ini", "a.ini",
                                  "--working-dir", "wd"},
                                 o, message, code));
        QVERIFY(o.start && o.exitAtEnd && !o.monitor && !o.demo);
        QCOMPARE(o.imagesDirectory, QDir(dir.path()).absolutePath());
        QVERIFY(QFileInfo(o.iniFile).isAbsolute());
        QVERIFY(o.iniFile.endsWith("/a.ini"));
        QCOMPARE(o.workingDirectory, QDir("wd").absolutePath());
    }

    void datasetOptionsAreParsed()
    {
        QTemporaryDir dir;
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
        QVERIFY(o.noGui && o.usbDevice < 0);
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
        QTest::newRow("known total") << 100 << 400 << 10.0 << 7 << "100/400 images, 10.0 images/s, 0:30 left, 7 loop closures";
        QTest::newRow("hours left") << 10 << 40000 << 10.0 << 1 << "10/40000 images, 1.0 images/s, 11:06:30 left, 1 loop closure";
        QTest::newRow("unknown total") << 5 << -1 << 2.0 << 0 << "5 images, 2.5 images/s, 0 loop closures";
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
        QTest::newRow("help") << QStringList{"zelmar", "--help"} << 0 << "--exit-at-end";
        QTest::newRow("unknown option") << QStringList{"zelmar", "--bogus"} << 1 << "bogus";
        QTest::newRow("missing value") << QStringList{"zelmar", "--ini"} << 1 << "ini";
        QTest::newRow("stray argument") << QStringList{"zelmar", "file"} << 1 << "Unexpected argument: file";
        QTest::newRow("monitor and start") << QStringList{"zelmar", "--monitor", "--start"} << 1 << "--monitor";
        QTest::newRow("demo and images") << QStringList{"zelmar", "--demo", "--images", "/"} << 1 << "--demo";
        QTest::newRow("missing images dir") << QStringList{"zelmar", "--images", "/no/such/dir"} << 1
                                            << "does not exist";
        QTest::newRow("two sources") << QStringList{"zelmar", "--images", "/", "--usb", "0"} << 1 << "one source";
        QTest::newRow("demo and video") << QStringList{"zelmar", "--demo", "--video", "/etc/hostname"} << 1
                                        << "--demo";
        QTest::newRow("missing video") << QStringList{"zelmar", "--video", "/no/such.avi"} << 1 << "does not exist";
        QTest::newRow("database is a folder") << QStringList{"zelmar", "--database", "/"} << 1 << "not a file";
        QTest::newRow("usb not a number") << QStringList{"zelmar", "--usb", "first"} << 1 << "device number";
        QTest::newRow("negative usb") << QStringList{"zelmar", "--usb", "-1"} << 1 << "device number";
        QTest::newRow("missing ground truth") << QStringList{"zelmar", "--ground-truth", "/no/truth.txt"} << 1
                                              << "does not exist";
        QTest::newRow("monitor without a window") << QStringList{"zelmar", "--monitor", "--no-gui"} << 1
                                                  << "--monitor";
        QTest::newRow("export into a file") << QStringList{"zelmar", "--export", "/etc/hostname"} << 1 << "is a file";
    }
    void badOrInformativeCommandLinesStop()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        HostOptions o;
        QString message;
        int code = -1;
        QVERIFY(!parseHostOptions(arguments, o, message, code));
        QCOMPARE(code, exitCode);
        QVERIFY2(message.contains(says), qPrintable(message));
    }

    void summaryTalliesPublishedRecords()
    {
        RunSummary summary;
        UEventsManager::addHandler(&summary);
        UEventsManager::post(new ZelmarEvent(record(1, 0, false)));
        UEventsManager::post(new ZelmarEvent(record(2, 0, true)));
        UEventsManager::post(new ZelmarEvent(record(3, 1, false)));
        UEventsManager::post(new ZelmarEventInit(ZelmarEventInit::kInfo, "ignored"));
        UEventsManager::flush();
        QCOMPARE(summary.processed(), 3);
        QCOMPARE(summary.accepted(), 1);
        QCOMPARE(summary.rejected(), 1);
        QCOMPARE(summary.acceptedClosures(), (std::map<int, int>{{3, 1}}));
        const QString text = summary.text();
        QVERIFY(text.contains("Images processed: 3"));
        QVERIFY(text.contains("Loop closures accepted: 1"));
        QVERIFY(text.contains("Loop closures rejected: 1"));
        QVERIFY(!text.contains("Precision"));

        QTemporaryDir dir;
        writeText(dir.filePath("truth.txt"), "# id revisited\n1\n2\n3 1\n");
        const QString scored = summary.text(dir.filePath("truth.txt"));
        QVERIFY2(scored.contains("Precision: 1.000") && scored.contains("Recall: 1.000"), qPrintable(scored));
        QVERIFY(summary.text(dir.filePath("missing.txt")).contains("No precision and recall"));
    }
};

ZELMAR_TEST_MAIN(TestHost)
#include "tst_host.moc"
