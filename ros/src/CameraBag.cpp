/*
 * Gives the images of one bag topic as a camera, at a set rate or at the recorded pace. init()
 * opens the bag and moves an iterator to the start image; captureImage() advances it, decodes the
 * message and keeps its header for takeHeader(). When waiting for the core is on, mainLoop() holds
 * the next image until handleEvent() has counted as many records as captureImage() has delivered
 * images, so the camera must then be registered on the event bus.
 */
#include "zelmar/ros/CameraBag.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <korvo/ULogger.h>
#include <rosbag/bag.h>
#include <rosbag/view.h>

#include "HeaderBook.h"
#include "RosImage.h"

namespace zelmar::ros {

namespace {

// Behind the recorded pace by more than this (after a pause), the pace
// starts again from the current image instead of rushing to catch up.
constexpr double kMaxLag = 1.0;
// How long an image waits for the core's record of the one before.
constexpr std::chrono::seconds kMaxCoreWait(2);

bool isImageType(const std::string& dataType)
{
    return dataType == "sensor_msgs/Image" || dataType == "sensor_msgs/CompressedImage";
}

} // namespace

struct CameraBag::Impl {
    std::string path;
    std::string topic;
    int startAt;
    bool bagTimestamps;
    std::atomic<bool> waitForCore{false};
    // Compared with records in mainLoop(): more images delivered than records seen means an answer
    // is still owed.
    std::atomic<int> delivered{0};
    std::atomic<int> records{0};
    std::chrono::steady_clock::time_point waitingSince;
    bool waiting = false;
    rosbag::Bag bag;
    std::unique_ptr<rosbag::View> view;
    rosbag::View::iterator next;
    std::atomic<int> count{0};
    std::atomic<int> skipped{0};
    HeaderBook headers;
    int position = 0; // of the last message read on the topic, from 1
    // The recorded time and wall time the pace is measured from.
    bool paced = false;
    double bagOrigin = 0;
    std::chrono::steady_clock::time_point wallOrigin;
};

// With bagTimestamps the base class gets rate 0 and imageRate is ignored: waitForRecordedTime()
// sets the pace.
CameraBag::CameraBag(const std::string& path, const std::string& topic, int startAt, float imageRate,
                     bool bagTimestamps, bool autoRestart, unsigned int imageWidth, unsigned int imageHeight)
    : Camera(bagTimestamps ? 0.0f : imageRate, autoRestart, imageWidth, imageHeight), _impl(std::make_unique<Impl>())
{
    _impl->path = path;
    _impl->topic = topic;
    _impl->startAt = std::max(1, startAt);
    _impl->bagTimestamps = bagTimestamps;
}

CameraBag::~CameraBag()
{
    // Comes before _impl is destroyed, because mainLoop() and captureImage() work on it.
    shutdown();
}

int CameraBag::imagesCount() const
{
    return _impl->count;
}

int CameraBag::skippedCount() const
{
    return _impl->skipped;
}

void CameraBag::setWaitForCore(bool wait)
{
    _impl->waitForCore = wait;
}

bool CameraBag::takeHeader(int id, ImageHeader& header)
{
    return _impl->headers.take(id, header);
}

void CameraBag::handleEvent(UEvent* event)
{
    // Only the number of records counts here, not which image they answer.
    if (event->getClassName() == "ZelmarEvent")
        ++_impl->records;
    Camera::handleEvent(event);
}

void CameraBag::mainLoop()
{
    Impl& d = *_impl;
    // With 3 images delivered and 2 records seen, the pass ends after about a millisecond and the
    // next pass looks again, until the third record comes or kMaxCoreWait is over.
    if (d.waitForCore && d.records < d.delivered) {
        const auto now = std::chrono::steady_clock::now();
        if (!d.waiting) {
            d.waiting = true;
            d.waitingSince = now;
        }
        if (now - d.waitingSince < kMaxCoreWait) {
            waitFor(0.001);
            return;
        }
        UWARN("No record of image %d after %d s: the next image goes", d.position,
              static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(kMaxCoreWait).count()));
        // Writes off the missing record; the count would otherwise stay one behind and hold up the
        // images after it for the full wait too.
        d.records = d.delivered.load();
    }
    d.waiting = false;
    Camera::mainLoop();
}

bool CameraBag::init()
{
    Impl& d = *_impl;
    // The view refers to the bag, so it goes before the bag is closed. It stays null when opening
    // fails, which captureImage() checks.
    d.view.reset();
    try {
        if (d.bag.isOpen())
            d.bag.close();
        d.bag.open(d.path, rosbag::bagmode::Read);
        d.view = std::make_unique<rosbag::View>(d.bag, rosbag::TopicQuery(d.topic));
    } catch (const std::exception& e) {
        UERROR("Bag \"%s\" cannot be read: %s", d.path.c_str(), e.what());
        return false;
    }
    int images = 0;
    for (const rosbag::ConnectionInfo* connection : d.view->getConnections()) {
        if (!isImageType(connection->datatype))
            UWARN("Topic \"%s\" of bag \"%s\" carries %s messages, which are no images: they are skipped",
                  d.topic.c_str(), d.path.c_str(), connection->datatype.c_str());
    }
    // Counts by type without decoding: an image that later proves unreadable is still part of
    // imagesCount().
    for (const rosbag::MessageInstance& message : *d.view)
        images += isImageType(message.getDataType()) ? 1 : 0;
    d.count = images;
    if (images == 0) {
        UERROR("Bag \"%s\" has no image messages on topic \"%s\"", d.path.c_str(), d.topic.c_str());
        return false;
    }
    if (d.startAt > images) {
        UERROR("Bag \"%s\" has %d images on topic \"%s\": it cannot start at image %d", d.path.c_str(), images,
               d.topic.c_str(), d.startAt);
        return false;
    }
    d.next = d.view->begin();
    d.position = 0;
    d.paced = false;
    // Skip to the start position, counting images only.
    while (d.next != d.view->end() && d.position + 1 < d.startAt) {
        // With startAt 3 the loop passes two images and ends with position 2, so the next image
        // captured gets id 3.
        if (isImageType(d.next->getDataType()))
            ++d.position;
        ++d.next;
    }
    return true;
}

cv::Mat CameraBag::captureImage(int& id)
{
    Impl& d = *_impl;
    if (!d.view)
        return cv::Mat();
    for (; d.next != d.view->end(); ++d.next) {
        const rosbag::MessageInstance& message = *d.next;
        if (!isImageType(message.getDataType())) {
            ++d.skipped;
            continue;
        }
        // Counted before decoding, so that an id is the image's place in the topic: when the third
        // of four images cannot be decoded, the ids given are 1, 2 and 4.
        ++d.position;
        std::string error;
        cv::Mat image;
        // Points into raw or compressed, which live outside the try block so that the header is
        // still there when it is recorded.
        const std_msgs::Header* header = nullptr;
        sensor_msgs::ImageConstPtr raw;
        sensor_msgs::CompressedImageConstPtr compressed;
        try {
            if ((raw = message.instantiate<sensor_msgs::Image>())) {
                header = &raw->header;
                image = imageFromMessage(*raw, error);
            } else if ((compressed = message.instantiate<sensor_msgs::CompressedImage>())) {
                header = &compressed->header;
                image = imageFromMessage(*compressed, error);
            }
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (image.empty()) {
            ++d.skipped;
            UWARN("Image %d of topic \"%s\" skipped: %s", d.position, d.topic.c_str(), error.c_str());
            continue;
        }
        // Read before the iterator moves on, because message refers to its current entry.
        const double stamp = message.getTime().toSec();
        ++d.next;
        ++d.delivered;
        id = d.position;
        d.headers.record(id, header ? imageHeader(*header) : ImageHeader());
        if (d.bagTimestamps)
            waitForRecordedTime(stamp);
        return image;
    }
    return cv::Mat();
}

void CameraBag::waitForRecordedTime(double stamp)
{
    Impl& d = *_impl;
    const auto elapsed = [&d] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - d.wallOrigin).count();
    };
    // Seconds the image is ahead of its time. With bagOrigin 100.0, a stamp of 100.5 reached after
    // 0.2 s waits 0.3 s. Reached after 2.0 s it gives -1.5, which is beyond kMaxLag, and 100.5
    // becomes the new origin. A smaller lag is caught up by not waiting.
    double due = stamp - d.bagOrigin - elapsed();
    if (!d.paced || due < -kMaxLag) {
        d.paced = true;
        d.bagOrigin = stamp;
        d.wallOrigin = std::chrono::steady_clock::now();
        return;
    }
    // Short slices so that a stop is noticed at once.
    while (due > 0.0 && waitFor(std::min(due, 0.01)))
        due = stamp - d.bagOrigin - elapsed();
}

} // namespace zelmar::ros
