#pragma once

#include <cstddef>

class UEvent;
class UEventsHandler;

// The process-wide event bus with one dispatch thread.
//
// removeHandler(h) guarantees that h is never called again once it returns:
// it waits while h itself is being called on another thread, and for nothing
// else.
class UEventsManager {
public:
    static void addHandler(UEventsHandler* handler);
    static void removeHandler(UEventsHandler* handler);
    // async true: queued and delivered by the dispatch thread, then deleted.
    // async false: delivered on the caller's thread, then deleted.
    static void post(UEvent* event, bool async = true);

    static bool isRegistered(const UEventsHandler* handler);
    static std::size_t handlerCount();
    // Events queued and not yet delivered.
    static std::size_t pendingEvents();
    // Blocks until every event queued before the call has been delivered.
    // Not to be called from a handler.
    static void flush();
    // True on the dispatch thread.
    static bool isDispatchThread();

private:
    UEventsManager() = delete;
};
