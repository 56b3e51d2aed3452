/*
 * Reads the ROS part of the command line, then runs what it asked for: a bridge to a remote node,
 * or a bag played to the local core. readRosHostOptions() refuses bad combinations first; RosHost
 * then keeps a copy of the options and goes through prepare(), start() and stop() in that order.
 * prepare() does the steps that can fail early, such as finding the master and opening the bag,
 * and start() connects the result to the window. Without ZELMAR_WITH_ROS the same functions exist
 * but yield null, -1, an empty factory or plain success.
 */
#include "RosHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <zelmar/core/Camera.h>

#include "HostOptions.h"

#ifdef ZELMAR_WITH_ROS
#include <korvo/UEventsManager.h>
#include <ros/ros.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Parameters.h>
#include <zelmar/ros/CameraBag.h>
#include <zelmar/ros/MonitorBridge.h>
#endif

namespace zelmar::host {

namespace {

// The catalogue's context of the texts of this namespace, as lupdate names it.
QString tr(const char* text)
{
    return QCoreApplication::translate("zelmar::host", text);
}

} // namespace

void addRosHostOptions(QCommandLineParser& parser)
{
    // Options with a value name take an argument, so "ros" alone is a plain flag. They have to be
    // added before the parser processes the arguments.
    parser.addOptions({
        {"ros", tr("With --monitor: displays the core of a ROS node (see --ros-node).")},
        {"ros-node", tr("The node that --monitor --ros displays (default: /zelmar_node)."), "NAME"},
        {"bag", tr("Plays the images of a ROS bag file to the core (with --topic)."), "FILE"},
        {"topic", tr("The image topic of the bag given with --bag."), "NAME"},
    });
}

// The caller must have filled options.monitor, options.demo and options.imagesDirectory already,
// since the checks below read them; the other sources are asked of the parser directly. The ros
// fields are written before the checks, so they hold values even when this returns false.
bool readRosHostOptions(const QCommandLineParser& parser, HostOptions& options, QString& message)
{
    RosHostOptions& ros = options.ros;
    ros.monitorNode = parser.isSet("ros");
    if (parser.isSet("ros-node"))
        ros.node = parser.value("ros-node");
    // Made absolute now, so that a later change of the current directory does not move the bag.
    ros.bagFile = parser.isSet("bag") ? QFileInfo(parser.value("bag")).absoluteFilePath() : QString();
    ros.bagTopic = parser.value("topic");
    if ((ros.monitorNode || parser.isSet("ros-node")) && !options.monitor) {
        message = tr("--ros and --ros-node monitor a node: add --monitor.");
        return false;
    }
    // Equal answers pass, both given or both absent. A bag without a topic compares false with
    // true and is refused.
    if (ros.bagFile.isEmpty() != ros.bagTopic.isEmpty()) {
        message = tr("--bag and --topic go together.");
        return false;
    }
    if (!ros.bagFile.isEmpty() && (options.monitor || options.demo || !options.imagesDirectory.isEmpty() ||
                                   parser.isSet("video") || parser.isSet("database") || parser.isSet("usb"))) {
        message = tr("--bag is a source of its own: drop --monitor, --demo, --images, --video, --database and --usb.");
        return false;
    }
    if (!ros.bagFile.isEmpty() && !QFileInfo(ros.bagFile).isFile()) {
        message = tr("The bag file \"%1\" does not exist.").arg(ros.bagFile);
        return false;
    }
#ifndef ZELMAR_WITH_ROS
    // Tested last, so a bad combination gets its own message even in a build without ROS.
    if (ros.monitorNode || !ros.bagFile.isEmpty()) {
        message = tr("This zelmar was built without ROS (ZELMAR_BUILD_ROS=OFF).");
        return false;
    }
#endif
    return true;
}

QString bagUnreadableText(const RosHostOptions& options)
{
    // The two-argument arg() replaces both markers in one pass. With chained calls, a file named
    // "run%2.bag" would have its own "%2" replaced by the topic.
    return QCoreApplication::translate("zelmar::host", "The bag \"%1\" has no readable images on topic \"%2\".")
        .arg(options.bagFile, options.bagTopic);
}

std::unique_ptr<Camera> makeBagCamera(const RosHostOptions& options)
{
#ifdef ZELMAR_WITH_ROS
    if (!options.bagFile.isEmpty())
        return std::make_unique<ros::CameraBag>(options.bagFile.toStdString(), options.bagTopic.toStdString());
#else
    Q_UNUSED(options);
#endif
    return nullptr;
}

int bagImagesCount(const Camera& camera)
{
#ifdef ZELMAR_WITH_ROS
    // The cast also matches classes derived from CameraBag, such as HostBagCamera below.
    if (const auto* bag = dynamic_cast<const ros::CameraBag*>(&camera))
        return bag->imagesCount();
#else
    Q_UNUSED(camera);
#endif
    return -1;
}

BagCameraFactory RosHost::bagCameraFactory()
{
#ifdef ZELMAR_WITH_ROS
    return [](const BagSource& source) -> std::unique_ptr<Camera> {
        return std::make_unique<ros::CameraBag>(source.path, source.topic, 1, source.imageRate, false,
                                                source.autoRestart, source.width, source.height);
    };
#else
    // An empty std::function: test it before calling it, as a call would throw
    // std::bad_function_call.
    return {};
#endif
}

#ifdef ZELMAR_WITH_ROS

namespace {

// The bag of the command line goes at the core's pace. The window announces
// its preferred image rate once at start-up, for its own cameras; should that
// notice reach this camera (it arrives asynchronously, before or after the
// camera listens) the rest of the bag would play at that rate.
class HostBagCamera : public ros::CameraBag {
public:
    using CameraBag::CameraBag;

protected:
    void handleEvent(UEvent* event) override
    {
        // The class name is tested first because the cast to CameraEvent is valid only for that
        // class. Only the parameter change is swallowed; other commands and events reach
        // CameraBag.
        if (event->getClassName() == "CameraEvent" && event->getCode() == CameraEvent::kCodeCommand
            && static_cast<const CameraEvent*>(event)->getCommand() == CameraEvent::kCmdChangeParam)
            return;
        CameraBag::handleEvent(event);
    }
};

} // namespace

// Defined here so that the header needs no ROS types. Both pointers are null until prepare() makes
// the camera or start() makes the bridge. Options accepted by readRosHostOptions() lead to one of
// them at most, since --ros needs --monitor and --bag excludes it.
struct RosHost::Impl {
    std::unique_ptr<ros::MonitorBridge> bridge;
    std::unique_ptr<ros::CameraBag> camera;
};

RosHost::RosHost(const RosHostOptions& options) : _options(options), _impl(std::make_unique<Impl>()) {}

RosHost::~RosHost()
{
    // Harmless after an explicit stop(): resetting null pointers does nothing, and ROS is shut
    // down only if it is started.
    stop();
}

bool RosHost::prepare(int argc, char** argv, QString& error)
{
    // Only monitoring joins the ROS graph; a bag is played without a master. The anonymous name
    // gets a unique suffix, so several monitors can share a master, where a second node of the
    // same name would replace the first. NoSigintHandler keeps ROS from installing its own Ctrl-C
    // handler.
    if (_options.monitorNode) {
        ::ros::init(argc, argv, "zelmar_monitor",
                    ::ros::init_options::AnonymousName | ::ros::init_options::NoSigintHandler);
        // Without a master every subscription would wait for one.
        if (!::ros::master::check()) {
            error = QCoreApplication::translate("zelmar::host",
                                                "No ROS master answers at %1: start one, or set ROS_MASTER_URI.")
                        .arg(QString::fromStdString(::ros::master::getURI()));
            return false;
        }
        ::ros::start();
    }
    if (!_options.bagFile.isEmpty()) {
        _impl->camera = std::make_unique<HostBagCamera>(_options.bagFile.toStdString(),
                                                        _options.bagTopic.toStdString());
        // The bag is opened here but not played, so an unreadable one is reported before start().
        // The camera stays in _impl after a failure, and start() looks only at the pointer, so
        // start() must not follow a failed prepare().
        if (!_impl->camera->init()) {
            error = bagUnreadableText(_options);
            return false;
        }
    }
    return true;
}

bool RosHost::start(MainWindow* window, const QString& workingDirectory, QString& error)
{
    if (_options.monitorNode) {
        window->setHostSource(QCoreApplication::translate("zelmar::host", "ROS node"),
                              QCoreApplication::translate("zelmar::host", "ROS node %1").arg(_options.node));
        _impl->bridge = std::make_unique<ros::MonitorBridge>(_options.node.toStdString());
        QPointer<MainWindow> shown(window);
        // Set before the bridge starts, so that an early notice finds it. The queued call runs
        // restartCounters() in the window's thread, and the pointer is tested again there because
        // the window may be gone by the time the call is delivered.
        _impl->bridge->setNewNodeCallback([shown] {
            QMetaObject::invokeMethod(
                shown,
                [shown] {
                    if (shown)
                        shown->restartCounters();
                },
                Qt::QueuedConnection);
        });
        if (!_impl->bridge->start()) {
            error = QCoreApplication::translate("zelmar::host", "Node \"%1\" cannot be monitored.").arg(_options.node);
            return false;
        }
    }
    if (_impl->camera) {
        window->setHostSource(
            QCoreApplication::translate("zelmar::host", "ROS bag"),
            QCoreApplication::translate("zelmar::host", "bag %1, topic %2").arg(_options.bagFile, _options.bagTopic));
        ParametersMap parameters = Parameters::getDefaultParameters();
        parameters[Parameters::kZelmarWorkingDirectory()] = workingDirectory.toStdString();
        // The treatment and the waiting mode are set before the thread starts, so they apply from
        // the first image. The camera also joins the bus before start(), to be listening when its
        // first image goes out.
        _impl->camera->setPostThreatement(new CamKeypointTreatment(parameters));
        _impl->camera->setWaitForCore(true);
        UEventsManager::addHandler(_impl->camera.get());
        _impl->camera->start();
    }
    return true;
}

void RosHost::stop()
{
    // The camera's destructor leaves the bus and joins its thread.
    _impl->camera.reset();
    // The bridge goes while the ROS node is still up; the node is shut down last.
    _impl->bridge.reset();
    if (::ros::isStarted())
        ::ros::shutdown();
}

#else

// Empty but complete, which the unique_ptr needs in order to compile its deleter. _impl stays null
// in this build.
struct RosHost::Impl {};

RosHost::RosHost(const RosHostOptions& options) : _options(options) {}
RosHost::~RosHost() = default;
bool RosHost::prepare(int, char**, QString&)
{
    // Nothing is left to set up: readRosHostOptions() has already refused --ros and --bag in this
    // build.
    return true;
}
bool RosHost::start(MainWindow*, const QString&, QString&)
{
    return true;
}
void RosHost::stop() {}

#endif

} // namespace zelmar::host
