/*
 * Runs the program on a scheduler thread named window and stores its return value as the exit
 * code, while the run calls block the caller's thread so that virtual time advances.
 */
#include "windows/sim/session.h"

#include "windows/program.h"

namespace kvr8::windows::sim {

WindowsSession::WindowsSession(std::shared_ptr<MutexRegistry> mutexes) : platform_(scheduler_, std::move(mutexes)) {}

WindowsSession::~WindowsSession() { scheduler_.shutdown(); }

void WindowsSession::start() {
    started_ = true;
    program_ = scheduler_.spawn([this] { exitCode_ = KVR8UpdateMain(platform_); }, "window");
}

void WindowsSession::runUntilMs(std::uint64_t ms) {
    // A time already passed is skipped: runUntilMs(250) at 300 ms returns without waiting.
    if (ms * 1000 > scheduler_.nowUs()) scheduler_.sleepUntil(ms * 1000);
}

void WindowsSession::runForMs(std::uint64_t ms) { scheduler_.sleepFor(ms * 1000); }

bool WindowsSession::runUntilEnded(std::uint64_t limitMs) {
    if (!started_) return false;
    const std::uint64_t deadline = scheduler_.nowUs() + limitMs * 1000;
    // Wakes when the program's thread finishes or when the limit passes.
    scheduler_.block([this] { return ended(); }, deadline);
    return ended();
}

TForm_Main* WindowsSession::form() const { return dynamic_cast<TForm_Main*>(platform_.form()); }

}  // namespace kvr8::windows::sim
