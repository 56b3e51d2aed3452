#pragma once

#include <ros/callback_queue_interface.h>

namespace zelmar::ros {

// A callback queue that runs each callback at once, on the thread that
// queues it (the connection's thread for a subscription). With a
// subscription queue of one, a message then never waits in roscpp, where a
// newer one would drop it uncounted: it reaches the subscriber's own slot,
// which counts what it replaces. The callbacks must be short.
class ImmediateCallbackQueue : public ::ros::CallbackQueueInterface {
public:
    void addCallback(const ::ros::CallbackInterfacePtr& callback, uint64_t = 0) override
    {
        // A subscription's callback only asks to be tried again while it
        // runs on another thread, which this queue never does.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (callback->call() != ::ros::CallbackInterface::TryAgain)
                return;
        }
    }
    void removeByID(uint64_t) override {}
};

} // namespace zelmar::ros
