// One run of KVR8Update on the stand-in: the scheduler, the platform, and the program on
// its own simulated thread. The caller's thread is the scheduler's first thread and moves
// virtual time by waiting; everything the window shows is readable between waits. Drives
// and file systems handed to the platform must outlive the session.
#pragma once

#include <cstdint>
#include <memory>

#include "windows/main_form.h"
#include "windows/sim/scheduler.h"
#include "windows/sim/sim_platform.h"

namespace kvr8::windows::sim {

class WindowsSession {
public:
    explicit WindowsSession(std::shared_ptr<MutexRegistry> mutexes = nullptr);
    // Ends the program's thread (and any worker) before the platform goes.
    ~WindowsSession();
    WindowsSession(const WindowsSession&) = delete;
    WindowsSession& operator=(const WindowsSession&) = delete;

    Scheduler& scheduler() { return scheduler_; }
    SimPlatform& platform() { return platform_; }

    // Starts the program; it first runs when the caller waits.
    void start();
    bool ended() const { return started_ && scheduler_.finished(program_); }
    int exitCode() const { return exitCode_; }

    std::uint64_t nowMs() const { return scheduler_.nowUs() / 1000; }
    void runUntilMs(std::uint64_t ms);
    void runForMs(std::uint64_t ms);
    // Waits for the program's end for at most `limitMs`; true when it ended.
    bool runUntilEnded(std::uint64_t limitMs);

    // The main window while it exists, else null.
    TForm_Main* form() const;

private:
    Scheduler scheduler_;
    SimPlatform platform_;
    Scheduler::ThreadId program_ = 0;
    bool started_ = false;
    int exitCode_ = 0;
};

}  // namespace kvr8::windows::sim
