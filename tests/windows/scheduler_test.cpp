/*
 * Tests for the simulated scheduler. A spawned thread runs only when the running thread blocks by
 * sleeping, blocking or joining. Simulated time jumps straight to the earliest wake-up instead of
 * passing in real time. A blocked thread resumes once its condition holds, and time sources are
 * advanced to their own due times. Threads still blocked when the scheduler is destroyed are
 * unwound, so their destructors run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/sim/scheduler.h"

namespace kvr8::windows::sim {
namespace {

TEST(Scheduler, ThreadsTakeTurnsOnlyWhereTheyBlockAndTimeJumpsToTheNextWakeUp) {
    Scheduler s;
    std::vector<std::string> log;
    // Spawning does not start the thread. "main" is logged first, and a and b only begin once main
    // blocks in join.
    auto a = s.spawn([&] {
        log.push_back("a0@" + std::to_string(s.nowUs()));
        s.sleepFor(300);
        log.push_back("a1@" + std::to_string(s.nowUs()));
    });
    auto b = s.spawn([&] {
        log.push_back("b0@" + std::to_string(s.nowUs()));
        s.sleepFor(100);
        log.push_back("b1@" + std::to_string(s.nowUs()));
        s.sleepFor(500);
        log.push_back("b2@" + std::to_string(s.nowUs()));
    });
    log.push_back("main");  // nothing else has run yet
    s.join(a);
    s.join(b);
    // Worked trace: a and b both start at 0. b wakes at 100 and a at 300. b's second sleep of 500
    // starts at 100 and ends at 600, which is where the clock stops.
    EXPECT_EQ(log, (std::vector<std::string>{"main", "a0@0", "b0@0", "b1@100", "a1@300", "b2@600"}));
    EXPECT_EQ(s.nowUs(), 600u);
}

TEST(Scheduler, ABlockedThreadWakesWhenItsConditionHolds) {
    Scheduler s;
    bool posted = false;
    std::uint64_t wokeAt = 0;
    auto waiter = s.spawn([&] {
        // std::nullopt sets no time limit. main sets posted after its sleep ends at 2500, then
        // blocks in join, so the waiter sees true at 2500.
        s.block([&] { return posted; }, std::nullopt);
        wokeAt = s.nowUs();
    });
    s.sleepFor(2500);
    posted = true;
    s.join(waiter);
    EXPECT_EQ(wokeAt, 2500u);
}

// Reports its due time to the scheduler. It fires once when advanced to or past that time, and
// clearing due keeps it from firing again.
struct Alarm : TimeSource {
    std::optional<std::uint64_t> due;
    std::vector<std::uint64_t> fired;
    std::optional<std::uint64_t> nextEventUs() override { return due; }
    void advanceTo(std::uint64_t now) override {
        if (due && *due <= now) {
            fired.push_back(now);
            due.reset();
        }
    }
};

TEST(Scheduler, TimeSourcesFireAtTheirOwnTimes) {
    Scheduler s;
    Alarm alarm;
    alarm.due = 700;
    s.addTimeSource(&alarm);
    // Sleeping to 1000 passes 700, where the scheduler advances the alarm, so it fires at exactly
    // 700 rather than at 1000.
    s.sleepFor(1000);
    EXPECT_EQ(alarm.fired, (std::vector<std::uint64_t>{700}));
    s.removeTimeSource(&alarm);
}

TEST(Scheduler, ThreadsStillBlockedAtTheEndAreUnwound) {
    bool unwound = false;
    {
        Scheduler s;
        struct Mark {
            bool& flag;
            ~Mark() { flag = true; }
        };
        s.spawn([&] {
            Mark m{unwound};
            // Blocks forever. Destroying the scheduler at the end of the scope must unwind this
            // thread, which runs Mark's destructor and sets the flag.
            s.block([] { return false; }, std::nullopt);
        });
        s.sleepFor(10);
    }
    EXPECT_TRUE(unwound);
}

}  // namespace
}  // namespace kvr8::windows::sim
