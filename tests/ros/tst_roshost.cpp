// ctest-labels: ros
// The host program's ROS options, and a bag played through the host.
#include <QtTest>

#include <QProcess>
#include <QProcessEnvironment>

#include <cv_bridge/cv_bridge.h>
#include <rosbag/bag.h>
#include <sensor_msgs/Image.h>

#include <QLabel>
#include <QSettings>

#include "HostOptions.h"
#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "RosHost.h"
#include "TestSupport.h"
#include "zelmar/core/DemoSequence.h"
#include "zelmar/core/Parameters.h"
#include "zelmar/core/Zelmar.h"

using namespace zelmar;
using namespace zelmar::host;

// Options and RosHost are exercised in this process, while hostPlaysABagToItsEnd starts the built
// host program as a child. Both kinds of test read the bag that initTestCase writes, so _bag is
// empty until that slot has run.
class TestRosHost : public QObject {
    Q_OBJECT

private:
    // Holds the bag and the "work" directories; QTemporaryDir deletes the whole tree when the test
    // object is destroyed.
    QTemporaryDir _dir;
    QString _bag;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // A settings file naming the working directory: no first-run notice.
        const QString workingDirectory = QString::fromStdString(Parameters::getDefaultWorkingDirectory());
        QVERIFY(QDir().mkpath(workingDirectory));
        QSettings settings(QString::fromStdString(Zelmar::getIniFilePath()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Core/Zelmar/WorkingDirectory"), workingDirectory);
        // Writes the file out at once, so that a host program started by a later slot finds the
        // setting on disk.
        settings.sync();
        _bag = _dir.filePath("demo.bag");
        DemoSequence::Options options;
        // The rows of hostPlaysABagToItsEnd expect "Images processed: 24" from this bag; a change
        // of the lap length changes that number too.
        options.imagesPerLap = 12;
        const DemoSequence sequence(options);
        rosbag::Bag bag(_bag.toStdString(), rosbag::bagmode::Write);
        // Ids start at 1, and image id is recorded at 1 + id seconds: 2 s, 3 s and so on. The bag
        // is closed by its destructor at the end of this slot, so its index is complete before a
        // test opens it.
        for (int id = 1; id <= sequence.imagesCount(); ++id)
            bag.write("/camera/image", ::ros::Time(1.0 + id),
                      cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
    }

    void badRosCommandLinesStop_data()
    {
        // Each row is a command line with the program name first, and a piece of text its refusal
        // has to contain. Most rows name x.bag without creating it and still expect an option's
        // name, so a conflict of options must be reported even when the bag is absent.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("ros without monitor") << QStringList{"zelmar", "--ros"} << "--monitor";
        QTest::newRow("node without monitor") << QStringList{"zelmar", "--ros-node", "/n"} << "--monitor";
        QTest::newRow("bag without topic") << QStringList{"zelmar", "--bag", "x.bag"} << "--topic";
        QTest::newRow("topic without bag") << QStringList{"zelmar", "--topic", "/t"} << "--topic";
        QTest::newRow("bag and monitor") << QStringList{"zelmar", "--monitor", "--bag", "x.bag", "--topic", "/t"}
                                         << "--monitor";
        QTest::newRow("bag and demo") << QStringList{"zelmar", "--demo", "--bag", "x.bag", "--topic", "/t"}
                                      << "--demo";
        QTest::newRow("missing bag") << QStringList{"zelmar", "--bag", "/no/such.bag", "--topic", "/t"}
                                     << "does not exist";
        QTest::newRow("bag and video") << QStringList{"zelmar", "--bag", "x.bag", "--topic", "/t", "--video", "v.avi"}
                                       << "--video";
        QTest::newRow("bag and database")
            << QStringList{"zelmar", "--no-gui", "--bag", "x.bag", "--topic", "/t", "--database", "m.db"}
            << "--database";
        QTest::newRow("bag and usb") << QStringList{"zelmar",  "--no-gui", "--bag", "x.bag",
                                                    "--topic", "/t",       "--usb", "0"}
                                     << "--usb";
    }
    void badRosCommandLinesStop()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        HostOptions options;
        QString message;
        // Starts at a value the test does not expect, so the comparison with 1 shows that the
        // parser set it.
        int code = -1;
        QVERIFY(!parseHostOptions(arguments, options, message, code));
        QCOMPARE(code, 1);
        QVERIFY2(message.contains(says), qPrintable(message));
    }

    void rosOptionsAreRead()
    {
        HostOptions options;
        QString message;
        int code = -1;
        QVERIFY(parseHostOptions({"zelmar", "--monitor", "--ros", "--ros-node", "/robot/zelmar"}, options, message,
                                 code));
        QVERIFY(options.ros.monitorNode);
        QCOMPARE(options.ros.node, QString("/robot/zelmar"));
        // The same options object goes through a second parse, and the checks after it look at the
        // bag fields, which the first command line did not give. The path is the real bag, since a
        // missing one is refused.
        QVERIFY(parseHostOptions({"zelmar", "--bag", _bag, "--topic", "/camera/image"}, options, message, code));
        QCOMPARE(options.ros.bagFile, _bag);
        QCOMPARE(options.ros.bagTopic, QString("/camera/image"));
    }

    void windowNamesTheBagItDisplays()
    {
        auto* window = new MainWindow(new PreferencesDialog());
        window->changeState(MainWindow::kMonitoring);
        RosHostOptions options;
        options.bagFile = _bag;
        options.bagTopic = "/camera/image";
        RosHost host(options);
        QString error;
        // prepare() comes before start() and gets an empty command line: the options were filled
        // in by hand above.
        QVERIFY2(host.prepare(0, nullptr, error), qPrintable(error));
        QVERIFY2(host.start(window, _dir.filePath("work"), error), qPrintable(error));
        // The texts are copied out while the window exists and checked after the clean-up. A
        // failing Qt Test macro returns from the slot at once, which here would leave the host
        // running and the window undeleted.
        const QString text = window->findChild<QLabel*>("label_status_source")->toolTip();
        const QString kind = window->findChild<QLabel*>("label_stats_source")->text();
        window->resize(1000, 700);
        window->show();
        test::saveScreenshot(window, "bag_source");
        // The host was given the window's pointer in start(), so it is stopped before the window
        // is deleted.
        host.stop();
        delete window;
        QVERIFY2(text.contains(_bag) && text.contains("/camera/image") && !text.contains("USB"), qPrintable(text));
        QCOMPARE(kind, QString("ROS bag"));
    }

    void hostPlaysABagToItsEnd_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<bool>("window");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // Each topic is played once with a window and once without, and both ways must agree on
        // the exit code and on the text.
        QTest::newRow("image topic") << "/camera/image" << true << 0 << "Images processed: 24";
        QTest::newRow("no such topic") << "/nothing" << true << 1 << "no readable images";
        QTest::newRow("image topic, no window") << "/camera/image" << false << 0 << "Images processed: 24";
        QTest::newRow("no such topic, no window") << "/nothing" << false << 1 << "no readable images";
    }
    void hostPlaysABagToItsEnd()
    {
        QFETCH(QString, topic);
        QFETCH(bool, window);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QDir().mkpath(_dir.filePath("work"));
        QProcess host;
        // The expected text may come on standard output or standard error; merged, one read covers
        // both.
        host.setProcessChannelMode(QProcess::MergedChannels);
        // The texts checked are the untranslated ones, whatever the user's language.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LC_ALL", "C");
        environment.insert("LANGUAGE", "C");
        host.setProcessEnvironment(environment);
        // With a window the program is told to end after the last image by --exit-at-end; the
        // other rows run with --no-gui. Either way it has to finish by itself, as the test sends
        // it no signal.
        host.start(ZELMAR_HOST_PATH,
                   QStringList{"--bag", _bag, "--topic", topic, "--working-dir", _dir.filePath("work")} +
                       (window ? QStringList{"--exit-at-end"} : QStringList{"--no-gui"}));
        QVERIFY(host.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(host.readAll());
        QCOMPARE(host.exitCode(), exitCode);
        // On failure only the last 2000 characters are printed, to keep the test log readable.
        QVERIFY2(output.contains(says), qPrintable(output.right(2000)));
    }
};

ZELMAR_TEST_MAIN(TestRosHost)
#include "tst_roshost.moc"
