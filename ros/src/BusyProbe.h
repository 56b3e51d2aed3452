#pragma once

#include <functional>
#include <mutex>

namespace zelmar::ros {

// Whether a camera's consumer is busy, as the owner of the camera tells it;
// never busy without a probe.
class BusyProbe {
public:
    void set(std::function<bool()> busy)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _busy = std::move(busy);
    }
    bool busy() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _busy && _busy();
    }

private:
    mutable std::mutex _mutex;
    std::function<bool()> _busy;
};

} // namespace zelmar::ros
