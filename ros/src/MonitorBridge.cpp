/*
 * Links a window to a remote node: its statistics and heartbeats come in as ROS messages, and the
 * window's events go out as commands, parameters and pause requests. Incoming callbacks, the link
 * check and the master check share one queue served by a single spinner thread, so they never
 * overlap. The link state follows from the time of the last message received. start() builds the
 * endpoints before any thread or event can use them, and stop() cuts off both before it shuts the
 * endpoints down.
 */
#include "zelmar/ros/MonitorBridge.h"

#include <atomic>
#include <chrono>

#include <korvo/UEventsManager.h>
#include <korvo/ULogger.h>
#include <ros/callback_queue.h>
#include <ros/ros.h>
#include <std_msgs/Bool.h>
#include <std_msgs/Empty.h>
#include <std_msgs/String.h>

#include "zelmar/core/Events.h"
#include "zelmar/core/ParameterCodec.h"
#include "zelmar/ros/RemoteProtocol.h"
#include "zelmar/ros/StatisticsCodec.h"

#include "MasterWatch.h"

namespace zelmar::ros {

namespace {

// How often the link to the node is checked.
constexpr double kWatchPeriod = 0.2;

// A warning the window must show whatever the logger's event level.
void announce(int level, const std::string& text)
{
    // At or above the event level the post is left to the logger. Posting here as well would show
    // the text twice.
    ULOGGER_LOG(level, "%s", text.c_str());
    if (level < ULogger::eventLevel_)
        UEventsManager::post(new ULogEvent(text, level));
}

} // namespace

// The atomic members are read or written from outside the spinner thread too. nodeUri is plain
// because only onWatch() uses it, on that thread.
struct MonitorBridge::Impl {
    std::string node;
    std::atomic<State> state{kWaiting};
    std::atomic<int> received{0};
    std::atomic<int> refused{0};
    // The window's pause command toggles; the node's topic says the state.
    std::atomic<bool> remotePaused{false};
    bool started = false;
    ::ros::CallbackQueue queue;
    std::unique_ptr<::ros::AsyncSpinner> spinner;
    ::ros::Subscriber statistics;
    ::ros::Subscriber heartbeat;
    // Steady-clock time of the node's last sign of life, 0 before any.
    std::atomic<std::int64_t> lastSignNs{0};
    ::ros::Publisher command;
    ::ros::Publisher pause;
    ::ros::Publisher parameters;
    ::ros::WallTimer watch;
    std::unique_ptr<MasterWatch> masterWatch;
    std::function<void()> newNode;
    // The XML-RPC address of the node process last connected: a restarted
    // node has another.
    std::string nodeUri;

    // Asks the master for the node's address. The result is empty when the master does not answer
    // or does not know the node.
    std::string lookupNodeUri() const
    {
        XmlRpc::XmlRpcValue args, result, payload;
        args[0] = ::ros::this_node::getName();
        args[1] = node;
        if (!::ros::master::execute("lookupNode", args, result, payload, false) ||
            payload.getType() != XmlRpc::XmlRpcValue::TypeString)
            return std::string();
        return static_cast<std::string>(payload);
    }

    // The steady clock keeps a change of the system time from breaking or faking the link.
    static std::int64_t nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void subscribe()
    {
        ::ros::NodeHandle handle(node);
        handle.setCallbackQueue(&queue);
        // Records queue up to 30 deep because each one is counted and posted. The heartbeat needs
        // a queue of one, as only the latest sign of life matters.
        statistics = handle.subscribe<std_msgs::String>(
            topic::kStatistics, 30, [this](const std_msgs::StringConstPtr& m) { onStatistics(m->data); });
        heartbeat = handle.subscribe<std_msgs::Empty>(topic::kHeartbeat, 1,
                                                      [this](const std_msgs::EmptyConstPtr&) { lastSignNs = nowNs(); });
    }

    // The order counts: MasterWatch asks the master about the first publication only. "/rosout" is
    // listed by hand because roscpp advertises it itself, and a restarted master forgets it like
    // the others.
    MasterWatch::Endpoints endpoints() const
    {
        namespace traits = ::ros::message_traits;
        MasterWatch::Endpoints endpoints;
        endpoints.publications = {
            {command.getTopic(), traits::datatype<std_msgs::String>()},
            {pause.getTopic(), traits::datatype<std_msgs::Bool>()},
            {parameters.getTopic(), traits::datatype<std_msgs::String>()},
            {"/rosout", "rosgraph_msgs/Log"},
        };
        endpoints.subscriptions = {
            {statistics.getTopic(), traits::datatype<std_msgs::String>()},
            {heartbeat.getTopic(), traits::datatype<std_msgs::Empty>()},
        };
        return endpoints;
    }

    void onStatistics(const std::string& text)
    {
        // Stamped before onWatch(), so that this very record makes the link instead of the next
        // timer tick. A record refused below still counts as a sign of life.
        lastSignNs = nowNs();
        // A new node's first record comes after the window was told of it.
        onWatch();
        Statistics stats;
        std::string error;
        if (!decodeStatistics(text, stats, error)) {
            ++refused;
            UWARN("Record of node \"%s\" refused: %s", node.c_str(), error.c_str());
            return;
        }
        ++received;
        UEventsManager::post(new ZelmarEvent(stats));
    }

    // Moves the state on the edges only, so each change is announced once. Without any sign yet,
    // last is 0 and the state stays kWaiting: a connection is reported lost only after there was
    // one.
    void onWatch()
    {
        const std::int64_t last = lastSignNs;
        const bool linked = last != 0 && (nowNs() - last) * 1e-9 < topic::kHeartbeatTimeout;
        const State now = state;
        if (linked && now != kConnected) {
            // A node that comes back starts capturing.
            remotePaused = false;
            state = kConnected;
            announce(ULogger::kInfo, connectedText(node));
            const std::string uri = lookupNodeUri();
            // The same address means that only the link was interrupted, and newNode is not
            // called. An empty one proves nothing, so it counts as a new node.
            if (uri.empty() || uri != nodeUri) {
                nodeUri = uri;
                if (newNode)
                    newNode();
            }
        } else if (!linked && now == kConnected) {
            state = kConnectionLost;
            announce(ULogger::kWarning, connectionLostText(node));
        }
    }
};

MonitorBridge::MonitorBridge(const std::string& node) : _impl(std::make_unique<Impl>())
{
    _impl->node = node;
}

MonitorBridge::~MonitorBridge()
{
    // The events manager and the callbacks hold pointers into this object, so both must let go
    // before it dies.
    stop();
}

std::string MonitorBridge::connectionLostText(const std::string& node)
{
    return "Connection lost with node \"" + node + "\": waiting for it to come back";
}

std::string MonitorBridge::connectedText(const std::string& node)
{
    return "Connected to node \"" + node + "\"";
}

void MonitorBridge::setNewNodeCallback(std::function<void()> callback)
{
    // Read without a lock on the spinner thread, where it also runs: set it before start().
    _impl->newNode = std::move(callback);
}

bool MonitorBridge::start()
{
    Impl& d = *_impl;
    if (d.started)
        return true;
    // Checked before the first NodeHandle is made, which needs an initialised ROS.
    if (!::ros::isInitialized()) {
        UERROR("Node \"%s\" cannot be monitored: ROS is not initialised", d.node.c_str());
        return false;
    }
    ::ros::NodeHandle handle(d.node);
    // Must precede the timer, the publishers and the MasterWatch, which take their queue from the
    // handle.
    handle.setCallbackQueue(&d.queue);
    d.subscribe();
    d.command = handle.advertise<std_msgs::String>(topic::kCommand, 10);
    d.pause = handle.advertise<std_msgs::Bool>(topic::kPause, 10);
    d.parameters = handle.advertise<std_msgs::String>(topic::kParameters, 10);
    d.watch = handle.createWallTimer(::ros::WallDuration(kWatchPeriod), [&d](const ::ros::WallTimerEvent&) {
        d.onWatch();
    });
    // A restarted master forgets the window: it registers again.
    d.masterWatch = std::make_unique<MasterWatch>(
        handle, [&d] { return d.endpoints(); }, [] {});
    // One thread keeps the callbacks in sequence. It starts once everything they touch exists.
    d.spinner = std::make_unique<::ros::AsyncSpinner>(1, &d.queue);
    d.spinner->start();
    // Comes after the publishers, because handleEvent() publishes on them.
    UEventsManager::addHandler(this);
    d.started = true;
    return true;
}

void MonitorBridge::stop()
{
    Impl& d = *_impl;
    if (!d.started)
        return;
    d.started = false;
    // First the window's events stop, so that none is published on a closed topic. Stopping the
    // spinner then waits for its thread, and no callback runs while the members below are taken
    // down.
    UEventsManager::removeHandler(this);
    d.spinner->stop();
    d.masterWatch.reset();
    d.watch.stop();
    d.statistics.shutdown();
    d.heartbeat.shutdown();
    d.command.shutdown();
    d.pause.shutdown();
    d.parameters.shutdown();
}

MonitorBridge::State MonitorBridge::state() const
{
    return _impl->state;
}

int MonitorBridge::recordsReceived() const
{
    return _impl->received;
}

int MonitorBridge::recordsRefused() const
{
    return _impl->refused;
}

void MonitorBridge::handleEvent(UEvent* event)
{
    // The class name decides which cast is valid, so each cast below relies on the test before it.
    const std::string name = event->getClassName();
    if (name == "ZelmarEventCmd") {
        std_msgs::String text;
        text.data = commandText(*static_cast<const ZelmarEventCmd*>(event));
        _impl->command.publish(text);
    } else if (name == "ParamEvent") {
        // The node never takes a path from a peer: those stay here.
        ParametersMap parameters = static_cast<const ParamEvent*>(event)->getParameters();
        for (auto it = parameters.begin(); it != parameters.end();) {
            const ParameterInfo* info = ParameterCodec::find(it->first);
            // A key missing from the catalogue is sent all the same: remoteParameters() refuses it
            // with a reason. erase() returns the next entry, which keeps the iterator valid.
            it = info && info->kind == ParameterKind::kText ? parameters.erase(it) : std::next(it);
        }
        if (parameters.empty())
            return;
        std_msgs::String text;
        text.data = parametersText(parameters);
        _impl->parameters.publish(text);
    } else if (name == "CameraEvent" && event->getCode() == CameraEvent::kCodeCommand &&
               static_cast<const CameraEvent*>(event)->getCommand() == CameraEvent::kCmdPause) {
        std_msgs::Bool pause;
        // The message carries the wanted state, not a toggle: with remotePaused false the first
        // command sends true and the next one false. onWatch() sets it back to false on a new
        // link.
        pause.data = !_impl->remotePaused;
        _impl->remotePaused = pause.data;
        _impl->pause.publish(pause);
    }
}

} // namespace zelmar::ros
