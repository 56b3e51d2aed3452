// ctest-labels: ros
#include <QtTest>

#include <atomic>
#include <clocale>
#include <map>
#include <mutex>

#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <cv_bridge/cv_bridge.h>
#include <opencv2/imgcodecs.hpp>
#include <ros/ros.h>
#include <rosbag/bag.h>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <std_msgs/Float64MultiArray.h>
#include <std_msgs/String.h>
#include <xmlrpcpp/XmlRpcValue.h>
#include <zelmar_msgs/Result.h>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>

#include "MainWindow.h"
#include "ParameterCases.h"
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

const char* const kImageTopic = "/zelmar_test/image";
// The full name, used as the prefix of topics and parameters. NodeProcess cuts off the leading
// slash for "__name:=", because ROS does not accept a slash in a node's own name.
const char* const kNodeName = "/zelmar_node";

// Waits for done() in short steps (QTRY's steps of 50 ms add up over a
// sequence of images); false on time out.
template <typename F>
bool waitUntil(F done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // running the event loop, and one that comes true during the last step still counts.
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // Objects living on this thread, such as the main window and the QProcess of a node, only
        // move on when events are processed. Without this call a wait on a node's output would see
        // nothing new.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(500);
    }
    return true;
}

DemoSequence::Options demoOptions()
{
    DemoSequence::Options options;
    // resultsCarryTheirImagesStampAndFrame takes the ids 1 to 40 from this sequence, so a shorter
    // lap must still leave 40 images.
    options.imagesPerLap = 30;
    return options;
}

// The verdicts of the records reaching this process's bus, and its log events.
class RecordTally : public UEventsHandler {
public:
    // Registered for exactly the life of the object: a tally made after inProcessRun() counts none
    // of that run's records.
    RecordTally() { UEventsManager::addHandler(this); }
    ~RecordTally() override { UEventsManager::removeHandler(this); }
    int records() const { return _records; }
    // Returns a copy made under the lock, so a test can compare it while further events arrive.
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
        // The event's class is known by its name alone, and the cast below relies on that name
        // matching the type.
        if (event->getClassName() == "ZelmarEvent") {
            const Statistics& stats = static_cast<const ZelmarEvent*>(event)->getStats();
            std::lock_guard<std::mutex> lock(_mutex);
            // An id of 0 or less means that no loop was closed, so images without a closure have
            // no entry. A second record for the same image replaces the first.
            if (stats.loopClosureId() > 0)
                _accepted[stats.refImageId()] = stats.loopClosureId();
            // Counted after the map is filled: a test that has seen records() reach n also finds
            // the closures of those n records in accepted().
            ++_records;
        } else if (event->getClassName() == "ULogEvent") {
            std::lock_guard<std::mutex> lock(_mutex);
            _logs << QString::fromStdString(static_cast<const ULogEvent*>(event)->getMsg());
        }
    }

private:
    mutable std::mutex _mutex;
    // Atomic because records() reads it without the lock, in the tight polling of waitUntil().
    std::atomic<int> _records{0};
    std::map<int, int> _accepted;
    QStringList _logs;
};

// The first pixel of every image a camera posts.
class ImageValues : public UEventsHandler {
public:
    // As with RecordTally, the object hears the bus from here until its destructor, whichever
    // camera posts the image.
    ImageValues() { UEventsManager::addHandler(this); }
    ~ImageValues() override { UEventsManager::removeHandler(this); }
    std::vector<int> values() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _values;
    }
    std::vector<int> channels() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _channels;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        if (event->getClassName() != "ImageEvent")
            return;
        const cv::Mat& image = static_cast<const ImageEvent*>(event)->image();
        std::lock_guard<std::mutex> lock(_mutex);
        // The first byte of the first row, which is the first channel of the first pixel. This
        // takes for granted an image of 8-bit values with at least one row.
        _values.push_back(image.ptr<uchar>(0)[0]);
        // Pushed under the same lock as the value, so both lists have the same length and an index
        // means the same image in each.
        _channels.push_back(image.channels());
    }

private:
    mutable std::mutex _mutex;
    std::vector<int> _values;
    std::vector<int> _channels;
};

// The node's results as it publishes them.
class ResultListener {
public:
    // The callback runs on the threads of the AsyncSpinner started in initTestCase, not on the
    // test's thread. That is why the counters are atomic and the map has a lock.
    ResultListener()
    {
        ::ros::NodeHandle handle;
        _subscriber = handle.subscribe<std_msgs::Float64MultiArray>(
            std::string(kNodeName) + "/" + zelmar::ros::topic::kResult, 100,
            [this](const std_msgs::Float64MultiArrayConstPtr& m) { receive(*m); });
    }
    // The subscriber is declared before the counters and the map, so left to itself it would be
    // destroyed after them. Shutting it down first keeps a late message from writing into members
    // already gone.
    ~ResultListener() { _subscriber.shutdown(); }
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
        // The order matters: the number of dimensions is checked before the first one's label is
        // read, so a message with no layout is caught without an index out of range.
        if (message.data.size() != kResultFieldCount || message.layout.dim.size() != 1 ||
            message.layout.dim[0].label != resultLayoutLabel()) {
            // Never set back, so one malformed message is remembered to the end. Such a message is
            // not counted either, and a wait on results() does not take it for an answer.
            _wellFormed = false;
            return;
        }
        std::lock_guard<std::mutex> lock(_mutex);
        // The fields travel as doubles in one array; a flag counts as set when it is not zero, and
        // the ids are cast back to int.
        if (message.data[kResultAccepted] != 0)
            _accepted[static_cast<int>(message.data[kResultImageId])] =
                static_cast<int>(message.data[kResultLoopClosureId]);
        _rejected += message.data[kResultRejected] != 0 ? 1 : 0;
        // Last, after the map and the rejected count: once results() reaches n, the other values
        // cover those n messages.
        ++_results;
    }

    mutable std::mutex _mutex;
    ::ros::Subscriber _subscriber;
    std::atomic<int> _results{0};
    std::atomic<int> _rejected{0};
    std::atomic<bool> _wellFormed{true};
    std::map<int, int> _accepted;
};

// The node's stamped results, and the image drops of its last record.
class StampedListener {
public:
    // Two subscriptions feed one object: the stamped results give the headers, the statistics
    // records give the drop count and the same headers as the codec carries them. They are
    // separate topics, so one may run ahead of the other.
    StampedListener()
    {
        ::ros::NodeHandle handle;
        const std::string node(kNodeName);
        // Room for 2000 messages is twice the 1000 images of burstIsAccountedFor, so a slow test
        // machine does not lose results on this side.
        _results = handle.subscribe<zelmar_msgs::Result>(node + "/" + zelmar::ros::topic::kResultStamped, 2000,
                                                         [this](const zelmar_msgs::ResultConstPtr& m) {
                                                             std::lock_guard<std::mutex> lock(_mutex);
                                                             _headers.push_back(m->header);
                                                         });
        _statistics = handle.subscribe<std_msgs::String>(
            node + "/" + zelmar::ros::topic::kStatistics, 2000, [this](const std_msgs::StringConstPtr& m) {
                Statistics stats;
                std::string error;
                zelmar::ros::ImageHeader header;
                // A text that does not decode is passed over: it changes neither the drop count
                // nor the list of headers, and a test that waits for its header times out.
                if (!zelmar::ros::decodeStatistics(m->data, stats, error, &header))
                    return;
                std::lock_guard<std::mutex> lock(_mutex);
                // Replaced, not added up: each record is read as carrying the node's running
                // total, so the last one received gives the count.
                _dropped = static_cast<int>(stats.value("Camera/Images_dropped/"));
                _recordHeaders.push_back(header);
            });
    }
    // The callbacks fill the members: none may run once they are gone.
    ~StampedListener()
    {
        _results.shutdown();
        _statistics.shutdown();
    }
    // True once both topics have a publisher. Tests wait for this before sending images, because a
    // result published earlier would not reach this listener.
    bool connected() const { return _results.getNumPublishers() > 0 && _statistics.getNumPublishers() > 0; }
    int results() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return static_cast<int>(_headers.size());
    }
    // Stays 0 until a first record has been decoded, and can lag behind results() by the records
    // still on their way.
    int dropped() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _dropped;
    }
    std::vector<std_msgs::Header> headers() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _headers;
    }
    std::vector<zelmar::ros::ImageHeader> recordHeaders() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _recordHeaders;
    }

private:
    mutable std::mutex _mutex;
    ::ros::Subscriber _results;
    ::ros::Subscriber _statistics;
    std::vector<std_msgs::Header> _headers;
    std::vector<zelmar::ros::ImageHeader> _recordHeaders;
    int _dropped = 0;
};

// An image message of the given encoding, every value of every channel
// holding value (in the encoding's own depth), in the byte order asked.
sensor_msgs::Image encodedImage(const std::string& encoding, int depth, int channels, double value,
                                bool bigEndian = false, int width = 8, int height = 6)
{
    // cv::Scalar holds four values, so this fills images of up to four channels. The matrix is one
    // fresh allocation without padding, so its data is exactly height times step bytes.
    cv::Mat image(height, width, CV_MAKETYPE(depth, channels), cv::Scalar::all(value));
    sensor_msgs::Image message;
    message.encoding = encoding;
    message.width = width;
    message.height = height;
    message.step = static_cast<std::uint32_t>(image.step);
    message.is_bigendian = bigEndian;
    message.data.assign(image.datastart, image.dataend);
    // Turns each element's bytes round, on the assumption that this machine is little-endian:
    // 51200 is 0xC800, stored as 00 C8, and becomes C8 00. Elements of one byte have no order and
    // are left alone.
    if (bigEndian && image.elemSize1() > 1) {
        for (std::size_t i = 0; i < message.data.size(); i += image.elemSize1())
            std::reverse(message.data.begin() + i, message.data.begin() + i + image.elemSize1());
    }
    return message;
}

// A small JPEG whose header declares a huge size: a decoder that trusts it
// allocates gigabytes.
std::vector<uchar> decodeBombJpeg(int width, int height)
{
    std::vector<uchar> jpeg;
    // Starts from a real 16 x 16 JPEG, so everything but the declared size is valid and a decoder
    // gets as far as reading that size.
    cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar::all(90)), jpeg);
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        // Looks for the frame header, marker FF C0 (baseline) or FF C2 (progressive). Two bytes of
        // length and one of precision follow the marker, then height and width as 16-bit
        // big-endian numbers, hence the offsets 5 to 8. A size of 20000 is written as 4E 20. The
        // loop's bound keeps i + 8 inside the buffer.
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<uchar>(height >> 8);
            jpeg[i + 6] = static_cast<uchar>(height & 0xFF);
            jpeg[i + 7] = static_cast<uchar>(width >> 8);
            jpeg[i + 8] = static_cast<uchar>(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

// The node program on the test's image topic, stopped with the object.
class NodeProcess {
public:
    // The source is the test's image topic unless the arguments say otherwise.
    explicit NodeProcess(const QString& workingDirectory, const QStringList& source = {"--topic", kImageTopic},
                         const QStringList& options = {})
    {
        QDir().mkpath(workingDirectory);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        // start() returns before the program runs, so callers check started(). The fixed node name
        // is what lets listeners subscribe to its topics in advance; it also means that two of
        // these must not run at once, since ROS shuts down the older of two nodes with one name.
        _process.start(ZELMAR_NODE_PATH, source + options +
                                             QStringList{"--working-directory", workingDirectory,
                                                         QString("__name:=") + QString(kNodeName).mid(1)});
    }
    bool running() const { return _process.state() == QProcess::Running; }
    bool finished(int timeoutMs) { return _process.waitForFinished(timeoutMs); }
    // Gives -1 after a crash, so a node that died is not mistaken for one that ended with a code
    // of its own.
    int exitCode() const { return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1; }
    // A failing check returns from the test at once; stopping here means that no node is left
    // running under the name the next test needs.
    ~NodeProcess() { stop(); }
    bool started() { return _process.waitForStarted(10000); }
    // Everything the node wrote so far.
    QString output()
    {
        // readAll() empties the process's buffer, so the text is gathered in _output and repeated
        // calls still see the early lines. Counting a word before and after a step depends on
        // this.
        _output += QString::fromLocal8Bit(_process.readAll());
        return _output;
    }
    void kill()
    {
        // On Unix this is SIGKILL: the node gets no chance to unregister from the master or to say
        // goodbye to its subscribers.
        _process.kill();
        _process.waitForFinished(5000);
    }
    // Asks the node to end as a user would (SIGTERM); its exit code.
    int stop()
    {
        // A node that has already ended gets no signal; the code it left is returned, so a second
        // call does no harm.
        if (_process.state() == QProcess::NotRunning)
            return _process.exitCode();
        _process.terminate();
        // A node that does not end within ten seconds is killed and reported as -1, so a
        // comparison of stop() with 0 also checks that the node reacts to SIGTERM.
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

// The slots run in the order of their declaration, in one process and against one private ROS
// master. Nodes under test are child processes, while cameras, bridges and listeners live here and
// talk to them over topics. Some state passes from row to row, such as _encodingCamera and
// _badNode, and a slot that starts a node of its own needs the previous one gone.
class TestRosNode : public QObject {
    Q_OBJECT

private:
    // Declared first and therefore destroyed last, after the members whose files lie in it.
    QTemporaryDir _dir;
    test::RosTestMaster _master;
    // Runs the ROS callbacks of this process on its own threads; null before initTestCase and
    // after cleanupTestCase.
    std::unique_ptr<::ros::AsyncSpinner> _spinner;
    // For each image id, the ids that revisitedIds() gives for it: the truth against which both
    // runs are scored.
    std::map<int, std::vector<int>> _truth;
    // How many records inProcessRun() saw. The caller compares it with the number of images, since
    // a run cut short by a time out still returns a map.
    int _referenceRecords = 0;

    // Made by the first row of everyEncodingIsConvertedOrRefused and kept for the others, which
    // saves a new subscription for each encoding.
    std::unique_ptr<zelmar::ros::CameraTopic> _encodingCamera;
    std::unique_ptr<ImageValues> _encodingImages;
    ::ros::Publisher _encodingPublisher;
    // Kept over the rows of badMessagesLeaveTheNodeAnswering that share a topic, so one process
    // has to live through several bad messages in a row.
    std::unique_ptr<NodeProcess> _badNode;
    QString _badNodeTopic;

    // The environment in which the ROS tools find the node's messages.
    static QProcessEnvironment rosToolsEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Puts the system's programs ahead of others of the same name in the user's PATH.
        environment.insert("PATH", "/usr/bin:" + environment.value("PATH"));
        environment.insert("ROS_PACKAGE_PATH", ZELMAR_ROS_PACKAGE_PATH);
        environment.insert("PYTHONPATH", ZELMAR_ROS_PYTHONPATH);
        return environment;
    }

    // Subscribers the master knows for a topic.
    static int subscribersOf(const std::string& topic)
    {
        XmlRpc::XmlRpcValue args, result, payload;
        // The master's calls take the caller's name as their first argument.
        args[0] = ::ros::this_node::getName();
        // The last argument says not to wait for a master that is away. A failed call gives -1,
        // which the callers' "at least" comparisons treat as not there yet.
        if (!::ros::master::execute("getSystemState", args, result, payload, false))
            return -1;
        // getSystemState answers with three lists: publishers, subscribers and services. Each
        // entry of the second is a topic followed by the names of the nodes subscribed to it, so
        // the size of that inner list is the count.
        XmlRpc::XmlRpcValue& subscriptions = payload[1];
        for (int i = 0; i < subscriptions.size(); ++i) {
            if (static_cast<std::string>(subscriptions[i][0]) == topic)
                return subscriptions[i][1].size();
        }
        return 0;
    }

    // The loop closures of the core in this process, image after image.
    std::map<int, int> inProcessRun(const DemoSequence& sequence)
    {
        RecordTally tally;
        const ParametersMap parameters{
            {Parameters::kZelmarWorkingDirectory(), _dir.filePath("local").toStdString()}};
        QDir().mkpath(_dir.filePath("local"));
        // The keypoint treatment is given every parameter, the defaults with the working directory
        // laid over them, while the core below gets only the one that differs.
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
            // The next image waits for the record of this one, so the core never has a backlog and
            // the reference does not depend on the machine's speed. On a time out the loop ends
            // early, which shows in _referenceRecords.
            if (!waitUntil([&] { return tally.records() >= id; }))
                break;
        }
        // Off the bus first, so that no further event is handed to the core while it is being
        // stopped.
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
        settings.sync();
        QString error;
        // The master comes up before the spinner, and the slots that follow count on both. Its
        // error text is shown if it does not start.
        QVERIFY2(_master.start(_dir.filePath("ros"), error), qPrintable(error));
        // With callbacks on two threads of their own, listeners fill up even while a test sleeps
        // or blocks in a wait.
        _spinner = std::make_unique<::ros::AsyncSpinner>(2);
        _spinner->start();
    }

    void cleanupTestCase()
    {
        // The reverse of the start: callbacks end before the master goes away.
        _spinner->stop();
        _spinner.reset();
        _master.stop();
    }

    void commandTextsGoBothWays_data()
    {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("text");
        QTest::newRow("reset") << int(ZelmarEventCmd::kCmdResetMemory) << "" << "reset_memory";
        QTest::newRow("dump") << int(ZelmarEventCmd::kCmdDumpMemory) << "" << "dump_memory";
        QTest::newRow("prediction") << int(ZelmarEventCmd::kCmdDumpPrediction) << "" << "dump_prediction";
        // The path has a space in it: everything after the first space belongs to the argument,
        // which must not be split further.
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
        // Each row is checked in both directions, from the event to its text and from the text
        // back to the command and argument, so the two functions cannot drift apart.
        QCOMPARE(QString::fromStdString(zelmar::ros::commandText(event)), text);
        ZelmarEventCmd::Cmd parsed;
        std::string parsedArgument;
        QVERIFY(zelmar::ros::parseCommand(text.toStdString(), parsed, parsedArgument));
        QCOMPARE(int(parsed), cmd);
        QCOMPARE(QString::fromStdString(parsedArgument), argument);
    }

    void unknownTextsAreRefused_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("parameters");
        // A row pairs a bad command with a bad parameter text only to save a second table; the two
        // have nothing to do with each other.
        QTest::newRow("empty command") << "" << "=1";
        QTest::newRow("graph without path") << "generate_graph" << "no equal sign";
        // The command itself is known, but it takes no argument, so the extra word has to make the
        // whole text fail.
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
        // The entry put in beforehand shows that a refused text leaves the caller's map as it was,
        // neither emptied nor partly filled.
        ParametersMap map{{"kept", "1"}};
        std::string error;
        QVERIFY(!zelmar::ros::parseParameters(parameters.toStdString(), map, error));
        QVERIFY(!error.empty());
        QCOMPARE(map, (ParametersMap{{"kept", "1"}}));
    }

    void parametersSurviveTheirText()
    {
        // The second value has an equal sign of its own, so only the first one on a line may
        // separate key and value. The last value is empty and must come back as an empty value,
        // not as a missing key.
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
        // The key -1 is there on purpose: ids in the posterior may be negative and must keep their
        // sign in the text.
        stats.setPosterior({{-1, 0.1f}, {7, 0.75f}, {9, 0.15f}});
        stats.setLikelihood({{7, 2.5f}});
        stats.setWeights({{7, 3}, {9, 1}});
        // Two keypoints share the word 5, so the container keeps duplicates. Both must come back,
        // and in the same order: the first one read below is the point at (10, 20).
        stats.setRefWords({{5, cv::KeyPoint(10, 20, 8, 45, 0.5f, 1)}, {5, cv::KeyPoint(11, 21, 9)}});
        stats.setLoopWords({{6, cv::KeyPoint(1, 2, 3)}});
        stats.setActions({{1.0f, 2.0f}, {3.0f}});
        const cv::Mat image(24, 32, CV_8UC3, cv::Scalar(40, 80, 120));
        // The IplImage is only a header over the matrix's pixels, so the matrix must outlive every
        // use of it.
        IplImage ipl = cvIplImage(image);
        stats.setRefImage(&ipl);

        zelmar::ros::ImageHeader header;
        // Values at the edge of their fields: the largest unsigned 32-bit number, a time in
        // seconds beyond the signed limit of 2147483647, and the last nanosecond before a full
        // second. A codec that went through signed integers or floats would change them.
        header.seq = 4294967295u;
        header.sec = 4000000000u;
        header.nsec = 999999999u;
        // The quotes and the slash check that the frame's name is escaped on the way out and
        // restored on the way in.
        header.frameId = "camera/left \"1\"";

        Statistics decoded;
        zelmar::ros::ImageHeader decodedHeader;
        std::string error;
        QVERIFY2(zelmar::ros::decodeStatistics(zelmar::ros::encodeStatistics(stats, 85, &header), decoded, error,
                                               &decodedHeader),
                 error.c_str());
        QCOMPARE(decodedHeader, header);
        QCOMPARE(decoded.refImageId(), 42);
        QCOMPARE(decoded.loopClosureId(), 7);
        QVERIFY(decoded.extended());
        QCOMPARE(decoded.data(), stats.data());
        // Compared exactly, not within a tolerance: 0.1f and 0.15f have no finite short binary
        // form, so the text must carry enough digits to give back the same float.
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
        // No loop closure image was set, and its absence has to survive as a null pointer and not
        // as an empty image.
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
        // Two ids but one value: lists that belong together must have the same length.
        QTest::newRow("ids without values") << "{\"refImageId\": 1, \"posteriorIds\": [1, 2], \"posterior\": [0.5]}";
        QTest::newRow("image that is no image") << "{\"refImageId\": 1, \"refImage\": [1, 2, 3]}";
    }
    void textsThatAreNoRecordAreRefused()
    {
        QFETCH(QString, text);
        Statistics stats;
        // An id set beforehand shows that a failed decode leaves the caller's record untouched.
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
    void busyConsumerKeepsTheNewestImageAndCountsTheOthers()
    {
        QFETCH(QString, topic);
        // The ending of the topic's name decides which message type is published, following the
        // ROS convention for compressed images.
        const bool compressed = topic.endsWith("/compressed");
        ImageValues images;
        // Declared before the camera, so it outlives the probe that refers to it, and atomic
        // because the probe may be called from another thread. It starts as true, which makes the
        // camera hold back its images.
        std::atomic<bool> busy{true};
        zelmar::ros::CameraTopic camera(topic.toStdString());
        camera.setBusyProbe([&busy] { return busy.load(); });
        QVERIFY(camera.init());
        UEventsManager::addHandler(&camera);
        camera.start();
        ::ros::NodeHandle handle;
        ::ros::Publisher publisher = compressed ? handle.advertise<sensor_msgs::CompressedImage>(topic.toStdString(), 10)
                                                : handle.advertise<sensor_msgs::Image>(topic.toStdString(), 10);
        // A message published before the subscriber is connected is simply lost, and the counts
        // below would never be reached.
        QTRY_VERIFY_WITH_TIMEOUT(publisher.getNumSubscribers() > 0, 10000);
        // Five images of the values 10 to 50, so the value alone tells which one arrived. The
        // compressed ones are PNG, which is lossless; JPEG could shift the value.
        for (int value = 10; value <= 50; value += 10) {
            const cv::Mat image(24, 32, CV_8UC3, cv::Scalar::all(value));
            if (compressed) {
                sensor_msgs::CompressedImage message;
                message.format = "png";
                cv::imencode(".png", image, message.data);
                publisher.publish(message);
            } else {
                publisher.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", image).toImageMsg());
            }
        }
        // Waits until all five have arrived before looking at the drops, which would otherwise
        // still be growing.
        QTRY_COMPARE_WITH_TIMEOUT(camera.receivedCount(), 5, 10000);
        // Of five images one is kept for later and each newer one pushes out the one before it: 5
        // - 1 = 4 dropped.
        QCOMPARE(camera.droppedCount(), 4);
        QVERIFY(images.values().empty());
        busy = false;
        // Exactly one image, and it is the last one sent: the four dropped ones must not turn up
        // after it.
        QTRY_COMPARE(images.values(), std::vector<int>{50});
        UEventsManager::removeHandler(&camera);
    }

    void everyEncodingIsConvertedOrRefused_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("bigEndian");
        // The first byte of the image posted, -1 for a refused message.
        QTest::addColumn<int>("expected");
        // Refused rows carry 0 here, which is not read: the test returns before it compares
        // channels.
        QTest::addColumn<int>("expectedChannels");
        QTest::newRow("mono8") << "mono8" << CV_8U << 1 << 200.0 << false << 200 << 1;
        // 16-bit values are brought down to 8 bits by their high byte: 51200 / 256 = 200.
        QTest::newRow("mono16") << "mono16" << CV_16U << 1 << 51200.0 << false << 200 << 1;
        // Read in the wrong byte order, 0xC800 would be 0x00C8 = 200, which scales to 0, far
        // outside the tolerance. So the row fails if the byte order is ignored.
        QTest::newRow("mono16 big-endian") << "mono16" << CV_16U << 1 << 51200.0 << true << 200 << 1;
        QTest::newRow("16UC1 big-endian") << "16UC1" << CV_16U << 1 << 51200.0 << true << 200 << 1;
        QTest::newRow("bgr8") << "bgr8" << CV_8U << 3 << 100.0 << false << 100 << 3;
        QTest::newRow("rgb8") << "rgb8" << CV_8U << 3 << 100.0 << false << 100 << 3;
        QTest::newRow("bgr16 big-endian") << "bgr16" << CV_16U << 3 << 25600.0 << true << 100 << 3;
        QTest::newRow("rgb16") << "rgb16" << CV_16U << 3 << 25600.0 << false << 100 << 3;
        // The alpha channel is dropped: four channels go in and three come out.
        QTest::newRow("bgra8") << "bgra8" << CV_8U << 4 << 100.0 << false << 100 << 3;
        QTest::newRow("rgba16 big-endian") << "rgba16" << CV_16U << 4 << 25600.0 << true << 100 << 3;
        QTest::newRow("8UC3") << "8UC3" << CV_8U << 3 << 100.0 << false << 100 << 3;
        QTest::newRow("8UC4") << "8UC4" << CV_8U << 4 << 100.0 << false << 100 << 3;
        // Signed values are shifted up so that the lowest becomes 0: 72 + 128 = 200.
        QTest::newRow("8SC1") << "8SC1" << CV_8S << 1 << 72.0 << false << 200 << 1;
        // 18432 is 72 * 256, so scaling gives 72 and the shift of 128 gives 200.
        QTest::newRow("16SC1 big-endian") << "16SC1" << CV_16S << 1 << 18432.0 << true << 200 << 1;
        // The same for 32 bits: 1207959552 / 16777216 = 72, and 72 + 128 = 200.
        QTest::newRow("32SC1") << "32SC1" << CV_32S << 1 << 1207959552.0 << false << 200 << 1;
        // Every value is the same, so there is no spread between the smallest and the largest to
        // map onto 0 to 255; the expected result is 0 and not a division by zero.
        QTest::newRow("32FC1 flat") << "32FC1" << CV_32F << 1 << 1.5 << false << 0 << 1;
        QTest::newRow("64FC3 big-endian") << "64FC3" << CV_64F << 3 << 2.5 << true << 0 << 3;
        // One channel of sensor values goes in and a colour image comes out, hence three channels
        // expected from one.
        QTest::newRow("bayer_rggb8") << "bayer_rggb8" << CV_8U << 1 << 100.0 << false << 100 << 3;
        QTest::newRow("bayer_grbg16 big-endian") << "bayer_grbg16" << CV_16U << 1 << 25600.0 << true << 100 << 3;
        // Luma and both chroma values are 128, a neutral grey. Video range conversion gives 1.164
        // * (128 - 16) = 130.
        QTest::newRow("yuv422") << "yuv422" << CV_8U << 2 << 128.0 << false << 130 << 3;
        QTest::newRow("two channels") << "8UC2" << CV_8U << 2 << 100.0 << false << -1 << 0;
        QTest::newRow("unknown encoding") << "fancy9" << CV_8U << 3 << 100.0 << false << -1 << 0;
        QTest::newRow("no encoding") << "" << CV_8U << 3 << 100.0 << false << -1 << 0;
        QTest::newRow("case differs") << "BGR8" << CV_8U << 3 << 100.0 << false << -1 << 0;
    }
    void everyEncodingIsConvertedOrRefused()
    {
        QFETCH(QString, encoding);
        QFETCH(int, depth);
        QFETCH(int, channels);
        QFETCH(double, value);
        QFETCH(bool, bigEndian);
        QFETCH(int, expected);
        QFETCH(int, expectedChannels);
        const std::string topic = "/encodings/image";
        if (!_encodingCamera) {
            // The collector of images is on the bus before the camera starts, so the first image
            // cannot slip past it.
            _encodingImages = std::make_unique<ImageValues>();
            _encodingCamera = std::make_unique<zelmar::ros::CameraTopic>(topic);
            QVERIFY(_encodingCamera->init());
            _encodingCamera->start();
            _encodingPublisher = ::ros::NodeHandle().advertise<sensor_msgs::Image>(topic, 10);
            QTRY_VERIFY_WITH_TIMEOUT(_encodingPublisher.getNumSubscribers() > 0, 10000);
        }
        // The camera and the collector live on from row to row, so their counts keep growing; each
        // row looks only at the difference from here.
        const int received = _encodingCamera->receivedCount();
        const int refused = _encodingCamera->refusedCount();
        const std::size_t posted = _encodingImages->values().size();
        _encodingPublisher.publish(encodedImage(encoding.toStdString(), depth, channels, value, bigEndian));
        QTRY_COMPARE_WITH_TIMEOUT(_encodingCamera->receivedCount(), received + 1, 10000);
        // A refused message still counts as received, adds one refusal and posts no image.
        if (expected < 0) {
            QTRY_COMPARE(_encodingCamera->refusedCount(), refused + 1);
            QCOMPARE(_encodingImages->values().size(), posted);
            return;
        }
        QTRY_COMPARE(_encodingImages->values().size(), posted + 1);
        QCOMPARE(_encodingCamera->refusedCount(), refused);
        // Two steps either way are allowed for the rounding of the colour and depth conversions.
        QVERIFY2(std::abs(_encodingImages->values().back() - expected) <= 2,
                 qPrintable(QString::number(_encodingImages->values().back())));
        QCOMPARE(_encodingImages->channels().back(), expectedChannels);
    }

    void badMessagesLeaveTheNodeAnswering_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<int>("message");
        QTest::addColumn<bool>("answered");
        // The enumerators are local to this function, so the test switches on the bare numbers:
        // kBigEndianMono16 is case 0, kTruncatedJpeg case 6, and kNoImage falls to the default. A
        // new entry in the middle shifts the cases below it.
        enum {
            kBigEndianMono16,
            kUnknownEncoding,
            kTruncated,
            kStepTooShort,
            kHugeDeclared,
            kDecodeBomb,
            kTruncatedJpeg,
            kNoImage
        };
        const QString raw = "/bad/image";
        const QString compressed = "/bad/image/compressed";
        QTest::newRow("big-endian mono16") << raw << int(kBigEndianMono16) << true;
        QTest::newRow("unknown encoding") << raw << int(kUnknownEncoding) << false;
        QTest::newRow("truncated data") << raw << int(kTruncated) << false;
        QTest::newRow("step shorter than a row") << raw << int(kStepTooShort) << false;
        QTest::newRow("declares 100000x100000") << raw << int(kHugeDeclared) << false;
        QTest::newRow("JPEG declaring 20000x20000") << compressed << int(kDecodeBomb) << false;
        // Decoded as far as it goes, as a camera's torn frame would be.
        QTest::newRow("truncated JPEG") << compressed << int(kTruncatedJpeg) << true;
        QTest::newRow("bytes of no image") << compressed << int(kNoImage) << false;
    }
    void badMessagesLeaveTheNodeAnswering()
    {
        QFETCH(QString, topic);
        QFETCH(int, message);
        QFETCH(bool, answered);
        // A new topic needs a new node. The old one is ended before the new one is made, because
        // both use the same node name.
        if (_badNodeTopic != topic) {
            _badNode.reset();
            _badNode = std::make_unique<NodeProcess>(_dir.filePath("bad"), QStringList{"--topic", topic});
            _badNodeTopic = topic;
            QVERIFY(_badNode->started());
        }
        // New for each row, so its count starts from 0 even though the node has answered earlier
        // rows.
        StampedListener results;
        ::ros::NodeHandle handle;
        const bool compressed = topic.endsWith("/compressed");
        ::ros::Publisher publisher = compressed
                                         ? handle.advertise<sensor_msgs::CompressedImage>(topic.toStdString(), 10)
                                         : handle.advertise<sensor_msgs::Image>(topic.toStdString(), 10);
        QTRY_VERIFY_WITH_TIMEOUT(publisher.getNumSubscribers() > 0 && results.connected(), 15000);

        // A good image is the base, and the switch below spoils one property of it, so a refusal
        // can only be due to that property.
        const cv::Mat good = DemoSequence(demoOptions()).image(1);
        sensor_msgs::Image raw = *cv_bridge::CvImage(std_msgs::Header(), "bgr8", good).toImageMsg();
        sensor_msgs::CompressedImage jpeg;
        jpeg.format = "jpeg";
        cv::imencode(".jpg", good, jpeg.data);
        switch (message) {
        case 0:
            // Takes the size of the good image, so only the encoding and the byte order differ
            // from what the node gets next. This message is unusual but valid, and has to be
            // answered.
            raw = encodedImage("mono16", CV_16U, 1, 40000, true, good.cols, good.rows);
            break;
        case 1:
            raw.encoding = "fancy9";
            break;
        case 2:
            // Half the bytes are gone while width, height and step still describe the whole image.
            raw.data.resize(raw.data.size() / 2);
            break;
        case 3:
            // One byte a pixel, where bgr8 needs three: a row would run over its own end.
            raw.step = raw.width;
            break;
        case 4:
            // The step of 300000 is right for 100000 pixels of three bytes, so the header agrees
            // with itself. Only the amount of data, far below the 30 GB declared, gives it away.
            raw.width = raw.height = 100000;
            raw.step = 300000;
            break;
        case 5:
            jpeg.data = decodeBombJpeg(20000, 20000);
            break;
        case 6:
            // The first third keeps the JPEG's header, so a decoder can begin and then runs out of
            // data.
            jpeg.data.resize(jpeg.data.size() / 3);
            break;
        default:
            // One byte repeated 4000 times, which starts like no image format.
            jpeg.data.assign(4000, 0x5A);
            break;
        }
        const auto refusals = [this] { return _badNode->output().count("refused"); };
        // The node and its output are shared by several rows, so refusals are counted from here
        // and not from 0.
        const int refusedBefore = refusals();
        if (compressed)
            publisher.publish(jpeg);
        else
            publisher.publish(raw);
        if (answered)
            QVERIFY(waitUntil([&] { return results.results() >= 1; }, 30000));
        else
            QVERIFY2(waitUntil([&] { return refusals() > refusedBefore; }, 30000), qPrintable(_badNode->output()));
        // An answer or a refusal could still be followed by a crash, so the process itself is
        // checked too.
        QVERIFY(_badNode->running());

        // The next image is answered.
        const int before = results.results();
        sensor_msgs::CompressedImage goodJpeg;
        goodJpeg.format = "jpeg";
        cv::imencode(".jpg", good, goodJpeg.data);
        if (compressed)
            publisher.publish(goodJpeg);
        else
            publisher.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", good).toImageMsg());
        QVERIFY2(waitUntil([&] { return results.results() > before; }, 30000), qPrintable(_badNode->output()));
        QVERIFY(_badNode->running());
    }

    void resultsCarryTheirImagesStampAndFrame()
    {
        // The node of the previous slot has the same name and must be gone; the topic is cleared
        // with it, so the pair stays in step.
        _badNode.reset();
        _badNodeTopic.clear();
        const DemoSequence sequence(demoOptions());
        StampedListener results;
        ::ros::NodeHandle handle;
        // The seq goes as given (roscpp would number the images itself).
        ::ros::AdvertiseOptions advertised;
        advertised.init<sensor_msgs::Image>(kImageTopic, 10);
        advertised.has_header = false;
        ::ros::Publisher images = handle.advertise(advertised);
        NodeProcess node(_dir.filePath("stamped"));
        QVERIFY(node.started());
        QTRY_VERIFY_WITH_TIMEOUT(images.getNumSubscribers() > 0 && results.connected(), 15000);

        // The stock tools read both result topics.
        const std::string result = std::string(kNodeName) + "/" + zelmar::ros::topic::kResult;
        const std::string stamped = std::string(kNodeName) + "/" + zelmar::ros::topic::kResultStamped;
        QProcess csv, yaml;
        for (QProcess* tool : {&csv, &yaml})
            tool->setProcessEnvironment(rosToolsEnvironment());
        // "-n 1" makes each tool exit after one message, which is how the test later knows that it
        // has received something; "-p" prints comma-separated columns.
        csv.start("/usr/bin/python3", {"/usr/bin/rostopic", "echo", "-p", "-n", "1", QString::fromStdString(result)});
        yaml.start("/usr/bin/python3", {"/usr/bin/rostopic", "echo", "-n", "1", QString::fromStdString(stamped)});
        // The stamped topic needs two subscribers, this test's listener and the tool; the plain
        // one has only its tool. Python takes a while to start, and a tool that is not yet
        // connected misses the first result.
        QTRY_VERIFY_WITH_TIMEOUT(subscribersOf(result) >= 1 && subscribersOf(stamped) >= 2, 20000);

        std::vector<std_msgs::Header> sent;
        for (int id = 1; id <= 40; ++id) {
            std_msgs::Header header;
            // Sequence number, seconds and nanoseconds all differ from image to image: image 1 has
            // 501, 1001 s and 1000 ns, image 2 has 502, 1002 s and 2000 ns. A header that went to
            // the wrong result cannot pass unnoticed.
            header.seq = 500 + id;
            header.stamp = ::ros::Time(1000 + id, 1000 * id);
            header.frame_id = "camera_left";
            sent.push_back(header);
            images.publish(cv_bridge::CvImage(header, "bgr8", sequence.image(id)).toImageMsg());
            QThread::msleep(100); // 10 Hz
        }
        QVERIFY(waitUntil([&] { return results.results() >= 40; }, 30000));
        const std::vector<std_msgs::Header> got = results.headers();
        QCOMPARE(got.size(), sent.size());
        std::vector<zelmar::ros::ImageHeader> records;
        // Compared position by position, so the results must also come in the order in which the
        // images were sent.
        for (std::size_t i = 0; i < sent.size(); ++i) {
            QCOMPARE(got[i].stamp, sent[i].stamp);
            QCOMPARE(got[i].frame_id, sent[i].frame_id);
            QCOMPARE(got[i].seq, sent[i].seq);
            zelmar::ros::ImageHeader record;
            record.seq = sent[i].seq;
            record.sec = sent[i].stamp.sec;
            record.nsec = sent[i].stamp.nsec;
            record.frameId = sent[i].frame_id;
            records.push_back(record);
        }
        // The records come on another topic and may arrive after the last result, so this
        // comparison is retried.
        QTRY_COMPARE(results.recordHeaders(), records);

        // A tool that connected after the stream (a loaded machine) gets
        // the next images' results.
        QElapsedTimer extra;
        extra.start();
        int more = 0;
        QVERIFY(waitUntil(
            [&] {
                // One image every 250 ms: at 0 ms more is 0 and an image goes out, then the next
                // is due when the elapsed time divided by 250 reaches 1.
                if (extra.elapsed() / 250 >= more) {
                    ++more;
                    // Sent with the first header again, so a tool that connects late still prints
                    // the 1001 seconds looked for below.
                    images.publish(cv_bridge::CvImage(sent.front(), "bgr8", sequence.image(1)).toImageMsg());
                }
                return csv.state() == QProcess::NotRunning && yaml.state() == QProcess::NotRunning;
            },
            30000));
        const QStringList rows = QString::fromLocal8Bit(csv.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // A line of column names and one line of values.
        QCOMPARE(rows.size(), 2);
        // As many commas in both lines means that each value has a name and no field broke the
        // row.
        QCOMPARE(rows[1].count(','), rows[0].count(','));
        const QString text = QString::fromLocal8Bit(yaml.readAllStandardOutput());
        QVERIFY2(text.contains("frame_id: \"camera_left\"") && text.contains("secs: 1001") &&
                     text.contains("image_id: 1"),
                 qPrintable(text + yaml.readAllStandardError()));
        QCOMPARE(node.stop(), 0);
    }

    void burstIsAccountedFor_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::newRow("raw") << kImageTopic;
        QTest::newRow("compressed") << QString(kImageTopic) + "/compressed";
    }
    void burstIsAccountedFor()
    {
        QFETCH(QString, topic);
        constexpr int kBurst = 1000;
        const bool compressed = topic.endsWith("/compressed");
        const DemoSequence sequence(demoOptions());
        // Everything is encoded before the burst, so the publishing loop does nothing but publish
        // and outruns the node.
        std::vector<sensor_msgs::ImagePtr> raw;
        std::vector<sensor_msgs::CompressedImage> jpegs;
        for (int id = 1; id <= sequence.imagesCount(); ++id) {
            raw.push_back(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
            jpegs.emplace_back();
            jpegs.back().format = "jpeg";
            cv::imencode(".jpg", sequence.image(id), jpegs.back().data);
        }
        StampedListener results;
        ::ros::NodeHandle handle;
        // Room for the whole burst on this side: every image leaves.
        ::ros::Publisher images = compressed
                                      ? handle.advertise<sensor_msgs::CompressedImage>(topic.toStdString(), kBurst)
                                      : handle.advertise<sensor_msgs::Image>(topic.toStdString(), kBurst);
        NodeProcess node(_dir.filePath("burst"), {"--topic", topic});
        QVERIFY(node.started());
        QTRY_VERIFY_WITH_TIMEOUT(images.getNumSubscribers() > 0 && results.connected(), 15000);
        for (int i = 0; i < kBurst; ++i) {
            // The sequence is shorter than the burst, so its images go round again until 1000 have
            // been sent.
            const std::size_t k = i % raw.size();
            if (compressed)
                images.publish(jpegs[k]);
            else
                images.publish(raw[k]);
        }
        // Every image must end as a result or as a drop. The drops are known only from the last
        // record received, so the sum can stay short for a while after the last image.
        QVERIFY2(waitUntil([&] { return results.results() + results.dropped() >= kBurst; }, 60000),
                 qPrintable(QString("%1 results, %2 dropped").arg(results.results()).arg(results.dropped())));
        // The wait accepts more than 1000; this does not, so an image counted both as processed
        // and as dropped is found out.
        QCOMPARE(results.results() + results.dropped(), kBurst);
        // Without a single drop the burst would not have overrun the node, and the test would show
        // nothing.
        QVERIFY(results.dropped() > 0);
        // The node writes its closing tally when it ends, so it is stopped before its output is
        // searched.
        QCOMPARE(node.stop(), 0);
        QVERIFY2(
            node.output().contains(
                QString("%1 images processed, %2 dropped, 0 refused").arg(results.results()).arg(results.dropped())),
            qPrintable(node.output().right(500)));
    }

    void remotePeersSetOnlyTheDetectorsOwnParameters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("accepted");     // "Key=value" lines, as accepted
        QTest::addColumn<QStringList>("refusals"); // what each refusal names
        QTest::newRow("a detector parameter") << "Kp/WordsPerImage=300"
                                              << "Kp/WordsPerImage=300\n"
                                              << QStringList{};
        // The value is taken over in the codec's own spelling, 0.7 for 0.70, and not as the peer
        // typed it.
        QTest::newRow("canonical text") << "Zelmar/TimeThr=0.70"
                                        << "Zelmar/TimeThr=0.7\n"
                                        << QStringList{};
        QTest::newRow("working directory") << "Zelmar/WorkingDirectory=/tmp/elsewhere"
                                           << "" << QStringList{"Zelmar/WorkingDirectory", "never set remotely"};
        QTest::newRow("dictionary path") << "Kp/DictionaryPath=/etc/passwd"
                                         << "" << QStringList{"Kp/DictionaryPath", "never set remotely"};
        QTest::newRow("not a number") << "Zelmar/LoopThr=abc"
                                      << "" << QStringList{"Zelmar/LoopThr", "\"abc\"", "from 0 to 1"};
        // Every comparison with nan is false, so a range check written as "below the minimum or
        // above the maximum" would let it through.
        QTest::newRow("nan") << "Zelmar/LoopThr=nan"
                             << "" << QStringList{"Zelmar/LoopThr", "from 0 to 1"};
        QTest::newRow("negative") << "Zelmar/TimeThr=-5"
                                  << "" << QStringList{"Zelmar/TimeThr", "from 0 to 10"};
        // In the German locale set by the test this would read as 0.15, so accepting it would show
        // that the parser follows the user's locale.
        QTest::newRow("decimal comma") << "Zelmar/LoopThr=0,15"
                                       << "" << QStringList{"Zelmar/LoopThr"};
        QTest::newRow("unknown strategy") << "Kp/DetectorStrategy=99"
                                          << "" << QStringList{"Kp/DetectorStrategy", "from 0 to 2"};
        QTest::newRow("no such key") << "Zelmar/Nothing=1"
                                     << "" << QStringList{"Zelmar/Nothing", "no parameter"};
        QTest::newRow("no assignment") << "delete everything"
                                       << "" << QStringList{"delete everything"};
        // Lines are judged one by one: a bad line does not take the good one down with it.
        QTest::newRow("good and bad lines") << "Zelmar/LoopThr=0.15\nZelmar/WorkingDirectory=/x\nSURF/Octaves=0"
                                            << "Zelmar/LoopThr=0.15\n"
                                            << QStringList{"Zelmar/WorkingDirectory", "SURF/Octaves"};
    }
    void remotePeersSetOnlyTheDetectorsOwnParameters()
    {
        QFETCH(QString, text);
        QFETCH(QString, accepted);
        QFETCH(QStringList, refusals);
        // Numbers are the codec's whatever the user's locale.
        const std::string previous = std::setlocale(LC_ALL, nullptr);
        // The name of the old locale was copied into a string, since the buffer setlocale returns
        // may be overwritten by this call. Where the German locale is not installed the call
        // changes nothing, and the test runs in the old one.
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        std::vector<std::string> said;
        const ParametersMap taken = zelmar::ros::remoteParameters(text.toStdString(), said);
        // Put back before the first check, because a failing check returns and would leave the
        // locale to the tests after it.
        std::setlocale(LC_ALL, previous.c_str());
        QCOMPARE(QString::fromStdString(zelmar::ros::parametersText(taken)), accepted);
        QString all;
        for (const std::string& refusal : said)
            all += QString::fromStdString(refusal) + "\n";
        // One refusal a line not accepted.
        const int lines = int(text.split('\n', Qt::SkipEmptyParts).size());
        // For the row of good and bad lines this is 3 - 1 = 2 refusals.
        QCOMPARE(int(said.size()), lines - int(taken.size()));
        for (const QString& word : refusals)
            QVERIFY2(all.contains(word), qPrintable(all));
    }

    // Every parameter out of its range, through the two ways the node takes
    // values in: the parameters topic and its command line.
    void parametersTopicRefusesOutOfRange_data() { test::addOutOfRangeRows("parameters topic"); }
    void parametersTopicRefusesOutOfRange()
    {
        // Keys and values come from a shared table, which nodeCommandLineRefusesOutOfRange also
        // runs through, so both ways in are held to the same limits.
        QFETCH(QString, key);
        QFETCH(QString, value);
        std::vector<std::string> refusals;
        const ParametersMap taken = zelmar::ros::remoteParameters((key + "=" + value).toStdString(), refusals);
        QVERIFY(taken.empty());
        QCOMPARE(refusals.size(), std::size_t(1));
        const QString said = QString::fromStdString(refusals.front());
        // The refusal names the key and the value as sent, in the same words that the command line
        // test looks for.
        QVERIFY2(said.contains(QString("Parameter \"%1\" = \"%2\" is refused").arg(key, value)), qPrintable(said));
    }

    void nodeCommandLineRefusesOutOfRange_data() { test::addOutOfRangeRows("zelmar_node --param"); }
    void nodeCommandLineRefusesOutOfRange()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        NodeProcess node(_dir.filePath("range"), {"--topic", kImageTopic}, {"--param", key + "=" + value});
        QVERIFY(node.started());
        // The node has to end by itself, without a signal from the test; a node that accepted the
        // value would go on waiting for images and run into the time out.
        QVERIFY(node.finished(20000));
        QCOMPARE(node.exitCode(), 1);
        QVERIFY2(node.output().contains(QString("Parameter \"%1\" = \"%2\" is refused").arg(key, value)),
                 qPrintable(node.output()));
    }

    void badNodeOptionsStopTheNode_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("value not a number")
            << QStringList{"--param", "Zelmar/LoopThr=abc"} << QStringList{"Zelmar/LoopThr", "\"abc\"", "from 0 to 1"};
        QTest::newRow("out-of-range strategy")
            << QStringList{"--param", "Kp/DetectorStrategy=7"} << QStringList{"Kp/DetectorStrategy", "from 0 to 2"};
        QTest::newRow("no such key") << QStringList{"--param", "Kp/Nothing=1"} << QStringList{"Kp/Nothing"};
        // The working directory has an option of its own, and the refusal has to point the user to
        // it.
        QTest::newRow("working directory")
            << QStringList{"--param", "Zelmar/WorkingDirectory=/x"} << QStringList{"--working-directory"};
        QTest::newRow("statistics rate nan")
            << QStringList{"--statistics-rate", "nan"} << QStringList{"--statistics-rate"};
        QTest::newRow("negative image rate") << QStringList{"--image-rate", "-5"} << QStringList{"--image-rate"};
    }
    void badNodeOptionsStopTheNode()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, says);
        NodeProcess node(_dir.filePath("options"), {"--topic", kImageTopic}, options);
        QVERIFY(node.started());
        QVERIFY(node.finished(20000));
        QCOMPARE(node.exitCode(), 1);
        for (const QString& word : says)
            QVERIFY2(node.output().contains(word), qPrintable(node.output()));
    }

    void commandLineWinsOverTheMaster_data()
    {
        QTest::addColumn<QStringList>("options");
        // The rate expected on the parameter server after the start. The test sets 2 there
        // beforehand, so the row without an option must find 2 and the other one 5.
        QTest::addColumn<double>("used");
        QTest::newRow("option given") << QStringList{"--statistics-rate", "5"} << 5.0;
        QTest::newRow("no option") << QStringList{} << 2.0;
    }
    void commandLineWinsOverTheMaster()
    {
        QFETCH(QStringList, options);
        QFETCH(double, used);
        const std::string rate = std::string(kNodeName) + "/statistics_rate";
        // Left by an earlier run.
        ::ros::param::set(rate, 2);
        ::ros::param::del(std::string(kNodeName) + "/Kp/WordsPerImage");
        // The words parameter was deleted just above, so when the wait below finds one, this node
        // has written it.
        NodeProcess node(_dir.filePath("precedence"), {"--topic", kImageTopic},
                         options + QStringList{"--param", "Kp/WordsPerImage=250"});
        QVERIFY(node.started());
        // The node writes back what it uses.
        std::string words;
        QVERIFY2(waitUntil([&] { return ::ros::param::get(std::string(kNodeName) + "/Kp/WordsPerImage", words); }),
                 qPrintable(node.output()));
        QCOMPARE(words, std::string("250"));
        // A rate the node would not use, so a read that changed nothing cannot pass for a result.
        double value = -1;
        QVERIFY(::ros::param::get(rate, value));
        // Stopped before the rate is deleted, so the node cannot write it again afterwards.
        QCOMPARE(node.stop(), 0);
        // The nodes of the next tests start without a rate of this one.
        ::ros::param::del(rate);
        // Compared last, after the clean-up: a failure here leaves neither a node nor a rate
        // behind.
        QCOMPARE(value, used);
    }

    void remotePeerCannotHarmTheHost()
    {
        const QString work = _dir.filePath("harmless");
        // Only named, never created by the test: if it exists at the end, the node has written
        // where a peer told it to.
        const QString elsewhere = _dir.filePath("elsewhere");
        NodeProcess node(work);
        QVERIFY(node.started());
        StampedListener results;
        ::ros::NodeHandle handle;
        ::ros::Publisher images = handle.advertise<sensor_msgs::Image>(kImageTopic, 10);
        ::ros::Publisher parameters =
            handle.advertise<std_msgs::String>(std::string(kNodeName) + "/" + zelmar::ros::topic::kParameters, 10);
        ::ros::Publisher commands =
            handle.advertise<std_msgs::String>(std::string(kNodeName) + "/" + zelmar::ros::topic::kCommand, 10);
        // All four connections are awaited, the three topics into the node and the results out of
        // it, as a message sent too early is lost without a trace.
        QTRY_VERIFY_WITH_TIMEOUT(images.getNumSubscribers() > 0 && parameters.getNumSubscribers() > 0 &&
                                     commands.getNumSubscribers() > 0 && results.connected(),
                                 15000);
        // The memory holds a place before the peer tries anything.
        const DemoSequence sequence(demoOptions());
        images.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(1)).toImageMsg());
        QVERIFY(waitUntil([&] { return results.results() >= 1; }));

        std_msgs::String text;
        // One forbidden key, one invalid value and one good line in a single message. The good one
        // must still be taken, which the wait for "300" on the parameter server checks.
        text.data = "Zelmar/WorkingDirectory=" + elsewhere.toStdString() + "\nZelmar/LoopThr=nan\nKp/WordsPerImage=300";
        parameters.publish(text);
        QVERIFY2(waitUntil([&] { return node.output().contains("LoopThr"); }), qPrintable(node.output()));
        text.data = "delete_memory";
        commands.publish(text);
        text.data = "generate_graph " + elsewhere.toStdString() + "/graph.dot";
        commands.publish(text);
        // Each of the two refused commands names the option that would allow it, hence two
        // mentions.
        QVERIFY2(waitUntil([&] { return node.output().count("--allow-destructive-commands") >= 2; }),
                 qPrintable(node.output()));
        QVERIFY(node.output().contains("Zelmar/WorkingDirectory"));
        // The accepted one is written back.
        std::string words;
        QVERIFY(waitUntil(
            [&] { return ::ros::param::get(std::string(kNodeName) + "/Kp/WordsPerImage", words) && words == "300"; }));
        // Once the node has ended, its output and its files no longer change, and the checks that
        // something did not happen are final.
        QCOMPARE(node.stop(), 0);
        QVERIFY(!QFileInfo::exists(elsewhere));
        QVERIFY(!node.output().contains("Memory deleted"));
        // The memory built from the first image is still on disk, which is also what the second
        // node is asked to delete.
        QVERIFY(QFileInfo::exists(work + "/LTM.db"));

        // Allowed by the host, the same command goes through.
        NodeProcess allowed(work, {"--topic", kImageTopic}, {"--allow-destructive-commands"});
        // Runs in the same working directory as the first node and under the same name, which is
        // free because that one was stopped.
        QVERIFY(allowed.started());
        ::ros::Publisher again =
            handle.advertise<std_msgs::String>(std::string(kNodeName) + "/" + zelmar::ros::topic::kCommand, 10);
        QTRY_VERIFY_WITH_TIMEOUT(again.getNumSubscribers() > 0, 15000);
        text.data = "delete_memory";
        again.publish(text);
        QVERIFY2(waitUntil([&] { return allowed.output().contains("Memory deleted"); }), qPrintable(allowed.output()));
        QCOMPARE(allowed.stop(), 0);
    }

    void nodeFindsTheSameLoopClosuresAndTheWindowShowsItsCounters()
    {
        const DemoSequence sequence(demoOptions());
        for (int id = 1; id <= sequence.imagesCount(); ++id)
            _truth[id] = sequence.revisitedIds(id);
        // The reference comes from this process, with the core's defaults, before any window,
        // tally or bridge listens to the bus.
        const std::map<int, int> reference = inProcessRun(sequence);
        QCOMPARE(_referenceRecords, sequence.imagesCount());
        // Two empty maps would be equal too, so the comparison means something only if the
        // reference has closures.
        QVERIFY2(!reference.empty(), "the demo closed no loop in process");

        auto* window = new MainWindow(new PreferencesDialog());
        window->changeState(MainWindow::kMonitoring);
        UEventsManager::addHandler(window);
        // Made after the reference run, so the records it counts are those the bridge brings from
        // the node.
        RecordTally tally;
        MonitorBridge bridge(kNodeName);
        QVERIFY(bridge.start());
        ResultListener results;
        ::ros::NodeHandle handle;
        ::ros::Publisher images = handle.advertise<sensor_msgs::Image>(kImageTopic, 10);

        NodeProcess node(_dir.filePath("node"));
        QVERIFY(node.started());
        QTRY_VERIFY_WITH_TIMEOUT(images.getNumSubscribers() > 0, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnected, 15000);
        // One image at a time, as in inProcessRun(): the node drops none and sees the same
        // sequence, so its closures can be compared one for one with the reference.
        for (int id = 1; id <= sequence.imagesCount(); ++id) {
            images.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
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
        // toInt() gives 0 for a text that is no number, so a label not yet filled in reads as 0
        // and the comparison is retried.
        const auto label = [window](const char* name) { return window->findChild<QLabel*>(name)->text().toInt(); };
        QTRY_COMPARE(label("label_stats_imageNumber"), sequence.imagesCount());
        QTRY_COMPARE(label("label_stats_loopClosuresDetected"), int(reference.size()));
        QTRY_COMPARE(label("label_stats_loopClosuresRejected"), results.rejected());
        QCOMPARE(bridge.recordsRefused(), 0);
        window->resize(1200, 800);
        window->show();
        test::saveScreenshot(window, "ros_monitoring");

        // The window's pause reaches the node through the bridge.
        UEventsManager::post(new CameraEvent(CameraEvent::kCmdPause, -1.0f, false));
        // The pause was posted on this process's bus; the words in the node's output show that it
        // crossed over to the other process.
        QTRY_VERIFY_WITH_TIMEOUT(node.output().contains("Pause asked"), 10000);

        QCOMPARE(node.stop(), 0);
        bridge.stop();
        // The window leaves the bus before it is deleted, and the bridge that feeds the bus is
        // stopped before that.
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
            // The braces end the bag's life before the node starts: closing it writes the index,
            // without which the node could not read it.
            rosbag::Bag bag(path.toStdString(), rosbag::bagmode::Write);
            for (int id = 1; id <= sequence.imagesCount(); ++id)
                bag.write("/recorded/image", ::ros::Time(1.0 + id),
                          cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
        }
        // The node starts at once, before any listener could connect: its own
        // tally is the count.
        NodeProcess node(_dir.filePath("bag"), {"--bag", path, "--topic", "/recorded/image"});
        QVERIFY(node.started());
        // Nobody stops this node; it has to end after the last image of the bag, and with code 0.
        QVERIFY(node.finished(30000));
        QCOMPARE(node.exitCode(), 0);
        QVERIFY2(node.output().contains(QString("%1 images processed").arg(sequence.imagesCount())),
                 qPrintable(node.output()));
    }

    void killedNodeLosesTheConnectionUntilItComesBack()
    {
        RecordTally tally;
        MonitorBridge bridge(kNodeName);
        // Atomic, as the bridge may call back from another thread than the test's.
        std::atomic<int> newNodes{0};
        bridge.setNewNodeCallback([&newNodes] { ++newNodes; });
        QVERIFY(bridge.start());
        NodeProcess node(_dir.filePath("killed"));
        QVERIFY(node.started());
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnected, 15000);
        QCOMPARE(newNodes.load(), 1);

        // A hard kill leaves the node no farewell, so the bridge has to notice the loss by itself.
        node.kill();
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnectionLost, 10000);
        const QString lost = QString::fromStdString(MonitorBridge::connectionLostText(kNodeName));
        // The loss is also logged on the bus, where the tally collects the texts. The expected
        // text is taken from the bridge, so a change of wording does not break the test.
        QTRY_VERIFY(tally.logs().contains(lost));

        // The first object still exists, but its process is dead, so the name is free for this
        // one.
        NodeProcess again(_dir.filePath("killed"));
        QVERIFY(again.started());
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnected, 15000);
        // Another process: the window starts its counters anew.
        QCOMPARE(newNodes.load(), 2);
        // The counter is declared after the bridge and destroyed before it, so the bridge is
        // stopped while the callback's counter is still there.
        bridge.stop();
    }

    void nodeComesBackAfterTheMasterRestarts()
    {
        const DemoSequence sequence(demoOptions());
        MonitorBridge bridge(kNodeName);
        QVERIFY(bridge.start());
        // Held by pointer because the test replaces the node halfway through.
        std::unique_ptr<NodeProcess> node = std::make_unique<NodeProcess>(_dir.filePath("restart"));
        QVERIFY(node->started());
        {
            // Shows that the node publishes, and is gone before the master restarts, so only the
            // later listener can receive the results that count.
            StampedListener results;
            QTRY_VERIFY_WITH_TIMEOUT(results.connected(), 15000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnected, 15000);
        QString error;
        // The ROS master keeps its registrations in memory, so the restarted one knows no topic
        // until the nodes register again.
        QVERIFY2(_master.restart(error), qPrintable(error));

        // A new subscriber and a new camera, known to the new master only.
        QElapsedTimer clock;
        clock.start();
        StampedListener results;
        ::ros::Publisher images = ::ros::NodeHandle().advertise<sensor_msgs::Image>(kImageTopic, 10);
        int id = 0;
        QVERIFY2(waitUntil(
                     [&] {
                         // One image every 200 ms, the first at once: at 0 ms id is 0, and after
                         // image 1 the next is due when the elapsed time divided by 200 reaches 1.
                         // Sending goes on because images published before the node has registered
                         // again reach nobody.
                         if (clock.elapsed() / 200 >= id && id < sequence.imagesCount())
                             images.publish(
                                 cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(++id)).toImageMsg());
                         return results.results() > 0;
                     },
                     20000),
                 qPrintable(node->output()));
        // Only reported; the limit is the 20 seconds of the wait above.
        qInfo("first result %lld ms after the master restarted", static_cast<long long>(clock.elapsed()));
        QVERIFY(node->output().contains("registered again"));
        QCOMPARE(node->stop(), 0);

        // A node that starts after the restart reaches the window's bridge,
        // which registered again too.
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnectionLost, 10000);
        // The new process is started before the old object is destroyed, which is harmless since
        // the old process has already ended.
        node = std::make_unique<NodeProcess>(_dir.filePath("restart"));
        QVERIFY(node->started());
        QTRY_COMPARE_WITH_TIMEOUT(bridge.state(), MonitorBridge::kConnected, 15000);
        // The bridge has counted records of the first node too, so only the growth from here shows
        // that it hears the new one.
        const int before = bridge.recordsReceived();
        // The camera is the one made after the restart, and it has to be connected to the new node
        // before the single image is sent.
        QTRY_VERIFY_WITH_TIMEOUT(images.getNumSubscribers() > 0, 15000);
        images.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(1)).toImageMsg());
        QVERIFY2(waitUntil([&] { return bridge.recordsReceived() > before; }, 15000),
                 qPrintable(QString("refused %1 results %2 before %3")
                                .arg(bridge.recordsRefused())
                                .arg(results.results())
                                .arg(before)));
        QCOMPARE(node->stop(), 0);
        bridge.stop();
    }
};

ZELMAR_TEST_MAIN(TestRosNode)
#include "tst_rosnode.moc"
