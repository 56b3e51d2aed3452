// ctest-labels: ros
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>

#include <QLabel>
#include <QProcess>
#include <QSettings>

#include <cv_bridge/cv_bridge.h>
#include <ros/ros.h>
#include <rosbag/bag.h>
#include <opencv2/imgcodecs.hpp>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <std_msgs/Float64MultiArray.h>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>

#include "MainWindow.h"
#include "PreferencesDialog.h"
#include "RosTestMaster.h"
#include "TestSupport.h"
#include "zelmar/core/Camera.h"
#include "zelmar/core/DemoSequence.h"
#include "zelmar/core/Events.h"
#include "zelmar/core/Parameters.h"
#include "zelmar/core/Zelmar.h"
#include "zelmar/ros/CameraTopic.h"
#include "zelmar/ros/MonitorBridge.h"
#include "zelmar/ros/RemoteProtocol.h"
#include "zelmar/ros/StatisticsCodec.h"

using namespace zelmar;
using zelmar::ros::MonitorBridge;

namespace {

// NodeProcess passes this topic to the node by default and the test publishes on it; were the two
// to differ, the node would wait for images that never come.
const char* const kImageTopic = "/zelmar_test/image";
// The leading slash makes the name absolute, so the same string also serves as the prefix of the
// result topic.
const char* const kNodeName = "/zelmar_node";

// Waits for done() in short steps (QTRY's steps of 50 ms add up over a
// sequence of images); false on time out.
template <typename F>
bool waitUntil(F done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The time is looked at only after done() has said no, so a condition that already holds
        // gives true even with a timeout of 0.
        if (clock.elapsed() > timeoutMs)
            return false;
        // Lets queued signals and events of this thread run while it waits; without it, a
        // condition that depends on them would never come true.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
    }
    return true;
}

DemoSequence::Options demoOptions()
{
    DemoSequence::Options options;
    options.imagesPerLap = 30;
    return options;
}

// The verdicts of the records reaching this process's bus, and its log events.
class RecordTally : public UEventsHandler {
public:
    RecordTally() { UEventsManager::addHandler(this); }
    // The destructor's body runs before the members are destroyed, so the object leaves the bus
    // while its mutex and map still exist.
    ~RecordTally() override { UEventsManager::removeHandler(this); }
    int records() const { return _records; }
    std::map<int, int> accepted() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _accepted;
    }
    QStringList logs() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _logs;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        // The static_cast below checks nothing at run time, so the class name has to be compared
        // first.
        if (event->getClassName() == "ZelmarEvent") {
            const Statistics& stats = static_cast<const ZelmarEvent*>(event)->getStats();
            std::lock_guard<std::mutex> lock(_mutex);
            // An id of 0 or less is counted as a record but not as a loop closure: image 31
            // closing with image 1 stores _accepted[31] = 1, while an id of 0 leaves the map as it
            // is.
            if (stats.loopClosureId() > 0)
                _accepted[stats.refImageId()] = stats.loopClosureId();
            // Raised after the verdict is stored: records() takes no lock, and a caller that sees
            // it reach n must find the n-th verdict in accepted().
            ++_records;
        } else if (event->getClassName() == "ULogEvent") {
            std::lock_guard<std::mutex> lock(_mutex);
            _logs << QString::fromStdString(static_cast<const ULogEvent*>(event)->getMsg());
        }
    }

private:
    mutable std::mutex _mutex;
    std::atomic<int> _records{0};
    std::map<int, int> _accepted;
    QStringList _logs;
};

// The first pixel of every image a camera posts.
class ImageValues : public UEventsHandler {
public:
    ImageValues() { UEventsManager::addHandler(this); }
    ~ImageValues() override { UEventsManager::removeHandler(this); }
    std::vector<int> values() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _values;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        if (event->getClassName() != "ImageEvent")
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        // Reading a cv::Vec3b needs an 8-bit image of three channels. The test fills each image
        // with one value, so a single pixel tells which image came through.
        _values.push_back(static_cast<const ImageEvent*>(event)->image().at<cv::Vec3b>(0, 0)[0]);
    }

private:
    mutable std::mutex _mutex;
    std::vector<int> _values;
};

// The node's results as it publishes them.
class ResultListener {
public:
    // The callback is served by the spinner threads that initTestCase() starts, so results come in
    // while the test thread publishes or waits. The subscription lives on in _subscriber after the
    // local handle is gone.
    ResultListener()
    {
        ::ros::NodeHandle handle;
        _subscriber = handle.subscribe<std_msgs::Float64MultiArray>(
            std::string(kNodeName) + "/" + zelmar::ros::topic::kResult, 100,
            [this](const std_msgs::Float64MultiArrayConstPtr& m) { receive(*m); });
    }
    int results() const { return _results; }
    int rejected() const { return _rejected; }
    bool wellFormed() const { return _wellFormed; }
    std::map<int, int> accepted() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _accepted;
    }

private:
    void receive(const std_msgs::Float64MultiArray& message)
    {
        using namespace zelmar::ros;
        // The sizes are checked before anything is indexed. A message of another shape clears the
        // flag for good and is not counted, so a test waiting for that result times out.
        if (message.data.size() != kResultFieldCount || message.layout.dim.size() != 1 ||
            message.layout.dim[0].label != resultLayoutLabel()) {
            _wellFormed = false;
            return;
        }
        std::lock_guard<std::mutex> lock(_mutex);
        // The array carries doubles only: flags are read as zero or not zero, and the ids are cast
        // back to int.
        if (message.data[kResultAccepted] != 0)
            _accepted[static_cast<int>(message.data[kResultImageId])] =
                static_cast<int>(message.data[kResultLoopClosureId]);
        _rejected += message.data[kResultRejected] != 0 ? 1 : 0;
        // Counted last, so that once results() has reached n the verdict of that message is
        // already in the map.
        ++_results;
    }

    mutable std::mutex _mutex;
    ::ros::Subscriber _subscriber;
    std::atomic<int> _results{0};
    std::atomic<int> _rejected{0};
    std::atomic<bool> _wellFormed{true};
    std::map<int, int> _accepted;
};

// The node program on the test's image topic, stopped with the object.
class NodeProcess {
public:
    // The source is the test's image topic unless the arguments say otherwise.
    explicit NodeProcess(const QString& workingDirectory, const QStringList& source = {"--topic", kImageTopic})
    {
        QDir().mkpath(workingDirectory);
        // Merging standard error into standard output lets output() find log lines whichever
        // channel they were written to.
        _process.setProcessChannelMode(QProcess::MergedChannels);
        // The __name remapping takes a name without a slash, so mid(1) turns "/zelmar_node" into
        // "zelmar_node"; in the root namespace this resolves to kNodeName again.
        _process.start(ZELMAR_NODE_PATH, source + QStringList{"--working-directory", workingDirectory,
                                                              QString("__name:=") + QString(kNodeName).mid(1)});
    }
    bool finished(int timeoutMs) { return _process.waitForFinished(timeoutMs); }
    // A crash gives -1, so it can't pass for a normal end with code 0.
    int exitCode() const { return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1; }
    ~NodeProcess() { stop(); }
    bool started() { return _process.waitForStarted(10000); }
    // Everything the node wrote so far.
    QString output()
    {
        // readAll() hands out each byte once, so the text is gathered here. A phrase that arrives
        // in two pieces is still found by a later call.
        _output += QString::fromLocal8Bit(_process.readAll());
        return _output;
    }
    void kill()
    {
        // On Unix this is SIGKILL, which a process can't catch: the node gets no chance to sign
        // off from the master, and that is what the lost connection test needs.
        _process.kill();
        _process.waitForFinished(5000);
    }
    // Asks the node to end as a user would (SIGTERM); its exit code.
    int stop()
    {
        // The destructor calls stop() again after a test that has already stopped the node; there
        // is then nothing left to end.
        if (_process.state() == QProcess::NotRunning)
            return _process.exitCode();
        _process.terminate();
        // A node that ignores SIGTERM for ten seconds is killed and reported as -1, which fails a
        // test expecting 0.
        if (!_process.waitForFinished(10000)) {
            _process.kill();
            _process.waitForFinished(5000);
            return -1;
        }
        return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
    }

private:
    QProcess _process;
    QString _output;
};

} // namespace

// Checks the ROS side from the inside out: first the texts of commands, parameters and statistics,
// then the camera topic within this process, and last the node as a separate program, fed by topic
// or by bag and watched through MonitorBridge. Qt Test runs the slots in the order of their
// declaration, between initTestCase() and cleanupTestCase(), so they share one master and one
// spinner. The test of equal loop closures takes its expected values from inProcessRun(), not from
// fixed numbers.
class TestRosNode : public QObject {
    Q_OBJECT

private:
    // Declared first and so destroyed last: the master's directory and those of the nodes lie
    // inside it.
    QTemporaryDir _dir;
    test::RosTestMaster _master;
    std::unique_ptr<::ros::AsyncSpinner> _spinner;
    // What revisitedIds() gives for each image id; the local and the remote score are both
    // measured against it.
    std::map<int, std::vector<int>> _truth;
    // Kept apart from the returned map, so that a run which stopped early can be told from one
    // which found few loop closures.
    int _referenceRecords = 0;

    // The loop closures of the core in this process, image after image.
    std::map<int, int> inProcessRun(const DemoSequence& sequence)
    {
        RecordTally tally;
        const ParametersMap parameters{
            {Parameters::kZelmarWorkingDirectory(), _dir.filePath("local").toStdString()}};
        QDir().mkpath(_dir.filePath("local"));
        // The keypoint treatment gets the complete defaults with the changes laid over them, while
        // the core is given the changes alone.
        ParametersMap all = Parameters::getDefaultParameters();
        for (const auto& [key, value] : parameters)
            all[key] = value;
        CamKeypointTreatment treatment(all);
        Zelmar core(parameters);
        UEventsManager::addHandler(&core);
        core.start();
        for (int id = 1; id <= sequence.imagesCount(); ++id) {
            const cv::Mat image = sequence.image(id);
            std::vector<cv::KeyPoint> keypoints;
            cv::Mat descriptors;
            treatment.process(image, keypoints, descriptors);
            UEventsManager::post(new ImageEvent(image, id, keypoints, descriptors));
            // The next image is posted only when the record of this one is in: image 3 waits for
            // three records. On a time out the loop ends early, and the caller notices because
            // _referenceRecords stays below the number of images.
            if (!waitUntil([&] { return tally.records() >= id; }))
                break;
        }
        // The core is a local object, so it leaves the bus and is killed before the end of the
        // function destroys it.
        UEventsManager::removeHandler(&core);
        core.kill();
        UEventsManager::flush();
        _referenceRecords = tally.records();
        return tally.accepted();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        // A settings file naming the working directory: no first-run notice.
        const QString workingDirectory = QString::fromStdString(Parameters::getDefaultWorkingDirectory());
        QVERIFY(QDir().mkpath(workingDirectory));
        QSettings settings(QString::fromStdString(Zelmar::getIniFilePath()), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Core/Zelmar/WorkingDirectory"), workingDirectory);
        // Writes the file now instead of leaving it to the destructor of settings at the end of
        // the function.
        settings.sync();
        QString error;
        QVERIFY2(_master.start(_dir.filePath("ros"), error), qPrintable(error));
        // Two threads serve the ROS callbacks, so no test has to spin. A subscriber's data can
        // therefore change while the test thread reads it, hence the mutexes and atomics above.
        _spinner = std::make_unique<::ros::AsyncSpinner>(2);
        _spinner->start();
    }

    void cleanupTestCase()
    {
        // The callback threads stop first, so none is still at work when the master goes away.
        _spinner->stop();
        _spinner.reset();
        _master.stop();
    }

    void commandTextsGoBothWays_data()
    {
        // The command travels as an int because a column type has to be known to Qt's metatype
        // system; the test casts it back to the enum.
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("text");
        QTest::newRow("reset") << int(ZelmarEventCmd::kCmdResetMemory) << "" << "reset_memory";
        QTest::newRow("dump") << int(ZelmarEventCmd::kCmdDumpMemory) << "" << "dump_memory";
        QTest::newRow("prediction") << int(ZelmarEventCmd::kCmdDumpPrediction) << "" << "dump_prediction";
        // The path holds a space on purpose: only the first space splits the command from its
        // argument, so "/tmp/a b.dot" has to come back whole.
        QTest::newRow("graph") << int(ZelmarEventCmd::kCmdGenerateGraph) << "/tmp/a b.dot"
                               << "generate_graph /tmp/a b.dot";
        QTest::newRow("delete") << int(ZelmarEventCmd::kCmdDeleteMemory) << "" << "delete_memory";
    }
    void commandTextsGoBothWays()
    {
        QFETCH(int, cmd);
        QFETCH(QString, argument);
        QFETCH(QString, text);
        const ZelmarEventCmd event(static_cast<ZelmarEventCmd::Cmd>(cmd), argument.toStdString());
        QCOMPARE(QString::fromStdString(zelmar::ros::commandText(event)), text);
        ZelmarEventCmd::Cmd parsed;
        std::string parsedArgument;
        QVERIFY(zelmar::ros::parseCommand(text.toStdString(), parsed, parsedArgument));
        QCOMPARE(int(parsed), cmd);
        QCOMPARE(QString::fromStdString(parsedArgument), argument);
    }

    // The two columns have nothing to do with each other: each row pairs one bad command with one
    // bad parameter text. "=1" and "=value" lack a key, the other two lack the equal sign.
    void unknownTextsAreRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("parameters");
        QTest::newRow("empty command") << "" << "=1";
        QTest::newRow("graph without path") << "generate_graph" << "no equal sign";
        QTest::newRow("argument where none is taken") << "dump_memory now" << "Kp/WordsPerImage";
        QTest::newRow("case differs") << "Reset_memory" << "\n=value\n";
    }
    void unknownTextsAreRefused()
    {
        QFETCH(QString, command);
        QFETCH(QString, parameters);
        ZelmarEventCmd::Cmd cmd;
        std::string argument;
        QVERIFY(!zelmar::ros::parseCommand(command.toStdString(), cmd, argument));
        // Filled beforehand to show that a refused text leaves the caller's map as it was.
        ParametersMap map{{"kept", "1"}};
        std::string error;
        QVERIFY(!zelmar::ros::parseParameters(parameters.toStdString(), map, error));
        QVERIFY(!error.empty());
        QCOMPARE(map, (ParametersMap{{"kept", "1"}}));
    }

    void parametersSurviveTheirText()
    {
        // The value "/a=b/c" holds an equal sign itself, so the text must be split at the first
        // one. An empty value is allowed, unlike an empty key.
        const ParametersMap parameters{{"Kp/WordsPerImage", "150"}, {"Zelmar/WorkingDirectory", "/a=b/c"},
                                       {"Kp/DictionaryPath", ""}};
        ParametersMap parsed;
        std::string error;
        QVERIFY(zelmar::ros::parseParameters(zelmar::ros::parametersText(parameters), parsed, error));
        QCOMPARE(parsed, parameters);
    }

    void statisticsRecordSurvivesItsText()
    {
        Statistics stats;
        stats.setRefImageId(42);
        stats.setLoopClosureId(7);
        stats.setExtended(true);
        stats.addStatistic(Statistics::kLoopHighest_hypothesis_value(), 0.75f);
        stats.addStatistic(Statistics::kTimingTotal(), 12.5f);
        // The id -1 shows that a negative key keeps its sign on the way through the text.
        stats.setPosterior({{-1, 0.1f}, {7, 0.75f}, {9, 0.15f}});
        stats.setLikelihood({{7, 2.5f}});
        stats.setWeights({{7, 3}, {9, 1}});
        // Both words have the id 5. The decoded record must hold two entries, and as equal keys
        // keep their order of insertion, the first one is the keypoint at (10, 20).
        stats.setRefWords({{5, cv::KeyPoint(10, 20, 8, 45, 0.5f, 1)}, {5, cv::KeyPoint(11, 21, 9)}});
        stats.setLoopWords({{6, cv::KeyPoint(1, 2, 3)}});
        stats.setActions({{1.0f, 2.0f}, {3.0f}});
        const cv::Mat image(24, 32, CV_8UC3, cv::Scalar(40, 80, 120));
        // This makes only a header over the pixels of image, so image has to outlive ipl.
        IplImage ipl = cvIplImage(image);
        stats.setRefImage(&ipl);

        Statistics decoded;
        std::string error;
        QVERIFY2(zelmar::ros::decodeStatistics(zelmar::ros::encodeStatistics(stats), decoded, error), error.c_str());
        QCOMPARE(decoded.refImageId(), 42);
        QCOMPARE(decoded.loopClosureId(), 7);
        QVERIFY(decoded.extended());
        QCOMPARE(decoded.data(), stats.data());
        // Compared exactly, so values such as 0.1f, which have no finite binary form, must be
        // written with enough digits to come back as the same float.
        QCOMPARE(decoded.posterior(), stats.posterior());
        QCOMPARE(decoded.likelihood(), stats.likelihood());
        QCOMPARE(decoded.weights(), stats.weights());
        QCOMPARE(decoded.getActions(), stats.getActions());
        QCOMPARE(decoded.refWords().size(), std::size_t(2));
        QCOMPARE(decoded.refWords().begin()->first, 5);
        QCOMPARE(decoded.refWords().begin()->second.pt, cv::Point2f(10, 20));
        QCOMPARE(decoded.refWords().begin()->second.angle, 45.0f);
        QCOMPARE(decoded.loopWords().size(), std::size_t(1));
        QVERIFY(decoded.refImage());
        // No loop closure image was set, and the decoder must leave it null instead of making an
        // empty one.
        QVERIFY(!decoded.loopClosureImage());
        // JPEG: close to the original, not equal.
        QVERIFY(cv::norm(cv::cvarrToMat(decoded.refImage()), image, cv::NORM_INF) < 8);
    }

    void textsThatAreNoRecordAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("not json") << "hello";
        QTest::newRow("other json") << "{\"a\": 1}";
        // Two ids stand against one value, so the lists can't be paired.
        QTest::newRow("ids without values") << "{\"refImageId\": 1, \"posteriorIds\": [1, 2], \"posterior\": [0.5]}";
        // Well-formed JSON whose three bytes can't be decoded as an image.
        QTest::newRow("image that is no image") << "{\"refImageId\": 1, \"refImage\": [1, 2, 3]}";
    }
    void textsThatAreNoRecordAreRefused()
    {
        QFETCH(QString, text);
        Statistics stats;
        // Two of the rows carry a refImageId of 1; finding 3 again afterwards proves that a
        // refused text changes nothing in the record, not even the fields that could be read.
        stats.setRefImageId(3);
        std::string error;
        QVERIFY(!zelmar::ros::decodeStatistics(text.toStdString(), stats, error));
        QVERIFY(!error.empty());
        QCOMPARE(stats.refImageId(), 3);
    }

    void busyConsumerKeepsTheNewestImageAndCountsTheOthers_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::newRow("raw") << "/busy/image";
        QTest::newRow("compressed") << "/busy/image/compressed";
    }
    // Sends five images while the consumer claims to be busy, then frees it. Nothing may be posted
    // before that, and afterwards only the newest image, with the value 50, may appear.
    void busyConsumerKeepsTheNewestImageAndCountsTheOthers()
    {
        QFETCH(QString, topic);
        // The camera is given nothing but the topic's name, so the suffix must decide the message
        // type on both sides.
        const bool compressed = topic.endsWith("/compressed");
        ImageValues images;
        // Declared before the camera and so destroyed after it, since the probe holds a reference
        // to it. It is atomic because the probe may be asked from another thread.
        std::atomic<bool> busy{true};
        zelmar::ros::CameraTopic camera(topic.toStdString());
        camera.setBusyProbe([&busy] { return busy.load(); });
        QVERIFY(camera.init());
        UEventsManager::addHandler(&camera);
        camera.start();
        ::ros::NodeHandle handle;
        ::ros::Publisher publisher = compressed ? handle.advertise<sensor_msgs::CompressedImage>(topic.toStdString(), 10)
                                                : handle.advertise<sensor_msgs::Image>(topic.toStdString(), 10);
        // A publisher that doesn't latch sends only to subscribers already connected; images
        // published earlier would be lost and the count would never reach 5.
        QTRY_VERIFY_WITH_TIMEOUT(publisher.getNumSubscribers() > 0, 10000);
        for (int value = 10; value <= 50; value += 10) {
            const cv::Mat image(24, 32, CV_8UC3, cv::Scalar::all(value));
            if (compressed) {
                sensor_msgs::CompressedImage message;
                // PNG is lossless, so the pixel comes back as exactly 50; JPEG could shift it.
                message.format = "png";
                cv::imencode(".png", image, message.data);
                publisher.publish(message);
            } else {
                publisher.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", image).toImageMsg());
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(camera.receivedCount(), 5, 10000);
        // The images 10, 20, 30 and 40 were each replaced by the one after them. The fifth is
        // still held, so it counts as received but not as dropped.
        QCOMPARE(camera.droppedCount(), 4);
        QVERIFY(images.values().empty());
        busy = false;
        QTRY_COMPARE(images.values(), std::vector<int>{50});
        UEventsManager::removeHandler(&camera);
    }

    // Runs the same sequence twice, first through the core in this process and then through the
    // node over ROS, and demands the same accepted loop closures from the node's result topic and
    // from the records the bridge puts on the bus.
    void nodeFindsTheSameLoopClosuresAndTheWindowShowsItsCounters()
    {
        const DemoSequence sequence(demoOptions());
        for (int id = 1; id <= sequence.imagesCount(); ++id)
            _truth[id] = sequence.revisitedIds(id);
        const std::map<int, int> reference = inProcessRun(sequence);
        QCOMPARE(_referenceRecords, sequence.imagesCount());
        // Without this check two empty maps would compare equal, and the test would pass without a
        // single loop closure.
        QVERIFY2(!reference.empty(), "the demo closed no loop in process");

        auto* window = new MainWindow(new PreferencesDialog());
        window->changeState(MainWindow::kMonitoring);
        UEventsManager::addHandler(window);
        // Made after the in-process run, so it counts only what arrives from the node.
        RecordTally tally;
        MonitorBridge bridge(kNodeName);
        QVERIFY(bridge.start());
        ResultListener results;
        ::ros::NodeHandle handle;
        ::ros::Publisher images = handle.advertise<sensor_msgs::Image>(kImageTopic, 10);

        NodeProcess node(_dir.filePath("node"));
        QVERIFY(node.started());
        // Both connections must stand before the first image is sent: an image lost here would
        // leave the results one short, and its record would be missing in the window.
        QTRY_VERIFY_WITH_TIMEOUT(images.getNumSubscribers() > 0, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnected, 15000);
        for (int id = 1; id <= sequence.imagesCount(); ++id) {
            images.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
            // Sent in step with the results, as in inProcessRun(), so the node never has two
            // images waiting and the runs stay comparable. On a time out the message names the
            // image it stuck at.
            QVERIFY2(waitUntil([&] { return results.results() >= id; }), qPrintable(QString::number(id)));
        }
        QVERIFY(results.wellFormed());
        QCOMPARE(results.accepted(), reference);
        const LoopClosureScore local = scoreLoopClosures(_truth, reference);
        const LoopClosureScore remote = scoreLoopClosures(_truth, results.accepted());
        QCOMPARE(remote.precision(), local.precision());
        QCOMPARE(remote.recall(), local.recall());

        // Every record reached the window through the bridge.
        QTRY_COMPARE_WITH_TIMEOUT(tally.records(), sequence.imagesCount(), 10000);
        QCOMPARE(tally.accepted(), reference);
        // The names must match those in the window's form, as the found label is used without a
        // check. A text that is no number reads as 0.
        const auto label = [window](const char* name) { return window->findChild<QLabel*>(name)->text().toInt(); };
        // Retried because the tally may have seen the last record before the window has updated
        // its labels in the event loop.
        QTRY_COMPARE(label("label_stats_imageNumber"), sequence.imagesCount());
        QTRY_COMPARE(label("label_stats_loopClosuresDetected"), int(reference.size()));
        QTRY_COMPARE(label("label_stats_loopClosuresRejected"), results.rejected());
        QCOMPARE(bridge.recordsRefused(), 0);
        window->resize(1200, 800);
        window->show();
        test::saveScreenshot(window, "ros_monitoring");

        // The window's pause reaches the node through the bridge.
        UEventsManager::post(new CameraEvent(CameraEvent::kCmdPause, -1.0f, false));
        QTRY_VERIFY_WITH_TIMEOUT(node.output().contains("Pause asked"), 10000);

        QCOMPARE(node.stop(), 0);
        bridge.stop();
        // The window leaves the bus before it is deleted, so no later event is handed to a
        // destroyed handler.
        UEventsManager::removeHandler(window);
        delete window;
        UEventsManager::flush();
    }

    void nodePlaysABagAndEndsAfterItsLastImage()
    {
        DemoSequence::Options options;
        options.imagesPerLap = 10;
        const DemoSequence sequence(options);
        const QString path = _dir.filePath("node.bag");
        {
            // The inner block closes the bag: its destructor writes the index, which has to be in
            // the file before the node opens it.
            rosbag::Bag bag(path.toStdString(), rosbag::bagmode::Write);
            // The bag is played back in the order of these times. Image 1 is stored at 2 s and
            // image 2 at 3 s, so the order of ids is kept although the message headers carry no
            // time.
            for (int id = 1; id <= sequence.imagesCount(); ++id)
                bag.write("/recorded/image", ::ros::Time(1.0 + id),
                          cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
        }
        // The node starts at once, before any listener could connect: its own
        // tally is the count.
        NodeProcess node(_dir.filePath("bag"), {"--bag", path, "--topic", "/recorded/image"});
        QVERIFY(node.started());
        // Nobody stops the node here; it must end by itself within 30 seconds.
        QVERIFY(node.finished(30000));
        QCOMPARE(node.exitCode(), 0);
        QVERIFY2(node.output().contains(QString("%1 images processed").arg(sequence.imagesCount())),
                 qPrintable(node.output()));
    }

    // Follows one bridge through connected, lost and connected again, without restarting it in
    // between.
    void killedNodeLosesTheConnectionUntilItComesBack()
    {
        RecordTally tally;
        MonitorBridge bridge(kNodeName);
        QVERIFY(bridge.start());
        NodeProcess node(_dir.filePath("killed"));
        QVERIFY(node.started());
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnected, 15000);

        node.kill();
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnectionLost, 10000);
        const QString lost = QString::fromStdString(MonitorBridge::connectionLostText(kNodeName));
        // The list is searched for a whole entry, so the log line must equal the text exactly.
        QTRY_VERIFY(tally.logs().contains(lost));

        // The second process takes the same node name and directory, as a restarted node would,
        // and the bridge has to find it without being told.
        NodeProcess again(_dir.filePath("killed"));
        QVERIFY(again.started());
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnected, 15000);
        bridge.stop();
    }
};

ZELMAR_TEST_MAIN(TestRosNode)
#include "tst_rosnode.moc"
