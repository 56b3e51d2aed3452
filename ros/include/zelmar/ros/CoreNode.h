#pragma once

#include <memory>
#include <string>

#include <korvo/UEventsHandler.h>

#include "zelmar/core/Parameters.h"

namespace zelmar::ros {

struct CoreNodeOptions {
    // The live image topic; ignored when a bag is given.
    std::string imageTopic = "image";
    // A bag to play instead, with its image topic.
    std::string bagPath;
    std::string bagTopic;
    bool bagTimestamps = false;
    float imageRate = 0;
    // Statistics records published per second at most (0: every record); the
    // results are published for every image whatever this cap.
    double statisticsRate = 0;
    // Given to the core at start (the working directory among them).
    ParametersMap parameters;
    // Whether remote peers may delete the memory and write graphs where
    // they say (isDestructiveCommand()).
    bool allowDestructiveCommands = false;
};

// The detection core as a ROS node without a window: images from a topic (or
// a bag) go through a keypoint treatment to the core; each record the core
// publishes goes out as a result and as the whole record (RemoteProtocol.h),
// and the command, pause and parameters topics reach the core and the
// camera. Topics are in the node's private namespace. The node writes the
// statistics rate and the detector parameters it uses into its private
// parameters on the master (again after a master restart, and for every
// accepted remote change). The process must have called ros::init.
class CoreNode : public UEventsHandler {
public:
    explicit CoreNode(const CoreNodeOptions& options);
    ~CoreNode() override;

    // Registers on the bus, starts the core and the camera; false with a
    // reason when the source cannot be opened.
    bool start(std::string& error);
    // Stops the camera, then the core (which saves its memory).
    void stop();
    // True once a bag's images ran out and the core processed them all.
    bool finished() const;
    // Images answered (a result each), dropped for a newer one while the
    // core was busy, and refused (no usable image); for a live topic, the
    // messages received are these three and at most two still waiting.
    int processedCount() const;
    int droppedCount() const;
    int refusedCount() const;
    int receivedCount() const;

protected:
    void handleEvent(UEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zelmar::ros
