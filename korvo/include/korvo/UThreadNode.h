#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// A thread running mainLoop() repeatedly until killed.
//
// Derived classes call kill() at the top of their destructor: the thread
// calls their virtual mainLoop().
class UThreadNode {
public:
    UThreadNode() = default;
    UThreadNode(const UThreadNode&) = delete;
    UThreadNode& operator=(const UThreadNode&) = delete;
    virtual ~UThreadNode();

    // Starts the thread; does nothing when it runs already.
    void start();
    // Asks the loop to stop and joins the thread (never from the thread itself).
    void kill();
    // Asks the loop to stop without waiting (usable from the thread itself).
    void requestStop();
    void join();
    bool isRunning() const { return _running; }
    bool isKilled() const { return _stopRequested; }

protected:
    virtual void mainLoopBegin() {}
    virtual void mainLoop() = 0;
    virtual void mainLoopEnd() {}
    // Sleeps up to seconds, waking at once when a stop is requested.
    // Returns false when the stop was requested.
    bool waitFor(double seconds);

private:
    void run();

    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::atomic<bool> _running{false};
    std::atomic<bool> _stopRequested{false};
};
