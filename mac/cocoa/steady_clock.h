// The real program's time: the system's monotonic clock, counted from the moment the
// clock is made (the emulated drive starts its own time at 0 too), and real sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "update/clock.h"

namespace kvr8::mac::cocoa {

class SteadyClock : public update::Clock {
public:
    SteadyClock() : origin_(std::chrono::steady_clock::now()) {}

    std::uint64_t nowUs() override {
        const auto elapsed = std::chrono::steady_clock::now() - origin_;
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
    }
    void sleepUs(std::uint64_t us) override { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

private:
    std::chrono::steady_clock::time_point origin_;
};

}  // namespace kvr8::mac::cocoa
