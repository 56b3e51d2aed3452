/*
 * Polls the ROS master from a wall timer and registers the node's topics anew when the master
 * answers without listing them. check() drives it: it takes the current endpoints from the owner,
 * asks about the first publication, and on a miss sends the registrations through callMaster(). A
 * subscription takes a further step, since the publishers the master returns are handed to this
 * process's own slave interface. The one state kept between checks is _masterLost, which limits
 * the log to one warning per outage.
 */
#include "MasterWatch.h"

#include <korvo/ULogger.h>
#include <ros/master.h>
#include <ros/network.h>
#include <ros/this_node.h>
#include <ros/xmlrpc_manager.h>
#include <xmlrpcpp/XmlRpcClient.h>

namespace zelmar::ros {

namespace {

constexpr double kCheckPeriod = 1.0;

// The last argument tells roscpp not to wait for the master: with none answering, the call returns
// false instead of holding up the callback queue.
bool callMaster(const std::string& method, XmlRpc::XmlRpcValue& args, XmlRpc::XmlRpcValue& payload)
{
    XmlRpc::XmlRpcValue result;
    return ::ros::master::execute(method, args, result, payload, false);
}

// registerPublisher and registerSubscriber take the same four arguments, read by position: caller,
// topic, type and the address of the caller's slave interface.
XmlRpc::XmlRpcValue registration(const MasterWatch::Topic& topic)
{
    XmlRpc::XmlRpcValue args;
    args[0] = ::ros::this_node::getName();
    args[1] = topic.name;
    args[2] = topic.datatype;
    args[3] = ::ros::XMLRPCManager::instance()->getServerURI();
    return args;
}

// Whether the master lists this node as a publisher of topic. Knowing the
// node is not enough: an endpoint made after a restart registers the node
// anew while the older ones stay unknown.
bool knowsPublisher(const std::string& topic)
{
    XmlRpc::XmlRpcValue args, payload;
    args[0] = ::ros::this_node::getName();
    if (!callMaster("getSystemState", args, payload))
        return true; // no answer: nothing to register with
    // A reply of another shape counts as known, so that it does not set off a registration at
    // every check.
    if (payload.getType() != XmlRpc::XmlRpcValue::TypeArray || payload.size() < 1)
        return true;
    // The first list holds pairs of a topic and its nodes, such as ["/rosout", ["/a", "/b"]].
    XmlRpc::XmlRpcValue& publishers = payload[0];
    for (int i = 0; i < publishers.size(); ++i) {
        if (static_cast<std::string>(publishers[i][0]) != topic)
            continue;
        XmlRpc::XmlRpcValue& nodes = publishers[i][1];
        for (int j = 0; j < nodes.size(); ++j) {
            if (static_cast<std::string>(nodes[j]) == ::ros::this_node::getName())
                return true;
        }
    }
    return false;
}

// Hands the publishers the master knows for a topic to this process's own
// slave interface, as the master does when a publisher comes: roscpp then
// connects to them.
void connectToPublishers(const std::string& topic, const XmlRpc::XmlRpcValue& publishers)
{
    // With no publisher yet there is nothing to connect to: the subscription is registered by now,
    // and the master announces later ones itself.
    if (publishers.getType() != XmlRpc::XmlRpcValue::TypeArray || publishers.size() == 0)
        return;
    std::string host;
    uint32_t port = 0;
    if (!::ros::network::splitURI(::ros::XMLRPCManager::instance()->getServerURI(), host, port))
        return;
    XmlRpc::XmlRpcClient client(host.c_str(), static_cast<int>(port), "/");
    XmlRpc::XmlRpcValue args, result;
    args[0] = std::string("/master");
    args[1] = topic;
    args[2] = publishers;
    if (!client.execute("publisherUpdate", args, result))
        UWARN("The publishers of \"%s\" cannot be reached after the master restarted", topic.c_str());
    client.close();
}

} // namespace

MasterWatch::MasterWatch(::ros::NodeHandle& handle, std::function<Endpoints()> endpoints,
                         std::function<void()> reregistered)
    : _endpoints(std::move(endpoints)), _reregistered(std::move(reregistered))
{
    // The callback holds this, which is why the object can be neither copied nor moved.
    _timer =
        handle.createWallTimer(::ros::WallDuration(kCheckPeriod), [this](const ::ros::WallTimerEvent&) { check(); });
}

MasterWatch::~MasterWatch()
{
    _timer.stop();
}

void MasterWatch::check()
{
    const std::string uri = ::ros::master::getURI();
    if (!::ros::master::check()) {
        if (!_masterLost)
            UWARN("The ROS master at %s does not answer: the node waits for it", uri.c_str());
        _masterLost = true;
        return;
    }
    // Asked for at each check, so that topics the owner made since the last one are covered.
    const Endpoints endpoints = _endpoints();
    // The emptiness test must come first, as front() needs an element. A node without publications
    // is never registered again.
    if (endpoints.publications.empty() || knowsPublisher(endpoints.publications.front().name)) {
        if (_masterLost)
            UINFO("The ROS master at %s answers again", uri.c_str());
        _masterLost = false;
        return;
    }
    _masterLost = false;
    UWARN("The ROS master at %s does not know this node (it restarted): its topics and parameters are registered "
          "again",
          uri.c_str());
    for (const Topic& topic : endpoints.publications) {
        XmlRpc::XmlRpcValue args = registration(topic), payload;
        if (!callMaster("registerPublisher", args, payload))
            UWARN("Topic \"%s\" cannot be registered again with the master", topic.name.c_str());
    }
    for (const Topic& topic : endpoints.subscriptions) {
        XmlRpc::XmlRpcValue args = registration(topic), publishers;
        if (callMaster("registerSubscriber", args, publishers))
            connectToPublishers(topic.name, publishers);
        else
            UWARN("The subscription to \"%s\" cannot be registered again with the master", topic.name.c_str());
    }
    // Runs after the topics were handed to the master, even if some of them were refused.
    _reregistered();
}

} // namespace zelmar::ros
