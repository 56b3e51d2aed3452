#pragma once

#include <memory>
#include <string>

#include "zelmar/core/Camera.h"
#include "zelmar/ros/ImageHeader.h"

namespace zelmar::ros {

// Plays the images of one topic of a bag file (sensor_msgs/Image or
// sensor_msgs/CompressedImage messages), in the bag's order. Messages of
// other types on the topic, and images that do not decode, are skipped with
// a warning. With bagTimestamps the images come at the pace they were
// recorded (the image rate is then not used); otherwise at the image rate.
class CameraBag : public Camera {
public:
    // startAt is the 1-based position of the first image on the topic (0
    // also means the first).
    CameraBag(const std::string& path, const std::string& topic, int startAt = 1, float imageRate = 0,
              bool bagTimestamps = false, bool autoRestart = false, unsigned int imageWidth = 0,
              unsigned int imageHeight = 0);
    ~CameraBag() override;
    // Opens the bag; false (with a log line) for a bag that cannot be read
    // or without image messages on the topic, or a start beyond its end.
    bool init() override;
    // Image messages on the topic, known once init() succeeded.
    int imagesCount() const;
    // Messages skipped so far (not images, or undecodable).
    int skippedCount() const;
    // With wait, each image waits for the core's record of the one before
    // (or two seconds without it): a core that keeps one image in its queue
    // then loses none of a recording.
    void setWaitForCore(bool wait);
    // The header of the message image id was read from; false for an id
    // taken already or unknown. Forgets the older ids.
    bool takeHeader(int id, ImageHeader& header);

protected:
    void handleEvent(UEvent* event) override;
    void mainLoop() override;
    cv::Mat captureImage(int& id) override;

private:
    // Sleeps until the image recorded at stamp (seconds) is due.
    void waitForRecordedTime(double stamp);

    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zelmar::ros
