/*
 * Hands events to the registered handlers, either in the poster's thread or from one background
 * thread fed by a queue. Both ways end in deliver, which deletes the event once the handlers have
 * seen it, so posting gives up ownership. One mutex guards the handler list, the calls in
 * progress, the queue and the counters; it is released around handler calls so that a handler may
 * post, register or unregister. The static functions at the end forward to the bus while it
 * exists.
 */
#include "korvo/UEventsManager.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "korvo/UEvent.h"
#include "korvo/UEventsHandler.h"

namespace {

// A handleEvent call in progress and the thread making it; removeHandler uses it to know whom to
// wait for.
struct ActiveCall {
    UEventsHandler* handler;
    std::thread::id thread;
};

// Has a trivial destructor, so it can still be read after the bus is destroyed.
std::atomic<bool> g_busGone{false};

} // namespace

class UEventsBus {
public:
    // Null once the process-wide bus has been destroyed at exit, so that
    // handlers outliving it unregister harmlessly.
    static UEventsBus* instance()
    {
        static UEventsBus bus;
        return g_busGone ? nullptr : &bus;
    }

    ~UEventsBus()
    {
        // Set first, so that calls made from here on, even by a handler still running, get a null
        // bus.
        g_busGone = true;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _quit = true;
        }
        _queueChanged.notify_all();
        if (_thread.joinable())
            _thread.join();
        // The thread has been joined, so nothing else takes from the queue; events left in it are
        // deleted undelivered.
        for (UEvent* e : _queue)
            delete e;
    }

    void addHandler(UEventsHandler* h)
    {
        if (!h)
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        // A second registration is ignored, so a handler gets an event once.
        if (std::find(_handlers.begin(), _handlers.end(), h) == _handlers.end())
            _handlers.push_back(h);
    }

    void removeHandler(UEventsHandler* h)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // Erased before waiting: deliver checks this list under the same mutex, so no new call to
        // h can start while the running ones finish.
        _handlers.erase(std::remove(_handlers.begin(), _handlers.end(), h), _handlers.end());
        const auto self = std::this_thread::get_id();
        _callEnded.wait(lock, [&] {
            return std::none_of(_active.begin(), _active.end(), [&](const ActiveCall& c) {
                // Calls made by this very thread are excluded, otherwise a handler removing itself
                // inside handleEvent would wait for its own return.
                return c.handler == h && c.thread != self;
            });
        });
    }

    bool isRegistered(const UEventsHandler* h)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return std::find(_handlers.begin(), _handlers.end(), h) != _handlers.end();
    }

    std::size_t handlerCount()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _handlers.size();
    }

    std::size_t pending()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // The event being dispatched has left the queue but is still unfinished: two queued and
        // one in progress give 3. Synchronous posts are not counted.
        return _queue.size() + (_dispatching ? 1 : 0);
    }

    void postAsync(UEvent* e)
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_quit) {
                delete e;
                return;
            }
            // The thread starts with the first asynchronous post; doing it under the lock keeps
            // two posters from starting two.
            if (!_thread.joinable())
                _thread = std::thread(&UEventsBus::dispatchLoop, this);
            _queue.push_back(e);
            ++_posted;
        }
        _queueChanged.notify_one();
    }

    void deliver(UEvent* e)
    {
        // Iterating over a copy lets handlers change the list during delivery; one added meanwhile
        // misses this event.
        std::vector<UEventsHandler*> snapshot;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            snapshot = _handlers;
        }
        const auto self = std::this_thread::get_id();
        for (UEventsHandler* h : snapshot) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                // Removed since the snapshot: never call it again.
                if (std::find(_handlers.begin(), _handlers.end(), h) == _handlers.end())
                    continue;
                // Recorded under the same lock as the check above, so removeHandler either
                // prevents this call or sees it and waits.
                _active.push_back({h, self});
            }
            h->handleEvent(e);
            {
                std::lock_guard<std::mutex> lock(_mutex);
                // Removes a single entry: a handler that posts synchronously can be entered twice
                // on one thread, and the outer call must stay recorded.
                auto it = std::find_if(_active.begin(), _active.end(), [&](const ActiveCall& c) {
                    return c.handler == h && c.thread == self;
                });
                if (it != _active.end())
                    _active.erase(it);
            }
            _callEnded.notify_all();
        }
        delete e;
    }

    // Waits for the events posted before the call; later ones do not prolong it. With 5 posted and
    // 3 delivered it returns at 5. Must not be called from a handler on the dispatch thread, since
    // the count rises after that handler returns.
    void flush()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        const unsigned long long target = _posted;
        _delivered.wait(lock, [&] { return _deliveredCount >= target || _quit; });
    }

    bool isDispatchThread()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _thread.joinable() && _thread.get_id() == std::this_thread::get_id();
    }

private:
    UEventsBus() = default;

    void dispatchLoop()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _queueChanged.wait(lock, [&] { return _quit || !_queue.empty(); });
            // Quitting wins over queued events, which are left to the destructor.
            if (_quit)
                return;
            UEvent* e = _queue.front();
            _queue.pop_front();
            // Set under the same lock as the pop, so pending() cannot miss the event between the
            // two.
            _dispatching = true;
            lock.unlock();
            deliver(e);
            lock.lock();
            _dispatching = false;
            ++_deliveredCount;
            _delivered.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _queueChanged;
    std::condition_variable _callEnded;
    std::condition_variable _delivered;
    std::vector<UEventsHandler*> _handlers;
    std::vector<ActiveCall> _active;
    std::deque<UEvent*> _queue;
    std::thread _thread;
    unsigned long long _posted = 0;
    unsigned long long _deliveredCount = 0;
    bool _dispatching = false;
    bool _quit = false;
};

void UEventsManager::addHandler(UEventsHandler* handler)
{
    if (UEventsBus* bus = UEventsBus::instance())
        bus->addHandler(handler);
}

void UEventsManager::removeHandler(UEventsHandler* handler)
{
    if (UEventsBus* bus = UEventsBus::instance())
        bus->removeHandler(handler);
}

// Takes ownership of the event, which is deleted here when the bus is gone.
void UEventsManager::post(UEvent* event, bool async)
{
    if (!event)
        return;
    UEventsBus* bus = UEventsBus::instance();
    if (!bus)
        delete event;
    else if (async)
        bus->postAsync(event);
    else
        bus->deliver(event);
}

bool UEventsManager::isRegistered(const UEventsHandler* handler)
{
    UEventsBus* bus = UEventsBus::instance();
    return bus && bus->isRegistered(handler);
}

std::size_t UEventsManager::handlerCount()
{
    UEventsBus* bus = UEventsBus::instance();
    return bus ? bus->handlerCount() : 0;
}

std::size_t UEventsManager::pendingEvents()
{
    UEventsBus* bus = UEventsBus::instance();
    return bus ? bus->pending() : 0;
}

void UEventsManager::flush()
{
    if (UEventsBus* bus = UEventsBus::instance())
        bus->flush();
}

bool UEventsManager::isDispatchThread()
{
    UEventsBus* bus = UEventsBus::instance();
    return bus && bus->isDispatchThread();
}
