// The cable pulled at each phase of a run: during a module's data phase, during the
// write wait, while the drive restarts into the version-up OS and while it restarts at
// the end. Each program's own reaction, and a drive that a restarted program updates
// once it is plugged in again.
#include <gtest/gtest.h>

#include <string>

#include "tests/robustness/mac_program.h"
#include "tests/robustness/matrix_runner.h"
#include "tests/robustness/windows_program.h"
#include "tests/robustness/verdicts.h"

namespace kvr8::robustness {
namespace {

enum class Moment { DataPhase, WriteWait, SwitchInRestart, FinalRestart };

const char* nameOf(Moment m) {
    switch (m) {
        case Moment::DataPhase: return "data phase";
        case Moment::WriteWait: return "write wait";
        case Moment::SwitchInRestart: return "restart into the version-up OS";
        case Moment::FinalRestart: return "final restart";
    }
    return "?";
}

// The instant just after the command that opens the moment: the fifth module's
// PutFileStart, its MtdWrite, the first and the last Restart.
std::uint64_t unplugTimeUs(const std::vector<emulator::TraceEntry>& run, Moment m) {
    std::vector<std::uint64_t> starts, writes, restarts;
    for (const auto& e : run) {
        const std::string c = commandName(e);
        if (c == "E4/0") starts.push_back(e.timeUs);
        if (c == "E6") writes.push_back(e.timeUs);
        if (c == "E9") restarts.push_back(e.timeUs);
    }
    if (starts.size() < 5 || writes.size() < 5 || restarts.size() < 2) return 0;
    switch (m) {
        case Moment::DataPhase: return starts[4] + 1;
        case Moment::WriteWait: return writes[4] + 1;
        case Moment::SwitchInRestart: return restarts.front() + 1;
        case Moment::FinalRestart: return restarts.back() + 1;
    }
    return 0;
}

struct Case {
    Moment moment;
    std::string macVerdict;
    std::string windowsVerdict;
    std::uint64_t reactionUs;  // the outcome shows at most this long after the pull
};

class PulledCable : public ::testing::TestWithParam<Case> {
protected:
    void check(const ProgramUnderTest& program, const std::string& verdict) {
        const Case& c = GetParam();
        const RunOutcome base = program.run(program.oldDrive(), {});
        ASSERT_TRUE(base.success);
        const std::uint64_t at = unplugTimeUs(base.trace, c.moment);
        ASSERT_NE(at, 0u);
        const RunOutcome out = program.run(program.oldDrive(), [&](emulator::DriveEmulator& drive, std::uint64_t) {
            drive.schedule({emulator::DriveEvent::Unplug, at});
        });
        SCOPED_TRACE(std::string(program.name) + ", cable pulled at " + nameOf(c.moment));
        EXPECT_EQ(out.verdict, verdict);
        EXPECT_FALSE(out.success);
        EXPECT_GE(out.endUs, at);
        EXPECT_LE(out.endUs - at, c.reactionUs);
        // Once the drive is gone: the one command that finds it gone, the expected
        // write-wait polls, and lookups.
        std::size_t others = 0;
        for (const auto& e : out.trace) {
            const std::string name = commandName(e);
            if (e.timeUs <= at || isLookup(name) || name == "E7") continue;
            ++others;
            EXPECT_LE(others, 1u) << "sent after the pull: " << e.describe();
        }
        std::string why;
        EXPECT_TRUE(restartCompletesUpdate(program, out, &why)) << why;
    }
};

const ProgramUnderTest kMac{"KVR8UpdateMac", macOldDrive, runMacProgram, macExpectation, 600'000'000};
const ProgramUnderTest kWindows{"KVR8Update", windowsOldDrive, runWindowsProgram, windowsExpectation, 600'000'000};

TEST_P(PulledCable, Mac) { check(kMac, GetParam().macVerdict); }
TEST_P(PulledCable, Windows) { check(kWindows, GetParam().windowsVerdict); }

INSTANTIATE_TEST_SUITE_P(
    Moments, PulledCable,
    ::testing::Values(
        // The next command fails at once.
        Case{Moment::DataPhase, verdict::kMacPutFileDataFailed, verdict::kWindowsVerupError, 2'000'000},
        // macOS: five failed polls 2 s apart; Windows: the first poll fails.
        Case{Moment::WriteWait, verdict::kMacWriteWaitFailed, verdict::kWindowsVerupError, 12'000'000},
        // macOS: the 60 s return wait runs out; Windows: the 60 s wait of the switch.
        Case{Moment::SwitchInRestart, verdict::kMacSwitchFailed, verdict::kWindowsVerupError, 64'000'000},
        // Windows: the restart time-out, 60 s after the worker's last message.
        Case{Moment::FinalRestart, verdict::kMacSwitchFailed, verdict::kWindowsVerupError, 64'000'000}),
    [](const auto& info) {
        switch (info.param.moment) {
            case Moment::DataPhase: return std::string("DataPhase");
            case Moment::WriteWait: return std::string("WriteWait");
            case Moment::SwitchInRestart: return std::string("SwitchInRestart");
            case Moment::FinalRestart: return std::string("FinalRestart");
        }
        return std::string();
    });

}  // namespace
}  // namespace kvr8::robustness
