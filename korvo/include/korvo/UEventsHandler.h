#pragma once

class UEvent;

// Base of every receiver of the bus. handleEvent() is called on the bus's
// dispatch thread for asynchronous posts, on the poster's thread otherwise.
class UEventsHandler {
public:
    UEventsHandler() = default;
    UEventsHandler(const UEventsHandler&) = delete;
    UEventsHandler& operator=(const UEventsHandler&) = delete;
    // Unregisters the handler. Classes whose handleEvent() reads their own
    // members must remove themselves at the top of their own destructor.
    virtual ~UEventsHandler();

    // Hands an event to the bus for every registered handler.
    void post(UEvent* event, bool async = true) const;

protected:
    friend class UEventsBus; // the dispatcher behind UEventsManager
    virtual void handleEvent(UEvent* event) = 0;
};
