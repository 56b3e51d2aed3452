#pragma once

#include <functional>
#include <string>
#include <vector>

#include <ros/node_handle.h>
#include <ros/wall_timer.h>

namespace zelmar::ros {

// Notices a master that restarted: a new master knows nothing of this
// node, so that no new subscriber finds its publishers and no new publisher
// reaches its subscribers. Once a second it asks the master whether it
// lists the node as the publisher of the first of its publications; when the
// master answers without it, every topic of endpoints() is registered again
// (publishers and subscriptions keep the connections they have; the
// subscriptions connect to the publishers the new master knows) and
// reregistered() runs, where the owner sets its parameters again. All of it
// on the handle's callback queue. A master that does not answer, and one
// that comes back, are logged.
class MasterWatch {
public:
    struct Topic {
        std::string name; // resolved
        std::string datatype;
    };
    struct Endpoints {
        std::vector<Topic> publications;
        std::vector<Topic> subscriptions;
    };

    MasterWatch(::ros::NodeHandle& handle, std::function<Endpoints()> endpoints, std::function<void()> reregistered);
    ~MasterWatch();
    MasterWatch(const MasterWatch&) = delete;
    MasterWatch& operator=(const MasterWatch&) = delete;

private:
    void check();

    std::function<Endpoints()> _endpoints;
    std::function<void()> _reregistered;
    ::ros::WallTimer _timer;
    bool _masterLost = false;
};

} // namespace zelmar::ros
