#include "windows/win32/tick_clock.h"

#include <windows.h>

namespace kvr8::windows::win32 {

std::uint64_t TickClock::nowUs() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint32_t tick = GetTickCount();
    if (started_ && tick < lastTick_) ++wraps_;
    started_ = true;
    lastTick_ = tick;
    return ((wraps_ << 32) + tick) * 1000;
}

void TickClock::sleepUs(std::uint64_t us) {
    std::uint64_t ms = (us + 999) / 1000;
    // Sleep takes at most 0xFFFFFFFE ms at a time (0xFFFFFFFF is INFINITE).
    while (ms > 0) {
        const DWORD step = ms > 0xFFFFFFFEull ? 0xFFFFFFFEu : static_cast<DWORD>(ms);
        Sleep(step);
        ms -= step;
    }
}

}  // namespace kvr8::windows::win32
