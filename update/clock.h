// Time as the update logic sees it. The logic never sleeps or reads a clock directly:
// every pause, poll and deadline goes through a Clock, so tests and the demo run on
// virtual time and the real programs on the system's.
#pragma once

#include <cstdint>

namespace kvr8::update {

class Clock {
public:
    virtual ~Clock() = default;

    // Microseconds since an arbitrary origin; never goes backwards.
    virtual std::uint64_t nowUs() = 0;
    // Blocks the calling thread for `us` microseconds.
    virtual void sleepUs(std::uint64_t us) = 0;

    std::uint64_t nowMs() { return nowUs() / 1000; }
    void sleepMs(std::uint64_t ms) { sleepUs(ms * 1000); }
    // macOS settings give pauses in seconds as doubles; negative or NaN pauses are none.
    void sleepSeconds(double seconds) {
        if (seconds > 0) sleepUs(static_cast<std::uint64_t>(seconds * 1e6 + 0.5));
    }
};

// A clock that only moves when someone sleeps on it: single-threaded tests and tools.
class ManualClock : public Clock {
public:
    std::uint64_t nowUs() override { return now_; }
    void sleepUs(std::uint64_t us) override { now_ += us; }
    void advanceUs(std::uint64_t us) { now_ += us; }

private:
    std::uint64_t now_ = 0;
};

}  // namespace kvr8::update
