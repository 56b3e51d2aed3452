#pragma once

#include <functional>
#include <memory>
#include <string>

#include <korvo/UEventsHandler.h>

namespace zelmar::ros {

// Brings a remote node's core onto the local bus: every statistics record
// the node publishes is posted here as a ZelmarEvent, as if the core ran in
// this process, and the local memory commands, parameters and pause
// commands go back to the node. A node that disappears is said in a warning
// log message (published on the bus) and the bridge waits for it: the
// subscription comes back by itself when the node returns. Whether the node
// lives is told by its heartbeat. The process must
// have called ros::init.
class MonitorBridge : public UEventsHandler {
public:
    enum State { kWaiting, kConnected, kConnectionLost };

    // node is the node's name, e.g. "/zelmar_node".
    explicit MonitorBridge(const std::string& node);
    ~MonitorBridge() override;

    // Called (on the bridge's thread) when a node process connects that is
    // not the one connected before: the first, or one that restarted. Set
    // before start().
    void setNewNodeCallback(std::function<void()> callback);
    // Subscribes and registers on the bus; false without ROS.
    bool start();
    void stop();
    State state() const;
    // Records received, and texts that were no record.
    int recordsReceived() const;
    int recordsRefused() const;

    static std::string connectionLostText(const std::string& node);
    static std::string connectedText(const std::string& node);

protected:
    void handleEvent(UEvent* event) override;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace zelmar::ros
