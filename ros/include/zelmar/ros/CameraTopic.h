#pragma once

#include <functional>
#include <memory>
#include <string>

#include "zelmar/core/Camera.h"
#include "zelmar/ros/ImageHeader.h"

namespace zelmar::ros {

// Takes the images of a live topic: sensor_msgs/CompressedImage when the
// topic's name ends with "/compressed", sensor_msgs/Image otherwise. Only the
// newest message waits: one that arrives while another still waits, or while
// the busy probe says the consumer is busy, replaces it, and the replaced one
// is counted as dropped. Messages are decoded on the capture thread, once
// their turn comes; one that holds no usable image is counted as refused.
// Every message received is thus posted, dropped or refused (or still
// waits). A live topic has no end. The process must have called ros::init.
class CameraTopic : public Camera {
public:
    explicit CameraTopic(const std::string& topic, float imageRate = 0, unsigned int imageWidth = 0,
                         unsigned int imageHeight = 0);
    ~CameraTopic() override;
    // Subscribes; false (with a log line) without ROS or a valid topic name.
    bool init() override;
    // The topic's resolved name and message type once subscribed (empty
    // before), for registering the subscription again with a new master.
    std::string subscribedTopic() const;
    std::string messageType() const;
    // While it returns true, arrived images wait (the newest only).
    void setBusyProbe(std::function<bool()> busy);
    const std::string& topic() const;
    // Messages received, dropped (replaced by a newer one) and refused
    // (no usable image) so far.
    int receivedCount() const;
    int droppedCount() const;
    int refusedCount() const;
    // The header of the message image id was taken from; false for an id
    // taken already or unknown. Forgets the older ids.
    bool takeHeader(int id, ImageHeader& header);

protected:
    void mainLoop() override;
    cv::Mat captureImage(int& id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zelmar::ros
