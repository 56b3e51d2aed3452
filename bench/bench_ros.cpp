// The ROS layer's figures, against a master of its own on 127.0.0.1:
//  1. image in to result out through zelmar_node (a separate process), beyond
//     the core's own time (keypoints and the detector's Timing/Total);
//  2. a bag of 2,400 320x240 images played at full rate by the bag source;
//  3. monitoring at 30 records per second over loopback: records received
//     per second and what a record costs to write and to read back.
// ZELMAR_BENCH_IMAGES sets the images of the first figure (default 200).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cv_bridge/cv_bridge.h>
#include <rosbag/bag.h>
#include <sensor_msgs/Image.h>
#include <std_msgs/Float64MultiArray.h>
#include <std_msgs/String.h>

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

// Read against the steady clock, so a change of the system time can't make a figure negative or
// jump. The result keeps its fraction: 1,500 microseconds come back as 1.5.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits for a condition, up to seconds; false on time out.
template <typename F>
bool waitUntil(F done, double seconds)
{
    // The condition is tested before the time limit, so one that already holds returns true at
    // once whatever the limit. Between tests the caller sleeps 200 microseconds, which makes this
    // too coarse to time with: latency() takes its end time in the result callback, not from the
    // return of this wait.
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > seconds * 1000)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Owns one zelmar_node for the length of a scope: the constructor launches it and the destructor
// ends it, so each early return of a bench function also stops its node. Both benches that use it
// give the node the same name and image topic, so two must not be alive together; main() runs them
// one after the other.
class NodeProcess {
public:
    NodeProcess(const QString& dir, const QStringList& extra)
    {
        // The node's errors reach the bench's own error stream, while its standard output is
        // dropped to keep it from mixing with the printed figures.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.setStandardOutputFile(QProcess::nullDevice());
        // The fixed arguments come first and the caller's extras are appended. The __name
        // remapping fixes the node's name, which is what makes the /zelmar_node/result and
        // /zelmar_node/statistics topics below resolvable.
        _process.start(ZELMAR_NODE_PATH,
                       QStringList{"--topic", "/bench/image", "--working-directory", dir, "__name:=zelmar_node"} + extra);
        // Waits up to 10 seconds and does not keep the outcome. A node that never starts shows
        // later, when the caller's 20 second wait for its connections runs out.
        _process.waitForStarted(10000);
    }
    ~NodeProcess()
    {
        // Asks the node to end and gives it up to 20 seconds to shut down by itself; kill() is
        // only for one that is still running after that.
        _process.terminate();
        if (!_process.waitForFinished(20000))
            _process.kill();
    }

private:
    QProcess _process;
};

// Sends images one at a time and waits for each result before the next, so no queue builds up and
// each figure is the delay of a single image. Two callbacks fill resultAt and coreMs by image id
// from the spinner's threads, and this thread reads them under the mutex. The node runs in its own
// directory below dir.
void latency(const QTemporaryDir& dir, int images)
{
    DemoSequence::Options options;
    // The default of 200 images gives 100 per lap. The loops and the vectors then go by
    // sequence.imagesCount(), not by the images argument.
    options.imagesPerLap = std::max(2, images / 2);
    const DemoSequence sequence(options);
    QDir().mkpath(dir.filePath("latency"));
    NodeProcess node(dir.filePath("latency"), {});

    // The mutex, the vectors and the counter are declared before the subscriptions, so they are
    // destroyed after them and the callbacks never refer to dead locals.
    std::mutex mutex;
    // One slot more than there are images, because ids start at 1 and index the vectors directly;
    // slot 0 stays unused.
    std::vector<Clock::time_point> resultAt(sequence.imagesCount() + 1);
    // The -1 marks an image whose statistics have not arrived; the wait in the loop tests for a
    // value of 0 or more.
    std::vector<double> coreMs(sequence.imagesCount() + 1, -1);
    std::atomic<int> results{0};
    ::ros::NodeHandle handle;
    auto resultSub = handle.subscribe<std_msgs::Float64MultiArray>(
        "/zelmar_node/result", 100, [&](const std_msgs::Float64MultiArrayConstPtr& m) {
            // The id travels as a double in the result array. Results with an id outside the
            // sequence are still counted below, but leave no time.
            const int id = static_cast<int>(m->data[zros::kResultImageId]);
            // Held to the end of the callback, so the time is stored before the count goes up.
            // Once the loop sees the new count and takes the lock, resultAt holds its value.
            std::lock_guard<std::mutex> lock(mutex);
            if (id > 0 && id < static_cast<int>(resultAt.size()))
                resultAt[id] = Clock::now();
            ++results;
        });
    auto statsSub = handle.subscribe<std_msgs::String>("/zelmar_node/statistics", 100,
                                                       [&](const std_msgs::StringConstPtr& m) {
                                                           Statistics s;
                                                           std::string error;
                                                           // A record that doesn't decode is skipped, leaving
                                                           // the image's slot at -1.
                                                           if (!zros::decodeStatistics(m->data, s, error))
                                                               return;
                                                           std::lock_guard<std::mutex> lock(mutex);
                                                           if (s.refImageId() < static_cast<int>(coreMs.size()))
                                                               coreMs[s.refImageId()] =
                                                                   s.value(Statistics::kTimingTotal());
                                                       });
    auto publisher = handle.advertise<sensor_msgs::Image>("/bench/image", 10);
    // Both directions must be connected first: an image published without a subscriber is lost,
    // and so is a result sent before this side has subscribed.
    if (!waitUntil([&] { return publisher.getNumSubscribers() > 0 && resultSub.getNumPublishers() > 0; }, 20)) {
        std::printf("latency: the node did not come up\n");
        return;
    }
    // The condition above doesn't look at the statistics topic, so this pause gives that
    // subscription time to connect too.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // Built from the default parameters, as the node gets no parameter options on its command line
    // here.
    CamKeypointTreatment treatment(Parameters::getDefaultParameters());
    std::vector<double> endToEnd, keypointsMs, beyond;
    for (int id = 1; id <= sequence.imagesCount(); ++id) {
        const cv::Mat image = sequence.image(id);
        // The node extracts the same keypoints: time them here alike.
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        const auto kpStart = Clock::now();
        treatment.process(image, keypoints, descriptors);
        const double kp = msSince(kpStart);
        // Taken after the local keypoint extraction and before the conversion to a message, so the
        // end to end time includes building and publishing the message.
        const auto sent = Clock::now();
        publisher.publish(cv_bridge::CvImage(std_msgs::Header(), "bgr8", image).toImageMsg());
        // Counts results instead of matching ids: with one image under way at a time, the count
        // reaches id when the result of image id is in. After 20 seconds without it the whole
        // figure is given up.
        if (!waitUntil([&] { return results >= id; }, 20)) {
            std::printf("latency: no result for image %d\n", id);
            return;
        }
        // Statistics come on a topic of their own and may trail the result. The lock is taken anew
        // for each test, so the callback can get in between. When the second runs out the loop
        // goes on with -1.
        waitUntil([&] { std::lock_guard<std::mutex> l(mutex); return coreMs[id] >= 0; }, 1);
        std::lock_guard<std::mutex> lock(mutex);
        const double e2e = std::chrono::duration<double, std::milli>(resultAt[id] - sent).count();
        endToEnd.push_back(e2e);
        keypointsMs.push_back(kp);
        // What remains is transport, conversion and the node's own handling. With 30 ms end to
        // end, 8 ms of keypoints and 12 ms in the core, 10 ms are left. A missing core time counts
        // as 0, so that image's core time stays in the remainder.
        beyond.push_back(e2e - kp - std::max(0.0, coreMs[id]));
    }
    std::printf("image in to result out (%d images 320x240 through zelmar_node):\n", sequence.imagesCount());
    std::printf("  end to end median %.2f ms; keypoints %.2f ms; core Timing/Total %.2f ms\n", median(endToEnd),
                median(keypointsMs), median(std::vector<double>(coreMs.begin() + 1, coreMs.end())));
    std::printf("  beyond the core's own time: median %.2f ms, 90th %.2f ms (target < 20 ms)\n", median(beyond),
                [&] {
                    std::sort(beyond.begin(), beyond.end());
                    // With 200 images this is index 180, the 181st smallest.
                    return beyond[beyond.size() * 9 / 10];
                }());
}

// Counts the camera's events for bagAtFullRate(). It is registered for exactly as long as it
// exists, and its counters are initialised before the constructor body registers it, so the first
// event finds them ready. They are atomic because the bench polls them while events are being
// delivered.
class ImageCounter : public UEventsHandler {
public:
    ImageCounter() { UEventsManager::addHandler(this); }
    ~ImageCounter() override { UEventsManager::removeHandler(this); }
    std::atomic<int> images{0};
    std::atomic<bool> ended{false};

protected:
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
    // Four laps of 600 images make up the 2,400.
    const int count = 2400;
    const std::string path = dir.filePath("bench.bag").toStdString();
    {
        DemoSequence::Options options;
        options.laps = 4;
        options.imagesPerLap = count / 4;
        const DemoSequence sequence(options);
        // The inner scope closes the bag before CameraBag opens it: rosbag writes the index on
        // closing. It also keeps drawing and writing the images out of the timed part.
        rosbag::Bag bag(path, rosbag::bagmode::Write);
        for (int id = 1; id <= count; ++id)
            bag.write("/camera/image", ::ros::Time(1.0 + id / 30.0),
                      cv_bridge::CvImage(std_msgs::Header(), "bgr8", sequence.image(id)).toImageMsg());
    }
    // Registered before the camera starts so no image event is missed, and declared before it so
    // the camera is destroyed first.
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
    waitUntil([&] { return counter.ended.load(); }, 300);
    // Read before the flush, so delivering what is still queued doesn't count. If the end event
    // never comes, this is about 300,000 ms and the printed image count shows how far the bag got.
    const double ms = msSince(start);
    UEventsManager::flush();
    std::printf("bag of %d images 320x240 at full rate (bag source alone): %d images in %.0f ms, %.0f images/s; "
                "opening %.0f ms\n",
                count, counter.images.load(), ms, counter.images * 1000.0 / ms, openMs);
}

// Feeds the node at a fixed pace, whatever its progress, and compares three counts: images sent,
// results heard directly and records the bridge took in.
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
    // Needs the image subscription and a connected bridge, as records sent before that would be
    // missing from the count.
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
        // The deadline is counted from the start, not from the previous image, so time spent
        // drawing or publishing doesn't add up: image 1 ends at 16,666 microseconds, image 60 at
        // one second. An image that is late is followed at once by the next.
        std::this_thread::sleep_until(start + std::chrono::microseconds(id * 1000000 / 60));
    }
    const double seconds = msSince(start) / 1000;
    // A condition that never holds makes this a plain half second pause for the last results and
    // records to arrive. It comes after seconds is taken, so the rates divide by the sending time
    // alone.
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
    DemoSequence sequence;
    Statistics stats;
    stats.setRefImageId(1);
    const cv::Mat image = sequence.image(1);
    // Only a header over the pixels of image, with no copy, so image has to live as long as ipl is
    // in use.
    IplImage ipl = cvIplImage(image);
    stats.setRefImage(&ipl);
    stats.setLoopClosureImage(&ipl);
    CamKeypointTreatment treatment(Parameters::getDefaultParameters());
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    treatment.process(image, keypoints, descriptors);
    std::multimap<int, cv::KeyPoint> words;
    // The index serves as word id, so each keypoint has a word of its own and the word count
    // equals the keypoint count printed at the end.
    for (std::size_t i = 0; i < keypoints.size(); ++i)
        words.emplace(static_cast<int>(i), keypoints[i]);
    stats.setRefWords(words);
    stats.setLoopWords(words);
    std::map<int, float> posterior;
    // A thousand places at 0.001 add up to 1, as a posterior should; the same map also stands in
    // for the likelihood.
    for (int i = 0; i < 1000; ++i)
        posterior[i] = 0.001f;
    stats.setPosterior(posterior);
    stats.setLikelihood(posterior);
    // Adds every default statistic, so the record carries the full set of names and not just a
    // few.
    for (const auto& [key, value] : Statistics::defaultData())
        stats.addStatistic(key, value);
    std::vector<double> encode, decode;
    std::string text;
    for (int i = 0; i < 50; ++i) {
        auto start = Clock::now();
        text = zros::encodeStatistics(stats);
        encode.push_back(msSince(start));
        start = Clock::now();
        // A new object each round, so decoding never starts from one that is already filled. Its
        // construction is part of the read time.
        Statistics back;
        std::string error;
        zros::decodeStatistics(text, back, error);
        decode.push_back(msSince(start));
    }
    std::printf("record with two 320x240 images, %zu words each, 1000 places: %zu bytes, write %.2f ms, "
                "read %.2f ms (median)\n",
                keypoints.size(), text.size(), median(encode), median(decode));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ULogger::setType(ULogger::kTypeNoLog);
    QTemporaryDir dir;
    zelmar::test::RosTestMaster master;
    QString error;
    // Comes before anything that uses ROS: node handles, the spinner and the node processes all
    // need this master.
    if (!master.start(dir.filePath("ros"), error)) {
        std::fprintf(stderr, "bench_ros: %s\n", qPrintable(error));
        return 1;
    }
    ::ros::AsyncSpinner spinner(2);
    // Callbacks run on these two threads while the main thread blocks in waitUntil(); without them
    // no result, statistics or connection count on the subscribing side would move on.
    spinner.start();
    const char* imagesText = std::getenv("ZELMAR_BENCH_IMAGES");
    // Text that isn't a number reads as 0 and becomes 4, the least accepted.
    const int images = imagesText ? std::max(4, std::atoi(imagesText)) : 200;
    recordCost();
    latency(dir, images);
    bagAtFullRate(dir);
    monitoring(dir);
    // Callbacks stop before the master they depend on goes away.
    spinner.stop();
    master.stop();
    UEventsManager::flush();
    return 0;
}
