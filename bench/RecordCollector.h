/*
 * Queues the statistics of each ZelmarEvent under a mutex and gives them out in arrival order, one
 * per waitNext() call.
 */
#pragma once

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include <korvo/UEvent.h>
#include <korvo/UEventsHandler.h>
#include <korvo/UEventsManager.h>
#include <zelmar/core/Events.h>
#include <zelmar/core/Statistics.h>

// Hands the records the core posts on the bus to a benchmark, one by one.
class RecordCollector : public UEventsHandler {
public:
    // Unregisters itself, so a benchmark only has to add the collector to the bus.
    ~RecordCollector() override { UEventsManager::removeHandler(this); }

    // Blocks with no time limit, so call it once per record expected.
    zelmar::Statistics waitNext()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _wake.wait(lock, [this] { return !_stats.empty(); });
        zelmar::Statistics s = std::move(_stats.front());
        _stats.erase(_stats.begin());
        return s;
    }

protected:
    void handleEvent(UEvent* event) override
    {
        // The static_cast below relies on this name check.
        if (event->getClassName() != "ZelmarEvent")
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        _stats.push_back(static_cast<zelmar::ZelmarEvent*>(event)->getStats());
        _wake.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::vector<zelmar::Statistics> _stats;
};
