// The stand-in's main run loop on virtual time: one thread, one clock shared with the
// emulated drive. Running it delivers what is due (posted work, fired timers); when
// nothing is due it jumps the clock to the next timer, posted item or drive event.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "emulator/drive_emulator.h"
#include "mac/platform/cocoa.h"
#include "mac/sim/poster.h"
#include "update/clock.h"

namespace kvr8::mac::sim {

class SimRunLoop : public RunLoop, public MainThreadPoster {
public:
    SimRunLoop(update::ManualClock& clock, emulator::DriveEmulator& drive) : clock_(clock), drive_(drive) {}

    TimerRef scheduledTimer(double seconds, std::function<void()> fire) override;
    void invalidate(TimerRef timer) override;

    // Work delivered by the run loop in the default mode at or after `atUs` (notification
    // ports, workspace notifications, scripted user actions).
    void post(std::uint64_t atUs, std::function<void()> work);
    void postNow(std::function<void()> work) override { post(clock_.nowUs(), std::move(work)); }

    // Runs until the virtual time `untilUs`, delivering everything due on the way.
    void runUntil(std::uint64_t untilUs);
    void runFor(double seconds) { runUntil(clock_.nowUs() + static_cast<std::uint64_t>(seconds * 1e6 + 0.5)); }
    // Delivers what is due now without moving the clock.
    void runPending();

    bool timerScheduled(TimerRef t) const { return timers_.count(t) != 0; }
    std::size_t timerCount() const { return timers_.size(); }
    // Fire time of a scheduled timer (0 when none).
    std::uint64_t timerFireUs(TimerRef t) const;

private:
    struct Timer {
        std::uint64_t atUs;
        std::function<void()> fire;
    };
    struct Posted {
        std::uint64_t atUs;
        std::uint64_t order;
        std::function<void()> work;
    };
    bool deliverOneDue();

    update::ManualClock& clock_;
    emulator::DriveEmulator& drive_;
    std::map<TimerRef, Timer> timers_;
    std::vector<Posted> posted_;
    TimerRef nextTimer_ = 1;
    std::uint64_t order_ = 0;
};

}  // namespace kvr8::mac::sim
