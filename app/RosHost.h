#pragma once

#include <memory>

#include <QString>

#include "MainWindow.h"

class QCommandLineParser;

namespace zelmar::host {

struct HostOptions;

// What the command line asks of ROS.
struct RosHostOptions {
    // With --monitor: the window shows a node's core instead of a local one.
    bool monitorNode = false;
    QString node = QStringLiteral("/zelmar_node");
    // A bag to play to the local core (the window then only displays).
    QString bagFile;
    QString bagTopic;
};

// The camera of --bag (at the core's pace), not initialised yet; null
// without a bag or without ROS.
std::unique_ptr<Camera> makeBagCamera(const RosHostOptions& options);
// Why a bag's camera did not initialise, for the user.
QString bagUnreadableText(const RosHostOptions& options);
// The images of an initialised bag camera; -1 for another camera.
int bagImagesCount(const Camera& camera);

// Adds --ros, --ros-node, --bag and --topic.
void addRosHostOptions(QCommandLineParser& parser);
// Reads them into options.ros; false with a message for a bad combination.
bool readRosHostOptions(const QCommandLineParser& parser, HostOptions& options, QString& message);

// The host's ROS side: the monitoring bridge to a node, or a bag played to
// the local core. Does nothing when the command line asked for neither.
class RosHost {
public:
    // What lets the window play bags chosen in its preferences; empty when
    // the program was built without ROS.
    static BagCameraFactory bagCameraFactory();

    explicit RosHost(const RosHostOptions& options);
    ~RosHost();
    // True when the window must not run a core of its own.
    bool replacesLocalCore() const { return _options.monitorNode; }
    // True when the window only displays what the host runs.
    bool displaysOnly() const { return _options.monitorNode || !_options.bagFile.isEmpty(); }
    // Joins the ROS graph and opens the bag; false with a message.
    bool prepare(int argc, char** argv, QString& error);
    // Starts the bridge or the bag's camera; once the window is on the bus.
    // The bag's images wait for the local core's records. The window shows
    // the bag or the node as its source, and starts its counters anew for
    // each new node process.
    bool start(MainWindow* window, const QString& workingDirectory, QString& error);
    // Stops what start() started, before the window leaves the bus.
    void stop();

private:
    struct Impl;
    RosHostOptions _options;
    std::unique_ptr<Impl> _impl;
};

} // namespace zelmar::host
