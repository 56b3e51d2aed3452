#include "korvo/UThreadNode.h"

#include <chrono>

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

void UThreadNode::run()
{
    mainLoopBegin();
    while (!_stopRequested)
        mainLoop();
    mainLoopEnd();
    _running = false;
}
