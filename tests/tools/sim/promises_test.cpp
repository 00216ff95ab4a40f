// The promise checks on hand-made observations: a clean update passes, and each way of
// breaking a promise is caught, and named by its promise.
#include "tools/sim/promises.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "protocol/command_block.h"
#include "tests/tools/sim/window_codes.h"
#include "tools/sim/explore_scenarios.h"

namespace kvr8::sim {
namespace {

// Microseconds per millisecond: trace entries, performed actions and moments are timed in
// microseconds, so times written in ms are multiplied by this.
constexpr std::uint64_t kMs = 1000;
using emulator::CommandStatus;
namespace msg = test::msg;

// Builds a trace entry from a time in ms, the opcode and sub-code in the first two block bytes, a
// vendor-size block, and the instance that received it. CleanRun moves from instance 1 to 2 to 3
// around its two restarts.
emulator::TraceEntry command(std::uint64_t ms, std::uint8_t op, std::uint8_t sub = 0, std::uint32_t instance = 1,
                             CommandStatus status = CommandStatus::Good, bool faulted = false) {
    emulator::TraceEntry e;
    e.timeUs = ms * kMs;
    e.instance = instance;
    e.block[0] = op;
    e.block[1] = sub;
    e.blockLength = protocol::kVendorBlockSize;
    e.status = status;
    e.faulted = faulted;
    return e;
}

// A present drive running the given OS. Each module with a non-zero data size in the file's table
// is placed in flash under its number, with its checksum, version text and size; zero-size modules
// are left out.
DriveSnapshot holding(const std::vector<std::uint8_t>& file, std::uint32_t os = protocol::kBootOsNormal) {
    DriveSnapshot d;
    d.present = true;
    d.os = os;
    for (const auto& m : package::decodeTable(file.data()))
        if (m.dataSize) d.flash[m.number] = emulator::FlashModule{m.checksum, m.versionText(), m.dataSize};
    return d;
}

// One whole, clean Windows update of a drive from 1.00 to 2.00: pressed at 1 s, switched,
// nine modules sent, "all written" at 80 s, "up to date" at 86 s.
struct CleanRun {
    // The 2.00 package is the update and the 1.00 package is what the drive holds at the start.
    std::vector<std::uint8_t> update = samplePackage(2, "2.00");
    std::vector<std::uint8_t> old = samplePackage(1, "1.00");
    Scenario scenario;
    RunOutcome outcome;

    CleanRun() {
        scenario.options.program = Program::Windows;
        Observation& o = outcome.observed;
        o.initialDrive = holding(old);
        // One file version, present from time 0, holding the update's bytes.
        o.files.push_back(FileVersion{0, std::make_shared<const std::vector<std::uint8_t>>(update)});
        Action press;
        press.kind = ActionKind::Press;
        // The only user action is a press at 1000 ms.
        o.performed.push_back(Performed{1000 * kMs, press});
        // Instance 1 is asked for its version and switched to the version-up OS, then restarted.
        // Instance 2 is read again, sent the file in start, data and end blocks, asked for the
        // result, flashed, switched back and restarted. Instance 3 is read last.
        o.trace = {command(100, protocol::kOpGetVersionInfo),
                   command(1000, protocol::kOpSetBootOS, protocol::kBootOsVersionUp),
                   command(1001, protocol::kOpRestart),
                   command(7000, protocol::kOpGetVersionInfo, 0, 2),
                   command(7001, protocol::kOpVerupStart, 0, 2),
                   command(7002, protocol::kOpPutFile, protocol::kPutFileStart, 2),
                   command(7003, protocol::kOpPutFile, protocol::kPutFileData, 2),
                   command(7004, protocol::kOpPutFile, protocol::kPutFileEnd, 2),
                   command(7005, protocol::kOpGetPutFileResult, 0, 2),
                   command(7006, protocol::kOpMtdWrite, 0, 2),
                   command(79000, protocol::kOpSetBootOS, protocol::kBootOsNormal, 2),
                   command(79001, protocol::kOpRestart, 0, 2),
                   command(85000, protocol::kOpGetVersionInfo, 0, 3)};
        // At 80 s the drive already holds the update but still runs its version-up OS; the
        // up-to-date claim comes at 86 s, back in the normal OS.
        o.moments = {Moment{0, Claim::None, "none", holding(old)},
                     Moment{80000 * kMs, Claim::AllWritten, msg::kAllUpdated, holding(update, protocol::kBootOsVersionUp)},
                     Moment{86000 * kMs, Claim::UpToDate, msg::kAlreadyUpdated, holding(update)}};
        o.finalDrive = holding(update);
        o.settled = true;
    }

    // A set of promise numbers, so callers test whether one promise is among those broken, not how
    // many violations there were.
    std::set<int> broken() const {
        std::set<int> promises;
        for (const Violation& v : checkPromises(scenario, outcome)) promises.insert(v.promise);
        return promises;
    }
};

TEST(Promises, ACleanUpdateKeepsThemAll) {
    // The same observation passes whichever program the scenario names.
    for (const Program program : {Program::Windows, Program::Mac}) {
        CleanRun run;
        run.scenario.options.program = program;
        EXPECT_EQ(run.broken(), std::set<int>{});
    }
}

struct BreakCase {
    const char* name;
    // Applied to a fresh CleanRun, to break exactly one thing in an otherwise clean run.
    std::function<void(CleanRun&)> change;
    Promise promise;  // the promise that must be named
};

TEST(Promises, EachWayOfBreakingOneIsNamed) {
    using Change = std::function<void(CleanRun&)>;
    // The last moment is the "up to date" claim at 86 s.
    auto last = [](CleanRun& r) -> Moment& { return r.outcome.observed.moments.back(); };
    // A case passes when its promise is among those broken; other promises may be broken as well.
    const std::vector<BreakCase> cases = {
        {"up to date while the drive runs its version-up OS", Change([&](CleanRun& r) { last(r).drive.os = protocol::kBootOsVersionUp; }), kTruthfulSuccess},
        {"up to date with the drive away", Change([&](CleanRun& r) { last(r).drive.present = false; }), kTruthfulSuccess},
        {"up to date with the drive's old modules",
         Change([&](CleanRun& r) { last(r).drive = holding(r.old); }), kTruthfulSuccess},
        {"all written with a module left over",
         Change([](CleanRun& r) { r.outcome.observed.moments[1].drive.flash[5] = holding(r.old).flash[5]; }), kTruthfulSuccess},
        {"all written on screen for good", Change([](CleanRun& r) { r.outcome.observed.moments.pop_back(); }), kTruthfulSuccess},
        {"a slot holding bytes of no file",
         Change([](CleanRun& r) { r.outcome.observed.finalDrive.flash[2].checksum ^= 1; }), kOnlyValidatedBytes},
        {"a flash write after a record that disagrees",
         Change([&](CleanRun& r) {
             // trace[8] is the GetPutFileResult at 7005 ms, now marked as touched by a fault while
             // the MTD write after it still happens.
             r.outcome.observed.trace[8] = command(7005, protocol::kOpGetPutFileResult, 0, 2, CommandStatus::Good, true);
         }),
         kOnlyValidatedBytes},
        {"a flash write after a refused block",
         Change([&](CleanRun& r) {
             // trace[6] is the PutFile data block, now refused with CHECK CONDITION before the
             // flash write.
             r.outcome.observed.trace[6] =
                 command(7003, protocol::kOpPutFile, protocol::kPutFileData, 2, CommandStatus::CheckCondition);
         }),
         kOnlyValidatedBytes},
        {"a run nobody pressed for", Change([](CleanRun& r) { r.outcome.observed.performed.clear(); }), kValidFileAndRecord},
        {"a run with no valid file",
         Change([](CleanRun& r) {
             auto broken = r.update;
             // One byte inside the data of the module at table index 4 is flipped, so the file's
             // bytes no longer match its table.
             broken[package::decodeTable(broken.data())[4].dataOffset] ^= 1;
             r.outcome.observed.files[0].bytes = std::make_shared<const std::vector<std::uint8_t>>(broken);
         }),
         kValidFileAndRecord},
        {"a run with no file at all", Change([](CleanRun& r) { r.outcome.observed.files[0].bytes = nullptr; }), kValidFileAndRecord},
        {"a run on a record from the drive before it restarted",
         Change([](CleanRun& r) { r.outcome.observed.trace.erase(r.outcome.observed.trace.begin() + 3); }), kValidFileAndRecord},
        {"a run on a record a fault spoilt",
         Change([](CleanRun& r) { r.outcome.observed.trace[3].faulted = true; }), kValidFileAndRecord},
        {"a run that nothing disturbed, reported failed",
         Change([&](CleanRun& r) {
             // A failure claimed when no fault and no action disturbed the run.
             last(r).claim = Claim::Failure;
             last(r).code = msg::kVerupErrorRestartBoth;
         }),
         kNoTimingFailure},
        {"a restart that takes another time is no excuse",
         Change([&](CleanRun& r) {
             // A late-restart fault is set, yet the failure still breaks the no-timing-failure
             // promise.
             r.scenario.options.faults = {"E9#2:late=300"};
             last(r).claim = Claim::Failure;
         }),
         kNoTimingFailure},
        {"a command after the failure was shown",
         Change([&](CleanRun& r) {
             // The failure is shown at 7001.5 ms, between VerupStart (7001 ms) and the first
             // PutFile (7002 ms), so every command after it follows the failure.
             r.outcome.observed.moments.insert(r.outcome.observed.moments.begin() + 1,
                                               Moment{7001500, Claim::Failure, msg::kVerupErrorRestartBoth, holding(r.old, protocol::kBootOsVersionUp)});
             r.scenario.options.faults = {"E3#1:fail"};
         }),
         kStopsAndSettles},
        {"a run that never settles", Change([](CleanRun& r) { r.outcome.observed.settled = false; }), kStopsAndSettles},
        {"a run started while the system may sleep",
         Change([](CleanRun& r) { r.outcome.observed.system = {{2000 * kMs, "keep-awake on"}, {90000 * kMs, "keep-awake off"}}; }),
         kKeepsAwake},
        {"the session let end while the drive flashes",
         Change([](CleanRun& r) {
             // Ending the session is allowed at 5000 ms, while the update is still running.
             r.outcome.observed.system = {
                 {999 * kMs, "keep-awake on"}, {5000 * kMs, "end-session allowed"}, {90000 * kMs, "keep-awake off"}};
         }),
         kKeepsAwake},
        {"sleep held after the run", Change([](CleanRun& r) { r.outcome.observed.system = {{999 * kMs, "keep-awake on"}}; }),
         kKeepsAwake},
    };
    for (const auto& c : cases) {
        CleanRun run;
        c.change(run);
        const std::set<int> broken = run.broken();
        EXPECT_TRUE(broken.count(c.promise)) << c.name;
    }
}

// undisturbed() decides whether something in the scenario could excuse a failure. Each case's
// script replaces the performed actions, and then the final success claim is made false, whatever
// the disturbance.
TEST(Promises, DisturbancesExcuseAFailureButNotAFalseSuccess) {
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        const char* script;
        bool undisturbed;
    };
    // A plug before the press, a prompt return after a restart, or a file change before the press
    // leave the run undisturbed. A minute-late drive, a failed transfer, an unplug, a card, or a
    // file change after the press disturb it.
    const std::vector<Case> cases = {
        {"nothing", {}, "at 0 plug\nat 1000 press\n", true},
        {"a late plug before the press", {}, "at 500 plug\nat 1000 press\n", true},
        {"a drive back soon after a restart", {"E9#2:late=0"}, "at 0 plug\nat 1000 press\n", true},
        {"a drive back after a minute", {"E9#2:late=70000"}, "at 0 plug\nat 1000 press\n", false},
        {"a failed transfer", {"E4/1#1:fail"}, "at 0 plug\nat 1000 press\n", false},
        {"the cable pulled", {}, "at 0 plug\nat 1000 press\nat 5000 unplug\n", false},
        {"a card", {}, "at 0 plug\nat 300 card-in\nat 1000 press\n", false},
        {"the file changed during the run", {}, "at 0 plug\nat 1000 press\nat 9000 vdt none\n", false},
        {"the file changed before the press", {}, "at 0 plug\nat 500 vdt none\nat 1000 press\n", true},
    };
    for (const auto& c : cases) {
        CleanRun run;
        run.scenario.options.faults = c.faults;
        run.scenario.actions = parseScript(c.script).actions;
        run.outcome.observed.performed.clear();
        for (const Action& a : run.scenario.actions)
            if (!isDriveEvent(a.kind)) run.outcome.observed.performed.push_back(Performed{a.atMs * kMs, a});
        EXPECT_EQ(undisturbed(run.scenario, run.outcome.observed), c.undisturbed) << c.name;
        // A claim of success must hold whatever disturbed the run.
        run.outcome.observed.moments.back().drive.os = protocol::kBootOsVersionUp;
        EXPECT_TRUE(run.broken().count(kTruthfulSuccess)) << c.name;
    }
}

}  // namespace
}  // namespace kvr8::sim
