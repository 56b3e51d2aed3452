#pragma once

#include <chrono>

// A stopwatch.
class UTimer {
public:
    UTimer() { start(); }
    void start() { _start = std::chrono::steady_clock::now(); }
    // Seconds since the last start.
    double ticks() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
    }
    // Seconds since the last start, and restarts.
    double restart()
    {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - _start).count();
        _start = now;
        return s;
    }

private:
    std::chrono::steady_clock::time_point _start;
};
