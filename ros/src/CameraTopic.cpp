/*
 * Feeds the Camera loop from a live topic through a slot that holds one image. The subscription's
 * callbacks run on a thread of their own and put each decoded image in the slot, replacing one not
 * yet taken. The camera's loop empties the slot when the busy probe allows it. A slow consumer
 * thus gets the newest image, and the replaced ones are counted as dropped.
 */
#include "zelmar/ros/CameraTopic.h"

#include <atomic>
#include <mutex>

#include <korvo/ULogger.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>

#include "BusyProbe.h"
#include "RosImage.h"

namespace zelmar::ros {

namespace {

constexpr std::uint32_t kTransportQueue = 30;

} // namespace

struct CameraTopic::Impl {
    std::string topic;
    BusyProbe busy;
    std::mutex mutex; // guards waiting and pending
    bool waiting = false;
    cv::Mat pending;
    // Images that decoded, including those dropped later.
    std::atomic<int> received{0};
    std::atomic<int> dropped{0};
    int lastId = 0;
    // The subscription's own queue and thread: the image callbacks never
    // wait behind the host's callbacks.
    ::ros::CallbackQueue queue;
    std::unique_ptr<::ros::AsyncSpinner> spinner;
    ::ros::Subscriber subscriber;

    template <typename Message>
    void receive(const Message& message)
    {
        std::string error;
        cv::Mat image = imageFromMessage(message, error);
        if (image.empty()) {
            UWARN("Image of topic \"%s\" ignored: %s", topic.c_str(), error.c_str());
            return;
        }
        ++received;
        // Taken only after decoding, so that captureImage does not wait for a conversion.
        std::lock_guard<std::mutex> lock(mutex);
        // If three images come between two captures, the third stays in the slot and dropped rises
        // by 2.
        if (waiting)
            ++dropped;
        pending = image;
        waiting = true;
    }
};

CameraTopic::CameraTopic(const std::string& topic, float imageRate, unsigned int imageWidth, unsigned int imageHeight)
    : Camera(imageRate, false, imageWidth, imageHeight), _impl(std::make_unique<Impl>())
{
    _impl->topic = topic;
}

CameraTopic::~CameraTopic()
{
    shutdown();
    // The callbacks hold a reference to Impl, so their thread must end before Impl is freed.
    if (_impl->spinner)
        _impl->spinner->stop();
    _impl->subscriber.shutdown();
}

const std::string& CameraTopic::topic() const
{
    return _impl->topic;
}

int CameraTopic::receivedCount() const
{
    return _impl->received;
}

int CameraTopic::droppedCount() const
{
    return _impl->dropped;
}

void CameraTopic::setBusyProbe(std::function<bool()> busy)
{
    _impl->busy.set(std::move(busy));
}

bool CameraTopic::init()
{
    Impl& d = *_impl;
    if (!::ros::isInitialized()) {
        UERROR("Topic \"%s\" cannot be read: ROS is not initialised", d.topic.c_str());
        return false;
    }
    // A repeated call keeps the subscription, the slot and the counters.
    if (d.subscriber)
        return true;
    std::string error;
    // subscribe throws on an invalid name; checking first turns that into a message and a false
    // result.
    if (!::ros::names::validate(d.topic, error)) {
        UERROR("Topic name \"%s\" is not valid: %s", d.topic.c_str(), error.c_str());
        return false;
    }
    ::ros::NodeHandle handle;
    handle.setCallbackQueue(&d.queue);
    // The name picks the message type: "/camera/compressed" is read as CompressedImage, "/camera"
    // as Image.
    const std::string suffix = "/compressed";
    const bool compressed =
        d.topic.size() > suffix.size() && d.topic.compare(d.topic.size() - suffix.size(), suffix.size(), suffix) == 0;
    // Room for a burst: the drops happen in the slot, where they are counted,
    // rather than silently in the transport's queue.
    if (compressed)
        d.subscriber = handle.subscribe<sensor_msgs::CompressedImage>(
            d.topic, kTransportQueue, [&d](const sensor_msgs::CompressedImageConstPtr& m) { d.receive(*m); });
    else
        d.subscriber = handle.subscribe<sensor_msgs::Image>(
            d.topic, kTransportQueue, [&d](const sensor_msgs::ImageConstPtr& m) { d.receive(*m); });
    d.spinner = std::make_unique<::ros::AsyncSpinner>(1, &d.queue);
    d.spinner->start();
    return true;
}

void CameraTopic::mainLoop()
{
    // The lock is released before the probe is asked, so a callback can refresh the slot
    // meanwhile. While the consumer is busy the image stays in the slot, where a newer one may
    // replace it.
    bool ready;
    {
        std::lock_guard<std::mutex> lock(_impl->mutex);
        ready = _impl->waiting;
    }
    if (!ready || _impl->busy.busy()) {
        waitFor(0.002);
        return;
    }
    Camera::mainLoop();
}

cv::Mat CameraTopic::captureImage(int& id)
{
    std::lock_guard<std::mutex> lock(_impl->mutex);
    cv::Mat image;
    if (!_impl->waiting)
        return image;
    std::swap(image, _impl->pending);
    _impl->waiting = false;
    // Numbers the images taken, not those received, so a drop leaves no gap in the ids.
    id = ++_impl->lastId;
    return image;
}

} // namespace zelmar::ros
