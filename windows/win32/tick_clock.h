// The program's clock: millisecond ticks (GetTickCount) and Sleep. The 32-bit tick count
// wraps after 49.7 days; the clock carries the wraps so that it never goes backwards.
#pragma once

#include <cstdint>
#include <mutex>

#include "update/clock.h"

namespace kvr8::windows::win32 {

class TickClock : public update::Clock {
public:
    std::uint64_t nowUs() override;
    // Whole milliseconds, rounded up: a pause is never shorter than asked.
    void sleepUs(std::uint64_t us) override;

private:
    std::mutex mutex_;  // the window's thread and the worker read it at once
    std::uint32_t lastTick_ = 0;
    std::uint64_t wraps_ = 0;
    bool started_ = false;
};

}  // namespace kvr8::windows::win32
