// Deterministic threads on virtual time. One thread runs at a time; it hands over only
// where it blocks (a pause, a message wait, a join, a drive command in flight). Virtual
// time moves only when every thread is blocked, straight to the earliest wake-up: the
// earliest deadline of a blocked thread or the next event of a time source (the drive).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "update/clock.h"

namespace kvr8::windows::sim {

// Something else that lives on the same clock.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual std::optional<std::uint64_t> nextEventUs() = 0;
    virtual void advanceTo(std::uint64_t nowUs) = 0;
};

class Scheduler {
public:
    using ThreadId = std::size_t;

    // The constructing thread becomes thread 0 and runs.
    Scheduler();
    // Unwinds every thread still blocked, one after another, and joins them; the
    // scheduler then runs nothing more.
    ~Scheduler();
    void shutdown();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    std::uint64_t nowUs() const { return now_; }
    ThreadId current() const { return running_; }

    // A new thread, ready to run; it first runs when the current one blocks.
    ThreadId spawn(std::function<void()> body, std::string name = {});
    bool finished(ThreadId id) const;

    // Blocks the calling thread until `ready` holds (checked whenever the scheduler looks
    // for a thread to run) or virtual time reaches `deadlineUs`. With neither, the call
    // is still a point where others may run.
    void block(std::function<bool()> ready, std::optional<std::uint64_t> deadlineUs);
    void sleepUntil(std::uint64_t us) { block({}, us); }
    void sleepFor(std::uint64_t us) { block({}, now_ + us); }
    void yield() { block({}, now_); }
    void join(ThreadId id);

    void addTimeSource(TimeSource* source);
    void removeTimeSource(TimeSource* source);

private:
    struct Thread;
    struct Unwind {};  // not a std::exception: nothing in the programs catches it

    ThreadId pickNext(ThreadId from);
    void handOver(ThreadId me, ThreadId next);
    void waitForTurn(std::unique_lock<std::mutex>& lock, ThreadId me);
    void threadMain(ThreadId id);
    [[noreturn]] void deadlock();

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Thread>> threads_;
    std::vector<TimeSource*> sources_;
    ThreadId running_ = 0;
    std::uint64_t now_ = 0;
    bool shuttingDown_ = false;
};

// update::Clock on the scheduler: a sleep blocks the calling thread on virtual time.
class SimClock : public update::Clock {
public:
    explicit SimClock(Scheduler& scheduler) : scheduler_(scheduler) {}
    std::uint64_t nowUs() override { return scheduler_.nowUs(); }
    void sleepUs(std::uint64_t us) override { scheduler_.sleepFor(us); }

private:
    Scheduler& scheduler_;
};

}  // namespace kvr8::windows::sim
