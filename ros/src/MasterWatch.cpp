#include "MasterWatch.h"

#include <korvo/ULogger.h>
#include <ros/master.h>
#include <ros/this_node.h>
#include <ros/xmlrpc_manager.h>

namespace zelmar::ros {

namespace {

constexpr double kCheckPeriod = 1.0;

// A master call that does not wait for a master; false on any failure.
bool callMaster(const std::string& method, XmlRpc::XmlRpcValue& args)
{
    XmlRpc::XmlRpcValue result, payload;
    return ::ros::master::execute(method, args, result, payload, false);
}

} // namespace

MasterWatch::MasterWatch(::ros::NodeHandle& handle, std::function<std::vector<Publication>()> publishers,
                         std::function<void()> reregister)
    : _publishers(std::move(publishers)), _reregister(std::move(reregister))
{
    _timer = handle.createWallTimer(::ros::WallDuration(kCheckPeriod), [this](const ::ros::WallTimerEvent&) { check(); });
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
    XmlRpc::XmlRpcValue lookup;
    lookup[0] = ::ros::this_node::getName();
    lookup[1] = ::ros::this_node::getName();
    if (callMaster("lookupNode", lookup)) {
        if (_masterLost)
            UINFO("The ROS master at %s answers again", uri.c_str());
        _masterLost = false;
        return;
    }
    _masterLost = false;
    UWARN("The ROS master at %s does not know this node (it restarted): its topics and parameters are registered "
          "again",
          uri.c_str());
    // Registering a publisher again keeps its connections to the
    // subscribers it had; the master tells the new ones where it is.
    for (const Publication& publication : _publishers()) {
        XmlRpc::XmlRpcValue args;
        args[0] = ::ros::this_node::getName();
        args[1] = publication.topic;
        args[2] = publication.datatype;
        args[3] = ::ros::XMLRPCManager::instance()->getServerURI();
        if (!callMaster("registerPublisher", args))
            UWARN("Topic \"%s\" cannot be registered again with the master", publication.topic.c_str());
    }
    _reregister();
}

} // namespace zelmar::ros
