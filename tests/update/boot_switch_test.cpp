/*
 * Tests the two OS-switch routines against a simulated drive on a manual clock: SetOSAndRestart
 * with WindowsSwitchHooks, and restartY6Drive with MacSwitchHooks. The hook classes Window and
 * Controller stand in for the programs' windows. They advance virtual time while the routine waits
 * and record when it searched for the drive, which deadlines it waited for and what it logged.
 * Each test builds a fresh drive, optionally injects faults into numbered occurrences of a command
 * and runs one switch. It then compares the command trace ("E1" the version read, "E2/N" with the
 * OS number, "E9" the restart) and the recorded times with exact values.
 */
#include "update/boot_switch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "tests/update/update_fixture.h"
#include "update/version_check.h"

namespace kvr8::update {
namespace {

using emulator::DriveConfig;
using emulator::DriveEmulator;
using emulator::EmulatorTransport;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using test::kMs;
using test::kSec;

// A drive running the given OS that stays away for 5 s after a restart before it can be found
// again.
DriveConfig driveIn(std::uint32_t os) {
    DriveConfig config;
    config.runningOs = os;
    config.restartAwayUs = 5 * kSec;
    return config;
}

// The window's side on virtual time: a device-change broadcast (the drive leaving or
// arriving) wakes the message wait early; otherwise it sleeps to the deadline. The drive
// is found when present, through a handle bound to its current instance.
class Window : public WindowsSwitchHooks {
public:
    Window(DriveEmulator& drive, ManualClock& clock) : drive_(drive), clock_(clock) {}

    // Each find brings the drive up to the current time and hands out a new transport, which
    // replaces and destroys the one returned by the previous find.
    protocol::Transport* GetY6DriveHandle() override {
        drive_.advanceTo(clock_.nowUs());
        ++finds;
        if (!drive_.present()) return nullptr;
        handle_ = std::make_unique<EmulatorTransport>(drive_, clock_);
        return handle_.get();
    }

    // A drive event strictly between now and the deadline ends the wait early and stands for the
    // device-change broadcast. Otherwise the wait runs to the deadline, and a deadline already
    // past leaves the clock where it is.
    void ProcessMessagesUntil(std::uint64_t deadlineMs) override {
        deadlines.push_back(deadlineMs);
        const std::uint64_t deadlineUs = deadlineMs * kMs;
        const auto event = drive_.nextEventUs();
        if (event && *event > clock_.nowUs() && *event < deadlineUs) {
            clock_.advanceUs(*event - clock_.nowUs());
        } else if (deadlineUs > clock_.nowUs()) {
            clock_.advanceUs(deadlineUs - clock_.nowUs());
        }
        // Brings the drive to the new time, so an arrival or departure due by then has taken
        // effect before the routine acts.
        drive_.advanceTo(clock_.nowUs());
    }

    // deadlines are in ms, one per wait; finds counts every search for the drive, whether or not
    // it found one.
    std::vector<std::uint64_t> deadlines;
    int finds = 0;

private:
    DriveEmulator& drive_;
    ManualClock& clock_;
    std::unique_ptr<EmulatorTransport> handle_;
};

struct WindowsSwitch {
    ManualClock clock;
    DriveEmulator drive;
    Window window{drive, clock};

    explicit WindowsSwitch(DriveConfig config) : drive(config) {}
    // When given, record receives the version record read after the switch.
    bool run(std::uint8_t os, protocol::_Y6DRIVE_VERSION_INFO* record = nullptr) {
        return SetOSAndRestart(os, window, clock, record);
    }
    // When the wait began: the end of the Restart command, in whole milliseconds.
    std::uint64_t waitStartMs() const {
        // The first Restart in the trace marks the start, and adding 1000 us before the division
        // counts its run. A Restart at 12345 us gives (12345 + 1000) / 1000 = 13 ms. Without a
        // Restart the result is 0.
        for (const auto& e : drive.trace())
            if (e.operation() == protocol::kOpRestart) return (e.timeUs + 1000) / kMs;
        return 0;
    }
};

// Switching from OS 0 to 1, the routine reads the version, sets the OS, restarts, waits in steps
// of 2001 ms and reads the version again once the drive is found. That makes four finds: one
// before the switch and one at each of the deadlines 2001, 4002 and 6003 ms.
TEST(SetOSAndRestart, SwitchesAndPollsEveryMoreThanTwoSeconds) {
    WindowsSwitch s(driveIn(0));
    protocol::_Y6DRIVE_VERSION_INFO record;
    ASSERT_TRUE(s.run(1, &record));
    EXPECT_EQ(record.BootAreaNumber, 1u);
    EXPECT_THAT(test::commandsOf(s.drive), ElementsAre("E1", "E2/1", "E9", "E1"));

    const std::uint64_t t0 = s.waitStartMs();
    // Away at the polls of 2001 and 4002 ms; the arrival at 5000 wakes the wait without a
    // poll; back at the poll of 6003.
    EXPECT_THAT(s.window.deadlines, ElementsAre(t0 + 2001, t0 + 4002, t0 + 6003, t0 + 6003));
    // The successful read comes at the 6003 ms deadline, not at the 5000 ms arrival.
    EXPECT_EQ(test::timesOf(s.drive, protocol::kOpGetVersionInfo).back(), (t0 + 6003) * kMs);
    EXPECT_EQ(s.window.finds, 4);
}

TEST(SetOSAndRestart, VersionUpOsAlreadyRunningSendsNothingMore) {
    // For each of these running values, run(1) succeeds after the single version read, with no OS
    // command and no wait.
    for (std::uint32_t bootArea : {1u, 2u, 0x80000000u}) {
        WindowsSwitch s(driveIn(bootArea));
        EXPECT_TRUE(s.run(1)) << bootArea;
        EXPECT_THAT(test::commandsOf(s.drive), ElementsAre("E1")) << bootArea;
        EXPECT_TRUE(s.window.deadlines.empty());
    }
}

TEST(SetOSAndRestart, GivesUpAfterSixtySecondsWhateverTheDriveSays) {
    struct Case {
        const char* name;
        const char* faults;
        std::vector<std::uint64_t> pollsAt;  // ms after the wait began, of the E1 reads
    };
    // These are the expected polls for a drive back in the other OS: 2001 ms apart from the third,
    // at 6003 ms, up to 29 × 2001 = 58029 ms. 30 × 2001 = 60030 is past the 60 s. A drive that
    // never returns is never found, so no read follows the first.
    std::vector<std::uint64_t> everyPollFromThird;
    for (std::uint64_t k = 3; k * 2001 <= 60000; ++k) everyPollFromThird.push_back(k * 2001);
    const std::vector<Case> cases = {
        {"never returns", "E9#1:never-return", {}},
        {"returns in the other OS", "E9#1:other-os", everyPollFromThird},
    };
    for (const auto& c : cases) {
        WindowsSwitch s(driveIn(0));
        ASSERT_EQ(s.drive.injectFaults(c.faults), "");
        EXPECT_FALSE(s.run(1)) << c.name;
        const std::uint64_t t0 = s.waitStartMs();
        std::vector<std::uint64_t> polls;
        const auto reads = test::timesOf(s.drive, protocol::kOpGetVersionInfo);
        // reads[0] is the read before the switch, so only later reads are turned into ms after the
        // wait began.
        for (std::size_t i = 1; i < reads.size(); ++i) polls.push_back(reads[i] / kMs - t0);
        EXPECT_EQ(polls, c.pollsAt) << c.name;
        // The last wait runs to 60001 ms, and no find follows it.
        EXPECT_EQ(s.clock.nowUs(), (t0 + 60001) * kMs) << c.name;
        EXPECT_EQ(s.window.deadlines.back(), t0 + 60001) << c.name;
        EXPECT_EQ(s.window.finds, 1 + 29) << c.name;  // one before the switch, 29 polls
    }
}

// A fault on any of the three commands stops the switch at that command, before any wait.
TEST(SetOSAndRestart, FailedCommandsEndTheSwitch) {
    struct Case {
        const char* faults;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"E1#1:fail", {"E1"}},
        {"E1#1:magic", {"E1"}},
        {"E2#1:fail", {"E1", "E2/1"}},
        {"E9#1:fail", {"E1", "E2/1", "E9"}},
    };
    for (const auto& c : cases) {
        WindowsSwitch s(driveIn(0));
        ASSERT_EQ(s.drive.injectFaults(c.faults), "");
        EXPECT_FALSE(s.run(1)) << c.faults;
        EXPECT_EQ(test::commandsOf(s.drive), c.sent) << c.faults;
        EXPECT_TRUE(s.window.deadlines.empty()) << c.faults;
    }
}

// With no drive present the first find fails, and the trace stays empty.
TEST(SetOSAndRestart, NoDriveFoundFailsWithoutACommand) {
    DriveConfig config = driveIn(0);
    config.present = false;
    WindowsSwitch s(config);
    EXPECT_FALSE(s.run(1));
    EXPECT_TRUE(s.drive.trace().empty());
}

// #N counts occurrences of a command, so E1#2 and E1#3 are the first two reads after the switch.
// Each failure costs one 2001 ms round, and the read at 10005 ms succeeds.
TEST(SetOSAndRestart, FailedPollsAreRepeated) {
    WindowsSwitch s(driveIn(0));
    // The drive is back at 5 s but its first two reads fail.
    ASSERT_EQ(s.drive.injectFaults("E1#2:fail E1#3:fail"), "");
    EXPECT_TRUE(s.run(1));
    const std::uint64_t t0 = s.waitStartMs();
    std::vector<std::uint64_t> polls;
    const auto reads = test::timesOf(s.drive, protocol::kOpGetVersionInfo);
    for (std::size_t i = 1; i < reads.size(); ++i) polls.push_back(reads[i] / kMs - t0);
    EXPECT_THAT(polls, ElementsAre(6003, 8004, 10005));
}

// ---- macOS ---------------------------------------------------------------------------

constexpr std::uint8_t kNormalOs = protocol::kBootOsNormal;
constexpr std::uint8_t kVersionUpOs = protocol::kBootOsVersionUp;

// Records the macOS routine's calls. log holds the session steps in order, and lookups and pumps
// hold the virtual times of drive searches and of pumping the session. None of these hooks moves
// the clock; only the reads through a transport take time.
class Controller : public MacSwitchHooks {
public:
    Controller(DriveEmulator& drive, ManualClock& clock) : drive_(drive), clock_(clock) {}

    void closeDriveAccess() override { log.push_back("close"); }
    void markDisconnected() override { log.push_back("disconnected"); }
    bool lookUpDrive() override {
        drive_.advanceTo(clock_.nowUs());
        lookups.push_back(clock_.nowUs());
        return drive_.present();
    }
    void markConnected() override { log.push_back("connected"); }
    bool getVersionInfo() override {
        // Each read opens a transport of its own on the same drive.
        EmulatorTransport access(drive_, clock_, /*keepsFirstError=*/true);
        const bool read = readVersionRecord(access, kvrVer);
        log.push_back(read ? "getVersionInfo" : "getVersionInfo failed");
        return read;
    }
    const protocol::_Y6DRIVE_VERSION_INFO& versionRecord() override { return kvrVer; }
    void pumpSession() override { pumps.push_back(clock_.nowUs()); }

    std::vector<std::string> log;
    std::vector<std::uint64_t> lookups, pumps;
    protocol::_Y6DRIVE_VERSION_INFO kvrVer;

private:
    DriveEmulator& drive_;
    ManualClock& clock_;
};

struct MacSwitch {
    ManualClock clock;
    DriveEmulator drive;
    Controller controller{drive, clock};
    // Carries the E2 and E9 commands, and is separate from the transports getVersionInfo opens.
    EmulatorTransport y6Obj{drive, clock, /*keepsFirstError=*/true};

    explicit MacSwitch(DriveConfig config) : drive(config) {}
    RestartOutcome run(std::uint8_t os) { return restartY6Drive(y6Obj, os, clock, controller); }
};

// Gives count times, at from, from + 2, from + 4 … seconds after startUs. For example,
// secondsSteps(2, 3, 2000) gives 2002000, 4002000 and 6002000 us.
std::vector<std::uint64_t> secondsSteps(std::uint64_t from, std::uint64_t count, std::uint64_t startUs) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t k = 0; k < count; ++k) out.push_back(startUs + (from + 2 * k) * kSec);
    return out;
}

// Pumps come at 0, 2 and 4 s after start, each followed by a lookup 2 s later. The drive is away
// for 5 s, so it is first found at the 6 s lookup, and one record read ends the switch.
TEST(RestartY6Drive, WaitsInTwoSecondRoundsAndAcceptsTheReturnedDrive) {
    MacSwitch s(driveIn(kVersionUpOs));
    EXPECT_EQ(s.run(kNormalOs), RestartOutcome::Back);
    EXPECT_THAT(test::commandsOf(s.drive), ElementsAre("E2/0", "E9", "E1"));
    const std::uint64_t start = 2 * kMs;  // after the two commands
    EXPECT_THAT(s.controller.pumps, ElementsAreArray(secondsSteps(0, 3, start)));
    EXPECT_THAT(s.controller.lookups, ElementsAreArray(secondsSteps(2, 3, start)));
    EXPECT_THAT(s.controller.log, ElementsAre("close", "disconnected", "connected", "getVersionInfo"));
}

// Only a record read from the returned drive tells that the switch took: a drive back in
// the other OS, or one whose record cannot be read, is looked at again each round.
TEST(RestartY6Drive, DriveBackInTheOtherOsIsLookedAtUntilTheDeadline) {
    // Both directions are checked, and each time the drive comes back in the OS it started in.
    for (std::uint8_t os : {kNormalOs, kVersionUpOs}) {
        const std::uint8_t other = os == kNormalOs ? kVersionUpOs : kNormalOs;
        MacSwitch s(driveIn(other));
        ASSERT_EQ(s.drive.injectFaults("E9#1:other-os"), "");
        EXPECT_EQ(s.run(os), RestartOutcome::TimedOut) << int(os);
        EXPECT_EQ(s.drive.runningOs(), other);
        const std::uint64_t start = 2 * kMs;
        // Away for 5 s: the rounds at 2 and 4 s find nothing; from 6 s every round reads the
        // record (1008 us) before its 2 s pause, until a pause ends past the 60 s.
        constexpr std::uint64_t kRead = 1008;
        std::vector<std::uint64_t> lookups = secondsSteps(2, 3, start);
        while (lookups.size() < 29) lookups.push_back(lookups.back() + kRead + 2 * kSec);
        EXPECT_THAT(s.controller.lookups, ElementsAreArray(lookups)) << int(os);
        // Of the 29 lookups, 27 read the record; only the two at 2 and 4 s found nothing.
        EXPECT_EQ(test::timesOf(s.drive, protocol::kOpGetVersionInfo).size(), 27u) << int(os);
        EXPECT_EQ(s.clock.nowUs(), lookups.back() + kRead + 2 * kSec);
        EXPECT_GT(s.clock.nowUs(), start + 60 * kSec);
    }
}

// The faults hit the first two reads after the return, since the macOS routine reads nothing
// before switching. Each failure costs a round and logs another connected, so 6002000 + 1008 +
// 2000000 = 8003008 us, and the next lookup comes at 10004016 us.
TEST(RestartY6Drive, UnreadableReturnedDriveIsReadAgainNextRound) {
    for (const char* faults : {"E1#1:fail E1#2:fail", "E1#1:magic E1#2:magic"}) {
        MacSwitch s(driveIn(kVersionUpOs));
        ASSERT_EQ(s.drive.injectFaults(faults), "");
        EXPECT_EQ(s.run(kNormalOs), RestartOutcome::Back);
        // Back at 6 s; each read, failed or not, takes 1008 us before the next 2 s pause.
        EXPECT_THAT(s.controller.lookups, ElementsAre(2'002'000u, 4'002'000u, 6'002'000u, 8'003'008u, 10'004'016u))
            << faults;
        EXPECT_THAT(s.controller.log,
                    ElementsAre("close", "disconnected", "connected", "getVersionInfo failed", "connected",
                                "getVersionInfo failed", "connected", "getVersionInfo"))
            << faults;
    }
}

// 31 pumps against 30 lookups, with the clock stopping at 62 s: the last round's pause is still
// taken, but its lookup is skipped. Nothing after disconnected is logged, since the drive is never
// found.
TEST(RestartY6Drive, NoLookupOnceTheDeadlineHasPassed) {
    MacSwitch s(driveIn(kNormalOs));
    ASSERT_EQ(s.drive.injectFaults("E9#1:never-return"), "");
    EXPECT_EQ(s.run(kVersionUpOs), RestartOutcome::TimedOut);
    const std::uint64_t start = 2 * kMs;
    // Rounds at 2, 4, ... 60 s look; the round ending at 62 s does not.
    EXPECT_THAT(s.controller.lookups, ElementsAreArray(secondsSteps(2, 30, start)));
    EXPECT_EQ(s.controller.pumps.size(), 31u);
    EXPECT_EQ(s.clock.nowUs(), start + 62 * kSec);
    EXPECT_THAT(s.controller.log, ElementsAre("close", "disconnected"));
}

TEST(RestartY6Drive, DriveBackJustAfterTheDeadlineIsNotLookedFor) {
    MacSwitch s(driveIn(kNormalOs));
    // After the run the drive, advanced to the final time, is present. So it came back before the
    // run ended but after the last lookup, and there are still 30 lookups, as with a drive that
    // never returns.
    ASSERT_EQ(s.drive.injectFaults("E9#1:late=60500"), "");
    EXPECT_EQ(s.run(kVersionUpOs), RestartOutcome::TimedOut);
    EXPECT_EQ(s.controller.lookups.size(), 30u);
    s.drive.advanceTo(s.clock.nowUs());
    EXPECT_TRUE(s.drive.present());
}

// A failed E2 or E9 returns CommandFailed at once. Only close is logged, and the drive is never
// looked for.
TEST(RestartY6Drive, FailedCommandClosesTheAccessAndEndsTheSwitch) {
    struct Case {
        const char* faults;
        std::vector<std::string> sent;
    };
    for (const Case& c : {Case{"E2#1:fail", {"E2/1"}}, Case{"E9#1:fail", {"E2/1", "E9"}}}) {
        MacSwitch s(driveIn(kNormalOs));
        ASSERT_EQ(s.drive.injectFaults(c.faults), "");
        EXPECT_EQ(s.run(kVersionUpOs), RestartOutcome::CommandFailed) << c.faults;
        EXPECT_EQ(test::commandsOf(s.drive), c.sent) << c.faults;
        EXPECT_THAT(s.controller.log, ElementsAre("close")) << c.faults;
        EXPECT_TRUE(s.controller.lookups.empty());
    }
}

}  // namespace
}  // namespace kvr8::update
