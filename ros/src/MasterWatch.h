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
// knows the node; when the master answers without it, the topics of
// publishers() are registered again and reregister() runs (on the handle's
// callback queue), where the owner subscribes again and sets its parameters.
// A master that does not answer, and one that comes back, are logged.
class MasterWatch {
public:
    struct Publication {
        std::string topic; // resolved
        std::string datatype;
    };

    MasterWatch(::ros::NodeHandle& handle, std::function<std::vector<Publication>()> publishers,
                std::function<void()> reregister);
    ~MasterWatch();
    MasterWatch(const MasterWatch&) = delete;
    MasterWatch& operator=(const MasterWatch&) = delete;

private:
    void check();

    std::function<std::vector<Publication>()> _publishers;
    std::function<void()> _reregister;
    ::ros::WallTimer _timer;
    bool _masterLost = false;
};

} // namespace zelmar::ros
