#include "korvo/UThreadNode.h"

#include <chrono>
#include <exception>

#include "korvo/ULogger.h"

UThreadNode::~UThreadNode()
{
    // Derived classes should have killed the thread already; joining here
    // at least never leaves a running std::thread behind.
    kill();
}

void UThreadNode::start()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_running)
        return;
    if (_thread.joinable())
        _thread.join();
    _stopRequested = false;
    _running = true;
    _thread = std::thread(&UThreadNode::run, this);
}

void UThreadNode::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopRequested = true;
    }
    _wake.notify_all();
}

void UThreadNode::kill()
{
    requestStop();
    join();
}

void UThreadNode::join()
{
    std::thread toJoin;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_thread.joinable() || _thread.get_id() == std::this_thread::get_id())
            return;
        toJoin = std::move(_thread);
    }
    toJoin.join();
}

bool UThreadNode::waitFor(double seconds)
{
    std::unique_lock<std::mutex> lock(_mutex);
    _wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return _stopRequested.load(); });
    return !_stopRequested;
}

namespace {

// An exception leaving a thread ends the process: log it, and the thread
// goes on with its next unit of work.
template <typename F>
void guarded(F&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        UERROR("Unexpected error in a thread: %s", e.what());
    } catch (...) {
        UERROR("%s", "Unexpected error in a thread");
    }
}

} // namespace

void UThreadNode::run()
{
    guarded([this] { mainLoopBegin(); });
    while (!_stopRequested)
        guarded([this] { mainLoop(); });
    guarded([this] { mainLoopEnd(); });
    _running = false;
}
