/*
 * Gives the images of a live ROS topic as a camera that prefers the newest image to a complete
 * sequence. The subscription puts each message into a slot that holds one; mainLoop() takes it
 * out, decodes it and keeps the result until captureImage() hands it over with an id and a
 * recorded header. While the busy probe says the consumer is occupied nothing is taken, and newer
 * messages replace the waiting one. The slot is shared between threads under a mutex, while the
 * decoded image belongs to the camera's loop.
 */
#include "zelmar/ros/CameraTopic.h"

#include <atomic>
#include <mutex>

#include <korvo/ULogger.h>
#include <ros/ros.h>

#include "BusyProbe.h"
#include "HeaderBook.h"
#include "ImmediateCallbackQueue.h"
#include "RosImage.h"

namespace zelmar::ros {

namespace {

// The slash is part of the suffix and something must stand before it: "/camera/compressed"
// matches, "/camera/image_compressed" and a bare "/compressed" do not.
bool isCompressedTopic(const std::string& topic)
{
    const std::string suffix = "/compressed";
    return topic.size() > suffix.size() && topic.compare(topic.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

struct CameraTopic::Impl {
    std::string topic;
    bool compressed = false;
    BusyProbe busy;
    std::mutex mutex; // guards the waiting messages
    sensor_msgs::ImageConstPtr raw;
    sensor_msgs::CompressedImageConstPtr packed;
    // The image decoded from the last message taken, until it is posted.
    cv::Mat decoded;
    // Belongs to decoded and is set together with it.
    ImageHeader decodedHeader;
    std::atomic<int> received{0};
    std::atomic<int> dropped{0};
    std::atomic<int> refused{0};
    int lastId = 0;
    HeaderBook headers;
    // Declared before the subscriber and so destroyed after it: the subscription delivers through
    // this queue.
    ImmediateCallbackQueue queue;
    mutable std::mutex subscriberMutex;
    ::ros::Subscriber subscriber;

    template <typename Ptr>
    void receive(Ptr& slot, const Ptr& message)
    {
        ++received;
        std::lock_guard<std::mutex> lock(mutex);
        // The message still in the slot was never decoded; it is lost here and counted.
        if (slot)
            ++dropped;
        slot = message;
    }

    bool waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return raw || packed;
    }

    void subscribe()
    {
        ::ros::NodeHandle handle;
        handle.setCallbackQueue(&queue);
        // A queue of one that the immediate queue empties at once: drops
        // happen in this camera's slot, where they are counted.
        std::lock_guard<std::mutex> lock(subscriberMutex);
        if (compressed)
            subscriber = handle.subscribe<sensor_msgs::CompressedImage>(
                topic, 1, [this](const sensor_msgs::CompressedImageConstPtr& m) { receive(packed, m); });
        else
            subscriber = handle.subscribe<sensor_msgs::Image>(
                topic, 1, [this](const sensor_msgs::ImageConstPtr& m) { receive(raw, m); });
    }

    // Decodes the waiting message; false when none waits or it is refused.
    bool decodeWaiting()
    {
        sensor_msgs::ImageConstPtr rawMessage;
        sensor_msgs::CompressedImageConstPtr packedMessage;
        {
            // The lock covers the swap only, so that receive() does not wait for a decoding.
            std::lock_guard<std::mutex> lock(mutex);
            std::swap(rawMessage, raw);
            std::swap(packedMessage, packed);
        }
        if (!rawMessage && !packedMessage)
            return false;
        // An image held back until now gives way to the newer message even if that one is then
        // refused: this adds one to dropped and one to refused, and leaves nothing to post.
        if (!decoded.empty())
            ++dropped;
        decoded.release();
        std::string error;
        cv::Mat image = rawMessage ? imageFromMessage(*rawMessage, error) : imageFromMessage(*packedMessage, error);
        if (image.empty()) {
            ++refused;
            UWARN("Image of topic \"%s\" refused: %s", topic.c_str(), error.c_str());
            return false;
        }
        decoded = image;
        decodedHeader = imageHeader(rawMessage ? rawMessage->header : packedMessage->header);
        return true;
    }
};

CameraTopic::CameraTopic(const std::string& topic, float imageRate, unsigned int imageWidth, unsigned int imageHeight)
    : Camera(imageRate, false, imageWidth, imageHeight), _impl(std::make_unique<Impl>())
{
    _impl->topic = topic;
    _impl->compressed = isCompressedTopic(topic);
}

CameraTopic::~CameraTopic()
{
    shutdown();
    // The subscription's callbacks write into _impl, so it is ended before _impl goes.
    std::lock_guard<std::mutex> lock(_impl->subscriberMutex);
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

int CameraTopic::refusedCount() const
{
    return _impl->refused;
}

bool CameraTopic::takeHeader(int id, ImageHeader& header)
{
    return _impl->headers.take(id, header);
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
    {
        std::lock_guard<std::mutex> lock(d.subscriberMutex);
        // A second init() keeps the subscription it finds, with the message still waiting.
        if (d.subscriber)
            return true;
    }
    // The name is checked first because roscpp's subscribe() throws on an invalid one.
    std::string error;
    if (!::ros::names::validate(d.topic, error)) {
        UERROR("Topic name \"%s\" is not valid: %s", d.topic.c_str(), error.c_str());
        return false;
    }
    d.subscribe();
    return true;
}

std::string CameraTopic::subscribedTopic() const
{
    std::lock_guard<std::mutex> lock(_impl->subscriberMutex);
    // The name as roscpp resolved it, remappings included; empty before init() has subscribed.
    return _impl->subscriber ? _impl->subscriber.getTopic() : std::string();
}

std::string CameraTopic::messageType() const
{
    return _impl->compressed ? ::ros::message_traits::datatype<sensor_msgs::CompressedImage>()
                             : ::ros::message_traits::datatype<sensor_msgs::Image>();
}

void CameraTopic::mainLoop()
{
    Impl& d = *_impl;
    // A busy consumer leaves the message undecoded in the slot, where a newer one can still
    // replace it at no decoding cost.
    if (d.busy.busy() || (d.decoded.empty() && !d.waiting())) {
        waitFor(0.002);
        return;
    }
    // A newer message replaces an image the image rate held back.
    if (d.waiting() && !d.decodeWaiting() && d.decoded.empty())
        return;
    // Reached only with an image in decoded, so captureImage() has one to give.
    Camera::mainLoop();
}

cv::Mat CameraTopic::captureImage(int& id)
{
    Impl& d = *_impl;
    cv::Mat image;
    std::swap(image, d.decoded);
    if (image.empty())
        return image;
    // Ids start at 1 and count only images handed over: dropped and refused ones leave no gap, and
    // without an image id is left as it was.
    id = ++d.lastId;
    d.headers.record(id, d.decodedHeader);
    return image;
}

} // namespace zelmar::ros
