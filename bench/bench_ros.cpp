// The ROS layer's figures, against a master of its own on 127.0.0.1:
//  1. image in to result out through zelmar_node (a separate process), beyond
//     the core's own time (keypoints and the detector's Timing/Total);
//  2. a bag of 2,400 320x240 images played at full rate by the bag source;
//  3. monitoring at 30 records per second over loopback: records received
//     per second and what a record costs to write and to read back;
//  4. a burst of 1,000 images (raw, then JPEG) sent at once: results and
//     counted drops, and the node's memory;
//  5. bad messages (a JPEG declaring 20000x20000, big-endian mono16, an
//     unknown encoding): the node's peak memory and the next image answered;
//  6. the master killed and restarted: time until a new subscriber's first
//     result.
// ZELMAR_BENCH_IMAGES sets the images of the first figure (default 200).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cv_bridge/cv_bridge.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <rosbag/bag.h>
#include <sensor_msgs/CompressedImage.h>
#include <sensor_msgs/Image.h>
#include <std_msgs/Float64MultiArray.h>
#include <std_msgs/String.h>
#include <zelmar_msgs/Result.h>

#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <zelmar/core/Camera.h>
#include <zelmar/core/DemoSequence.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/ros/CameraBag.h>
#include <zelmar/ros/MonitorBridge.h>
#include <zelmar/ros/RemoteProtocol.h>
#include <zelmar/ros/StatisticsCodec.h>

#include "RosTestMaster.h"
#include "BenchStats.h"

using namespace zelmar;
using Clock = std::chrono::steady_clock;
namespace zros = zelmar::ros;

namespace {

// Uses the steady clock, so a change of the system time cannot distort a figure.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for a condition, up to seconds; false on time out.
template <typename F>
bool waitUntil(F done, double seconds)
{
    // The condition is tested before the time, so one that already holds succeeds at once. This
    // loop runs no ROS callbacks itself: the counters it watches rise on the spinner threads
    // started in main, or on the thread that delivers an event.
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > seconds * 1000)
            return false;
        // The polling step bounds how late a condition is noticed, about 0.2 ms plus scheduling.
        // The latency figure avoids that error by taking its arrival time inside the callback.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Owns one zelmar_node process for the length of a scope. Each figure starts its own, so queues,
// counts and peak memory begin afresh. All carry the same ROS name, and a master makes a newcomer
// displace a node of the same name, so one must end before the next starts.
class NodeProcess {
public:
    NodeProcess(const QString& dir, const QStringList& extra)
    {
        // The node's errors reach the terminal, while its standard output is discarded so that
        // only the figures appear on ours.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.setStandardOutputFile(QProcess::nullDevice());
        // The name is fixed by the remapping because the subscriptions below spell out
        // /zelmar_node/... topics. The extra arguments come last, so a figure that listens
        // elsewhere passes a second --topic after the default one.
        _process.start(ZELMAR_NODE_PATH,
                       QStringList{"--topic", "/bench/image", "--working-directory", dir, "__name:=zelmar_node"} + extra);
        // The outcome is not looked at here: the figures find out that a node is missing when
        // their wait for its subscriptions times out.
        _process.waitForStarted(10000);
    }
    bool running() const { return _process.state() == QProcess::Running; }
    // Kilobytes of a /proc/<pid>/status field (VmRSS, VmHWM); -1 unknown.
    long memoryKb(const char* field) const
    {
        // The kernel writes lines such as "VmRSS:", a tab, padding, then "12345 kB". The callers
        // pass the field with its colon; skipping its length plus one lands after the tab, atol
        // passes over the padding and stops at the unit, giving 12345.
        std::ifstream status("/proc/" + std::to_string(_process.processId()) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) == 0)
                return std::atol(line.c_str() + std::strlen(field) + 1);
        }
        return -1;
    }
    ~NodeProcess()
    {
        // Asks for a normal end first and allows 20 seconds for it, so leaving a figure's scope
        // can block that long before the process is killed.
        _process.terminate();
        if (!_process.waitForFinished(20000))
            _process.kill();
    }

private:
    QProcess _process;
};

// Sends one image at a time and waits for its result before the next, so no queueing enters the
// figure. The callbacks fill tables indexed by image id on the spinner threads; this thread reads
// them under the same mutex.
void latency(const QTemporaryDir& dir, int images)
{
    DemoSequence::Options options;
    // The images asked for are split over two laps: 200 gives 100 a lap. The loops and tables go
    // by imagesCount(), not by the number requested.
    options.imagesPerLap = std::max(2, images / 2);
    const DemoSequence sequence(options);
    QDir().mkpath(dir.filePath("latency"));
    NodeProcess node(dir.filePath("latency"), {});

    std::mutex mutex;
    // Ids start at 1, hence one slot more than there are images, slot 0 staying out of the
    // figures. In coreMs, -1 marks an image whose statistics have not arrived.
    std::vector<Clock::time_point> resultAt(sequence.imagesCount() + 1);
    std::vector<double> coreMs(sequence.imagesCount() + 1, -1);
    std::atomic<int> results{0};
    ::ros::NodeHandle handle;
    // The subscriptions are declared after the mutex and tables their callbacks refer to, so on
    // every return they are destroyed first.
    auto resultSub = handle.subscribe<std_msgs::Float64MultiArray>(
        "/zelmar_node/result", 100, [&](const std_msgs::Float64MultiArrayConstPtr& m) {
            // The node's own image id is the index, which matches the loop's id because the node
            // is new and is sent the images in order, one by one.
            const int id = static_cast<int>(m->data[zros::kResultImageId]);
            std::lock_guard<std::mutex> lock(mutex);
            if (id > 0 && id < static_cast<int>(resultAt.size()))
                resultAt[id] = Clock::now();
            // Counted after the arrival time is stored and with the lock still held, so once the
            // sender sees the count and takes the mutex, resultAt[id] is filled.
            ++results;
        });
    auto statsSub = handle.subscribe<std_msgs::String>("/zelmar_node/statistics", 100,
                                                       [&](const std_msgs::StringConstPtr& m) {
                                                           Statistics s;
                                                           std::string error;
                                                           // A record that cannot be decoded is ignored; its
                                                           // image then keeps -1 and the sender goes on after
                                                           // its one-second wait.
                                                           if (!zros::decodeStatistics(m->data, s, error))
                                                               return;
                                                           std::lock_guard<std::mutex> lock(mutex);
                                                           if (s.refImageId() < static_cast<int>(coreMs.size()))
                                                               coreMs[s.refImageId()] =
                                                                   s.value(Statistics::kTimingTotal());
                                                       });
    auto publisher = handle.advertise<sensor_msgs::Image>("/bench/image", 10);
    // ROS drops what is published before a subscriber is connected, so sending must wait for the
    // link in both directions.
    if (!waitUntil([&] { return publisher.getNumSubscribers() > 0 && resultSub.getNumPublishers() > 0; }, 20)) {
        std::printf("latency: the node did not come up\n");
        return;
    }
    // The wait above does not cover the statistics subscription; this pause gives it time to
    // connect as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    CamKeypointTreatment treatment(Parameters::getDefaultParameters());
    std::vector<double> endToEnd, keypointsMs, beyond;
    for (int id = 1; id <= sequence.imagesCount(); ++id) {
        const cv::Mat image = sequence.image(id);
        // The node extracts the same keypoints: time them here alike.
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        // Only the extraction is timed: making the demo image comes before, and the conversion to
        // a message falls in the end-to-end time since sent is taken before it.
        const auto kpStart = Clock::now();
        treatment.process(image, keypoints, descriptors);
        const double kp = msSince(kpStart);
        const auto sent = Clock::now();
        publisher.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", image).toImageMsg());
        if (!waitUntil([&] { return results >= id; }, 20)) {
            std::printf("latency: no result for image %d\n", id);
            return;
        }
        // The statistics travel on another topic and may come after the result. A time out is
        // tolerated: the core time then counts as 0 below instead of -1.
        waitUntil([&] { std::lock_guard<std::mutex> l(mutex); return coreMs[id] >= 0; }, 1);
        std::lock_guard<std::mutex> lock(mutex);
        const double e2e = std::chrono::duration<double, std::milli>(resultAt[id] - sent).count();
        endToEnd.push_back(e2e);
        keypointsMs.push_back(kp);
        // With 30 ms end to end, 5 ms of keypoints and 10 ms in the core, 15 ms remain for
        // transport, conversion and the node's own work.
        beyond.push_back(e2e - kp - std::max(0.0, coreMs[id]));
    }
    std::printf("image in to result out (%d images 320x240 through zelmar_node):\n", sequence.imagesCount());
    std::printf("  end to end median %.2f ms; keypoints %.2f ms; core Timing/Total %.2f ms\n", median(endToEnd),
                median(keypointsMs), median(std::vector<double>(coreMs.begin() + 1, coreMs.end())));
    std::printf("  beyond the core's own time: median %.2f ms, 90th %.2f ms (target < 20 ms)\n", median(beyond),
                [&] {
                    // Sorting makes the index a rank: of 200 values, 200 * 9 / 10 = 180 picks the
                    // 181st smallest. The vector holds at least one value here, since a missing
                    // result returns early.
                    std::sort(beyond.begin(), beyond.end());
                    return beyond[beyond.size() * 9 / 10];
                }());
}

// Counts what the bag source posts, from construction to destruction. The members are atomic
// because the events may be handled on another thread than the one that waits.
class ImageCounter : public UEventsHandler {
public:
    ImageCounter() { UEventsManager::addHandler(this); }
    // Unregistered in this destructor, while the counters still exist; a handler left registered
    // could be called on a destroyed object.
    ~ImageCounter() override { UEventsManager::removeHandler(this); }
    std::atomic<int> images{0};
    std::atomic<bool> ended{false};

protected:
    // Images and the end of the source come as different events: the first kind raises the count,
    // and a camera event with the no-more-images code ends the wait in bagAtFullRate.
    void handleEvent(UEvent* event) override
    {
        if (event->getClassName() == "ImageEvent")
            ++images;
        else if (event->getClassName() == "CameraEvent" && event->getCode() == CameraEvent::kCodeNoMoreImages)
            ended = true;
    }
};

void bagAtFullRate(const QTemporaryDir& dir)
{
    // Four laps of 600 images make the 2,400.
    const int count = 2400;
    const std::string path = dir.filePath("bench.bag").toStdString();
    {
        // The inner scope destroys the Bag, which closes it and writes its index, before the
        // camera opens the same path.
        DemoSequence::Options options;
        options.laps = 4;
        options.imagesPerLap = count / 4;
        const DemoSequence sequence(options);
        rosbag::Bag bag(path, rosbag::bagmode::Write);
        // The stamps are 1/30 s apart, from about 1.03 s to 81 s: 80 seconds of recording, against
        // which the measured time shows how much faster than real time the source reads.
        for (int id = 1; id <= count; ++id)
            bag.write("/camera/image", ::ros::Time(1.0 + id / 30.0),
                      cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
    }
    // Created before the camera starts so that no image goes uncounted, and destroyed after it.
    ImageCounter counter;
    zros::CameraBag camera(path, "/camera/image");
    const auto openStart = Clock::now();
    if (!camera.init()) {
        std::printf("bag: cannot open\n");
        return;
    }
    const double openMs = msSince(openStart);
    const auto start = Clock::now();
    camera.start();
    // Gives up after 300 seconds; the figures are then printed with the images counted so far.
    waitUntil([&] { return counter.ended.load(); }, 300);
    const double ms = msSince(start);
    // Deals with events still pending before the count is read for the print.
    UEventsManager::flush();
    std::printf("bag of %d images 320x240 at full rate (bag source alone): %d images in %.0f ms, %.0f images/s; "
                "opening %.0f ms\n",
                count, counter.images.load(), ms, counter.images * 1000.0 / ms, openMs);
}

// Overfeeds a node whose records are capped at 30 per second, and compares what was sent, what was
// processed and what the bridge received.
void monitoring(const QTemporaryDir& dir)
{
    QDir().mkpath(dir.filePath("monitoring"));
    NodeProcess node(dir.filePath("monitoring"), {"--statistics-rate", "30"});
    ::ros::NodeHandle handle;
    auto publisher = handle.advertise<sensor_msgs::Image>("/bench/image", 10);
    zros::MonitorBridge bridge("/zelmar_node");
    bridge.start();
    std::atomic<int> results{0};
    auto resultSub = handle.subscribe<std_msgs::Float64MultiArray>(
        "/zelmar_node/result", 100, [&](const std_msgs::Float64MultiArrayConstPtr&) { ++results; });
    // Both ends must be up: the node listening to the images and the bridge connected to the node.
    // Otherwise the first images or records would be missing from the counts.
    if (!waitUntil([&] { return publisher.getNumSubscribers() > 0 &&
                                bridge.state() == zros::MonitorBridge::kConnected; }, 20)) {
        std::printf("monitoring: the node did not come up\n");
        return;
    }
    DemoSequence::Options options;
    options.imagesPerLap = 150;
    const DemoSequence sequence(options);
    // Images at 60 per second, more than the node takes: it drops the older
    // ones and caps the records at 30 per second.
    const auto start = Clock::now();
    int sent = 0;
    for (int id = 1; id <= sequence.imagesCount(); ++id) {
        publisher.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
        ++sent;
        // Waits for a deadline counted from the start instead of a fixed pause, so the time spent
        // drawing and publishing does not add up: image 60 is due at 1,000,000 µs, whatever the
        // earlier ones took.
        std::this_thread::sleep_until(start + std::chrono::microseconds(id * 1000000 / 60));
    }
    // The rates divide by the sending time alone, taken before the pause that follows.
    const double seconds = msSince(start) / 1000;
    // The condition never holds, so this is a plain half-second pause for the last results and
    // records to arrive.
    waitUntil([&] { return false; }, 0.5);
    std::printf("monitoring over loopback (statistics capped at 30/s): %d images sent at 60/s, %d processed "
                "(%.1f/s), %d records received by the bridge, %.1f records/s, %d refused\n",
                sent, results.load(), results / seconds, bridge.recordsReceived(), bridge.recordsReceived() / seconds,
                bridge.recordsRefused());
}

// What a record of the demo costs to write and read (the bridge reads on its
// own thread, the window only sees the posted record).
void recordCost()
{
    // Builds a record as full as the demo can give, with two images, words, 1,000 places and the
    // default statistics, then times the codec directly, without a node or a topic.
    DemoSequence sequence;
    Statistics stats;
    stats.setRefImageId(1);
    const cv::Mat image = sequence.image(1);
    // This is only a header over the pixels of image, which must therefore outlive it.
    IplImage ipl = cvIplImage(image);
    stats.setRefImage(&ipl);
    stats.setLoopClosureImage(&ipl);
    CamKeypointTreatment treatment(Parameters::getDefaultParameters());
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    treatment.process(image, keypoints, descriptors);
    std::multimap<int, cv::KeyPoint> words;
    // Each keypoint gets its own index as word id, so there are as many words as keypoints.
    for (std::size_t i = 0; i < keypoints.size(); ++i)
        words.emplace(static_cast<int>(i), keypoints[i]);
    stats.setRefWords(words);
    stats.setLoopWords(words);
    std::map<int, float> posterior;
    // 1,000 places at 0.001 each sum to 1, like a real distribution.
    for (int i = 0; i < 1000; ++i)
        posterior[i] = 0.001f;
    stats.setPosterior(posterior);
    stats.setLikelihood(posterior);
    for (const auto& [key, value] : Statistics::defaultData())
        stats.addStatistic(key, value);
    std::vector<double> encode, decode;
    std::string text;
    // The median of 50 rounds keeps a single slow round, such as the first, from moving the
    // figure. Decoding starts from an empty Statistics each time, whose construction is part of
    // the time.
    for (int i = 0; i < 50; ++i) {
        auto start = Clock::now();
        text = zros::encodeStatistics(stats);
        encode.push_back(msSince(start));
        start = Clock::now();
        Statistics back;
        std::string error;
        zros::decodeStatistics(text, back, error);
        decode.push_back(msSince(start));
    }
    std::printf("record with two 320x240 images, %zu words each, 1000 places: %zu bytes, write %.2f ms, "
                "read %.2f ms (median)\n",
                keypoints.size(), text.size(), median(encode), median(decode));
}

// Counts the node's stamped results and the drops its last record names.
struct StampedCount {
    std::atomic<int> results{0};
    // Replaced by each decoded record, not added to: values of 3 and then 7 leave 7.
    std::atomic<int> dropped{0};
    ::ros::Subscriber resultSub;
    ::ros::Subscriber statsSub;

    StampedCount()
    {
        ::ros::NodeHandle handle;
        // The queues of 2,000 exceed the burst of 1,000, so the counter's own side does not
        // discard messages and spoil the sum.
        resultSub = handle.subscribe<zelmar_msgs::Result>("/zelmar_node/result_stamped", 2000,
                                                          [this](const zelmar_msgs::ResultConstPtr&) { ++results; });
        statsSub = handle.subscribe<std_msgs::String>(
            "/zelmar_node/statistics", 2000, [this](const std_msgs::StringConstPtr& m) {
                Statistics s;
                std::string error;
                if (zros::decodeStatistics(m->data, s, error))
                    dropped = static_cast<int>(s.value("Camera/Images_dropped/"));
            });
    }
    // The callbacks capture this, so the subscriptions end before the counters are destroyed.
    ~StampedCount()
    {
        resultSub.shutdown();
        statsSub.shutdown();
    }
    // Results and drops come on separate topics; a sum of the two means something only once both
    // are connected.
    bool connected() const { return resultSub.getNumPublishers() > 0 && statsSub.getNumPublishers() > 0; }
};

// Sends faster than the node can work and checks that each image is accounted for, either as a
// result or as a counted drop.
void burst(const QTemporaryDir& dir, bool compressed)
{
    constexpr int kBurst = 1000;
    const DemoSequence sequence;
    std::vector<sensor_msgs::ImagePtr> raw;
    std::vector<sensor_msgs::CompressedImage> jpegs;
    // Messages are drawn and encoded beforehand, so the send time holds neither. At most 60
    // different images are kept and reused in turn: with 60, the last one sent, i = 999, is number
    // 39 counted from 0.
    for (int id = 1; id <= std::min(60, sequence.imagesCount()); ++id) {
        raw.push_back(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
        jpegs.emplace_back();
        jpegs.back().format = "jpeg";
        cv::imencode(".jpg", sequence.image(id), jpegs.back().data);
    }
    const std::string topic = compressed ? "/bench/image/compressed" : "/bench/image";
    QDir().mkpath(dir.filePath("burst"));
    NodeProcess node(dir.filePath("burst"), {"--topic", QString::fromStdString(topic)});
    StampedCount count;
    ::ros::NodeHandle handle;
    // The publisher's queue holds the whole burst, so images are not dropped on the sending side,
    // where the node could not count them.
    auto publisher = compressed ? handle.advertise<sensor_msgs::CompressedImage>(topic, kBurst)
                                : handle.advertise<sensor_msgs::Image>(topic, kBurst);
    if (!waitUntil([&] { return publisher.getNumSubscribers() > 0 && count.connected(); }, 20)) {
        std::printf("burst: the node did not come up\n");
        return;
    }
    const auto start = Clock::now();
    for (int i = 0; i < kBurst; ++i) {
        if (compressed)
            publisher.publish(jpegs[i % jpegs.size()]);
        else
            publisher.publish(raw[i % raw.size()]);
    }
    const double sendMs = msSince(start);
    // For example 40 results and 960 drops complete the burst. If images go missing without being
    // counted, the wait runs its 60 seconds and the print says so.
    const bool complete = waitUntil([&] { return count.results + count.dropped >= kBurst; }, 60);
    // The node is still running here, which /proc needs: VmRSS is its memory now, VmHWM its
    // highest since it started.
    std::printf("burst of %d %s images 320x240 sent in %.0f ms: %d results + %d counted drops = %d%s; node RSS %ld MB "
                "(peak %ld MB)\n",
                kBurst, compressed ? "JPEG" : "raw", sendMs, count.results.load(), count.dropped.load(),
                count.results + count.dropped, complete ? "" : " (incomplete after 60 s)",
                node.memoryKb("VmRSS:") / 1024, node.memoryKb("VmHWM:") / 1024);
}

// Each bad message is followed by a good one, so the figures show both the peak memory and whether
// the node still answers.
void badMessages(const QTemporaryDir& dir)
{
    QDir().mkpath(dir.filePath("bad"));
    const DemoSequence sequence;
    // A 16x16 JPEG whose header declares 20000x20000.
    sensor_msgs::CompressedImage bomb;
    bomb.format = "jpeg";
    cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar::all(90)), bomb.data);
    // Finds the baseline frame header, marker FF C0. After the marker come two bytes of length and
    // one of precision, so the height lies at i + 5 and the width at i + 7, high byte first. The
    // bound keeps i + 8 inside the data.
    for (std::size_t i = 0; i + 8 < bomb.data.size(); ++i) {
        if (bomb.data[i] == 0xFF && bomb.data[i + 1] == 0xC0) {
            // 20000 is 0x4E20, so 0x4E goes in the high bytes and 0x20 in the low ones. Decoded at
            // three bytes a pixel, such an image would take 1.2 GB, although the file stays tiny.
            bomb.data[i + 5] = bomb.data[i + 7] = 20000 >> 8;
            bomb.data[i + 6] = bomb.data[i + 8] = 20000 & 0xFF;
            break;
        }
    }
    sensor_msgs::CompressedImage good;
    good.format = "jpeg";
    cv::imencode(".jpg", sequence.image(1), good.data);
    {
        // The braces end this node and its subscriptions before the second node of the same name
        // starts; the second one's peak memory is then its own.
        NodeProcess node(dir.filePath("bad"), {"--topic", "/bench/image/compressed"});
        StampedCount count;
        auto publisher = ::ros::NodeHandle().advertise<sensor_msgs::CompressedImage>("/bench/image/compressed", 10);
        if (!waitUntil([&] { return publisher.getNumSubscribers() > 0 && count.connected(); }, 20)) {
            std::printf("bad messages: the node did not come up\n");
            return;
        }
        publisher.publish(bomb);
        // Gives the node time to deal with the oversized image first, so that the time to answer
        // the good one is measured apart from it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto sent = Clock::now();
        publisher.publish(good);
        const bool answered = waitUntil([&] { return count.results >= 1; }, 20);
        std::printf("JPEG of %zu bytes declaring 20000x20000: node %s, next image %s in %.0f ms, node peak RSS %ld MB "
                    "(target < 1536 MB)\n",
                    bomb.data.size(), node.running() ? "alive" : "DEAD", answered ? "answered" : "NOT answered",
                    msSince(sent), node.memoryKb("VmHWM:") / 1024);
    }
    NodeProcess node(dir.filePath("bad"), {"--topic", "/bench/image"});
    StampedCount count;
    auto publisher = ::ros::NodeHandle().advertise<sensor_msgs::Image>("/bench/image", 10);
    if (!waitUntil([&] { return publisher.getNumSubscribers() > 0 && count.connected(); }, 20))
        return;
    sensor_msgs::Image bigEndian = *cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(2)).toImageMsg();
    cv::Mat grey;
    cv::cvtColor(sequence.image(2), grey, cv::COLOR_BGR2GRAY);
    bigEndian.encoding = "mono16";
    bigEndian.is_bigendian = 1;
    // Width and height stay those of the bgr8 message; only the row length changes, to two bytes a
    // pixel: 640 for 320 columns.
    bigEndian.step = grey.cols * 2;
    bigEndian.data.clear();
    // The grey value goes in the high byte, which comes first in big-endian order: 90 becomes 90,
    // 0, that is 23040. Read in the other order it would be 90, almost black. The index runs
    // across rows because cvtColor allocates grey without gaps.
    for (int i = 0; i < grey.rows * grey.cols; ++i)
        bigEndian.data.insert(bigEndian.data.end(), {grey.data[i], 0});
    sensor_msgs::Image unknown = *cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(3)).toImageMsg();
    unknown.encoding = "fancy9";
    publisher.publish(bigEndian);
    const bool first = waitUntil([&] { return count.results >= 1; }, 20);
    publisher.publish(unknown);
    // No result is expected for the unknown encoding, so there is nothing to wait for but a fixed
    // time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    publisher.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(4)).toImageMsg());
    // Two results in all: one for the big-endian image and one for the valid image sent last.
    const bool next = waitUntil([&] { return count.results >= 2; }, 20);
    std::printf("big-endian mono16 %s; unknown encoding refused, next image %s; node %s, peak RSS %ld MB\n",
                first ? "answered" : "NOT answered", next ? "answered" : "NOT answered",
                node.running() ? "alive" : "DEAD", node.memoryKb("VmHWM:") / 1024);
}

// The same node lives through the restart, so a result afterwards shows that it has registered
// with the new master without being started again.
void masterRestart(const QTemporaryDir& dir, zelmar::test::RosTestMaster& master)
{
    QDir().mkpath(dir.filePath("restart"));
    const DemoSequence sequence;
    NodeProcess node(dir.filePath("restart"), {});
    {
        // Proves the node was up under the first master. This counter ends with the scope, so the
        // one made after the restart is a truly new subscriber.
        StampedCount count;
        if (!waitUntil([&] { return count.connected(); }, 20)) {
            std::printf("master restart: the node did not come up\n");
            return;
        }
    }
    QString error;
    if (!master.restart(error)) {
        std::printf("master restart: %s\n", qPrintable(error));
        return;
    }
    // Taken once the master is back, so the time it needs to restart is not in the figure.
    const auto restarted = Clock::now();
    StampedCount count;
    auto publisher = ::ros::NodeHandle().advertise<sensor_msgs::Image>("/bench/image", 10);
    int id = 0;
    const bool answered = waitUntil(
        [&] {
            // The condition also sends, at most one image per 100 ms although it is polled far
            // more often: the first at once with id 0, the second from 100 ms on. Images published
            // before the node has found the new publisher are lost, which is why sending goes on
            // until a result comes.
            if (msSince(restarted) / 100 >= id && id < sequence.imagesCount())
                publisher.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(++id)).toImageMsg());
            return count.results > 0;
        },
        30);
    std::printf("master killed and restarted: a new subscriber's first result after %.0f ms%s (target < 5000 ms)\n",
                msSince(restarted), answered ? "" : " (none in 30 s)");
}

} // namespace

// Only a master that fails to start gives exit code 1. A figure that cannot be taken prints its
// reason and returns, and the next ones still run.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ULogger::setType(ULogger::kTypeNoLog);
    QTemporaryDir dir;
    zelmar::test::RosTestMaster master;
    QString error;
    // The master comes first because the node processes and the subscriptions of the figures
    // register with it.
    if (!master.start(dir.filePath("ros"), error)) {
        std::fprintf(stderr, "bench_ros: %s\n", qPrintable(error));
        return 1;
    }
    ::ros::AsyncSpinner spinner(2);
    // Two threads run the ROS callbacks while this one sends and polls; without them no result
    // would be counted and the waits would time out.
    spinner.start();
    const char* imagesText = std::getenv("ZELMAR_BENCH_IMAGES");
    // At least 4 images, also for text that is not a number, which atoi reads as 0.
    const int images = imagesText ? std::max(4, std::atoi(imagesText)) : 200;
    recordCost();
    latency(dir, images);
    bagAtFullRate(dir);
    monitoring(dir);
    burst(dir, false);
    burst(dir, true);
    badMessages(dir);
    // Runs last because it takes down the master that the other figures rely on.
    masterRestart(dir, master);
    spinner.stop();
    master.stop();
    UEventsManager::flush();
    return 0;
}
