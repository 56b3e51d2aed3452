#pragma once

#include <string>

// Base of every event of the bus. Events are created with new by the poster
// and belong to the bus once posted.
class UEvent {
public:
    explicit UEvent(int code = 0) : _code(code) {}
    virtual ~UEvent();

    // Receivers tell events apart by this name (exact comparison).
    virtual std::string getClassName() const = 0;
    int getCode() const { return _code; }

private:
    int _code;
};
