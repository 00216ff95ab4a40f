/*
 * Runs RunVersionupWorker against an emulated drive that starts in its version-up OS, then checks
 * what it reports and sends. Each test builds a Worker holding an in-memory update file, a drive
 * flashed from that file with chosen slots made stale, and a sink that records progress on the
 * same manual clock. The constructor does the window's version check first and then clears the
 * drive trace, so the recorded commands and codes begin with the worker's own run. Tests compare
 * the progress codes and their slots, the logged command strings, the times of polls and checks,
 * and the code that ends a run when a fault is injected at each command.
 */
#include "update/windows_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "package/memory_file_system.h"
#include "package/windows_file_reader.h"
#include "protocol/command_set.h"
#include "tests/package/package_fixture.h"
#include "tests/update/update_fixture.h"
#include "update/profile.h"
#include "update/version_check.h"

namespace kvr8::update {
namespace {

using emulator::DriveConfig;
using emulator::DriveEmulator;
using package::test::FixtureModule;
using C = test::RecordingSink::Code;
using P = ProgressCode;
using ::testing::ElementsAre;

using test::kMs;
// The one path the update file lives at: the header read, the drive's flash image and the worker's
// module source all use it.
constexpr char kPath[] = "C:\\KVR8\\KVR8Verup.vdt";

// A progress event as the sink records it.
C at(ProgressCode code, std::size_t slot) { return C{static_cast<int>(code), static_cast<int>(slot)}; }

// Gives each slot its own length, 90 + 11 × slot bytes (slot 3 gets 123), its own pattern seed,
// and the version "2.0" followed by the slot, so slot 3 reads "2.03"; the first test looks for
// these versions in flash after the run.
std::vector<FixtureModule> modulesIn(const std::vector<std::size_t>& slots) {
    std::vector<FixtureModule> modules;
    for (std::size_t slot : slots)
        modules.push_back({slot, package::test::patternBytes(90 + 11 * slot, static_cast<std::uint32_t>(slot)),
                           "2.0" + std::to_string(slot)});
    return modules;
}

// The worker's world: the update data file, the drive in its version-up OS holding the
// file's modules except the stale slots, and the header as the window's version check
// left it.
struct Worker {
    ManualClock clock;
    DriveEmulator drive;
    package::MemoryFileSystem fs;
    // Declared after fs so that fs exists when the source is built from it; members are built in
    // declaration order.
    FileModuleSource source{fs, kPath};
    // Transport and sink share one clock, so the command times and the code times in the timing
    // test can be compared.
    emulator::EmulatorTransport transport{drive, clock};
    test::RecordingSink sink{clock};
    // Filled by GetVerupFileHeader in the constructor; run() hands the same bytes to the worker.
    std::array<std::uint8_t, package::kHeaderSize> header{};
    std::optional<VerupFileState> state;  // the window's version check, once made

    // Transfers take no time and every write takes a fixed 2500 ms, so a module's write status is
    // polled three times; moduleCommands(…, 3) and the timing test rely on that count.
    static DriveConfig config() {
        DriveConfig c;
        c.runningOs = protocol::kBootOsVersionUp;
        c.transferUsPerMiB = 0;
        c.writeBaseUs = 2500 * kMs;
        c.writeUsPerMiB = 0;
        return c;
    }

    // Order matters: the file is stored, the whole package is flashed so every slot matches, and
    // only then are the stale slots overwritten. The version check then runs over the transport,
    // and clearTrace comes last so that its commands stay out of the trace the tests compare.
    Worker(const std::vector<std::size_t>& slots, const std::vector<std::size_t>& stale) : drive(config()) {
        const auto file = package::test::makePackage(modulesIn(slots));
        fs.put(kPath, file);
        drive.loadFlashFromPackage(file.data(), file.size());
        // Gives the slot a different module value and version "1.00", so the worker finds it out
        // of date and sends it.
        for (std::size_t slot : stale) drive.setFlashModule(slot, 0x1234, "1.00");

        EXPECT_TRUE(package::Versionup::GetVerupFileHeader(fs, kPath, header.data()));
        protocol::_Y6DRIVE_VERSION_INFO record;
        EXPECT_TRUE(protocol::getVersionInfo(transport, protocol::Judging::Windows, &record));
        // Kept for tests that check it; the first test shows the result can be NothingToUpdate
        // even when slots 3 and 4 are stale.
        state = compareVersions(header.data(), record).state;
        drive.clearTrace();
    }

    bool run() { return RunVersionupWorker(transport, header.data(), source, sink, clock); }
};

// One module's commands in trace form: three E4 steps, E5, E6, then one E7 per status poll, and E8
// only when the module's write is checked.
std::vector<std::string> moduleCommands(bool checked, std::size_t polls) {
    std::vector<std::string> out = {"E4/0", "E4/1 65536 #0", "E4/2", "E5", "E6"};
    out.insert(out.end(), polls, "E7");
    if (checked) out.push_back("E8");
    return out;
}

TEST(VersionupWorker, SendsOnlyTheDeviceTreesWhenOnlyTheyDiffer) {
    // Nine slots in the file, with 3 and 4 stale.
    Worker w({0, 1, 2, 3, 4, 5, 6, 7, 8}, {3, 4});
    EXPECT_EQ(w.state, VerupFileState::NothingToUpdate);
    ASSERT_TRUE(w.run());

    // RunStarted, then five codes for each stale slot in slot order, then the two closing codes at
    // slot 0.
    std::vector<C> codes = {at(P::RunStarted, 0)};
    for (std::size_t slot : {3, 4})
        for (P code : {P::TransferBegins, P::Transferred, P::WriteBegins, P::WriteAccepted, P::Written})
            codes.push_back(at(code, slot));
    codes.push_back(at(P::NormalOsSet, 0));
    codes.push_back(at(P::Restarting, 0));
    EXPECT_EQ(w.sink.codes, codes);

    // E3 opens the run. Each stale module polls three times and gets no E8, unlike slots 7 and 8
    // in the later tests. E2/0 and E9 close the run.
    std::vector<std::string> expected = {"E3"};
    for (int i = 0; i < 2; ++i) {
        const auto module = moduleCommands(/*checked=*/false, 3);
        expected.insert(expected.end(), module.begin(), module.end());
    }
    expected.push_back("E2/0");
    expected.push_back("E9");
    EXPECT_EQ(test::commandsOf(w.drive), expected);
    EXPECT_EQ(w.drive.flashModule(3).version, "2.03");
    EXPECT_EQ(w.drive.flashModule(4).version, "2.04");
}

TEST(VersionupWorker, TimesOfOneModule) {
    Worker w({8}, {8});
    ASSERT_TRUE(w.run());
    const auto t = [&](std::uint8_t op) { return test::timesOf(w.drive, op); };
    // All times are offsets from the first MTD write. Only the third poll, at 3003 ms, comes after
    // the 2500 ms write has ended; the check follows at 3003 + 5001 = 8004 ms.
    const std::uint64_t mtdWrite = t(protocol::kOpMtdWrite).front();
    // Polls 1000 ms after the write began and every 1000 ms after each; the write takes 2.5 s.
    EXPECT_THAT(t(protocol::kOpSenseMtdWriteStatus),
                ElementsAre(mtdWrite + 1001 * kMs, mtdWrite + 2002 * kMs, mtdWrite + 3003 * kMs));
    // 5000 ms after the finished poll, the check; then the switch back.
    EXPECT_THAT(t(protocol::kOpGetVerupResult), ElementsAre(mtdWrite + 8004 * kMs));
    const std::uint64_t restart = t(protocol::kOpRestart).front();
    EXPECT_EQ(restart, mtdWrite + 8006 * kMs);
    // Code 8 a full 1000 ms after the Restart answered.
    EXPECT_EQ(w.sink.codeTimesUs.back(), restart + 1001 * kMs);
    EXPECT_EQ(w.sink.codes.back(), at(P::Restarting, 0));
    // The clock stops at the final code's time, so the worker returns right after reporting
    // Restarting and waits no longer.
    EXPECT_EQ(w.clock.nowUs(), restart + 1001 * kMs);
}

TEST(VersionupWorker, NothingFlaggedStillSwitchesBack) {
    // Slots 3 and 4 are left out of the file and no slot is stale, so nothing is sent between E3
    // and the switch back to the normal OS.
    Worker w({0, 1, 2, 5, 6, 7, 8}, {});
    EXPECT_EQ(w.state, VerupFileState::NothingToUpdate);
    ASSERT_TRUE(w.run());
    EXPECT_THAT(w.sink.codes, ElementsAre(at(P::RunStarted, 0), at(P::NormalOsSet, 0), at(P::Restarting, 0)));
    EXPECT_THAT(test::commandsOf(w.drive), ElementsAre("E3", "E2/0", "E9"));
    EXPECT_EQ(w.drive.selectedBootOs(), protocol::kBootOsNormal);
}

TEST(VersionupWorker, EachFailureEndsTheRunWithItsCode) {
    struct Case {
        const char* faults;
        bool finishes;
        std::vector<C> codes;  // after the module's TransferBegins
        const char* last;      // the last command sent
    };
    // Codes about the module in slot 7, and codes about the whole run (slot 0).
    const auto module = [](P code) { return at(code, 7); };
    const auto whole = [](P code) { return at(code, 0); };
    const C transferred = module(P::Transferred), writeBegins = module(P::WriteBegins),
            accepted = module(P::WriteAccepted), written = module(P::Written), failed = whole(P::RunFailed);
    // Faults at the E4 steps end the run with RunFailed alone. A fault at E5 or E8 gives that
    // module's check-failure code instead. A fault at E9 still returns true with every code a
    // successful run reports.
    const std::vector<Case> cases = {
        {"E4/0#1:fail", false, {failed}, "E4/0"},
        {"E4/1#1:fail", false, {failed}, "E4/1 65536 #0"},
        {"E4/2#1:fail", false, {failed}, "E4/2"},
        {"E5#1:fail", false, {module(P::TransferCheckFailed)}, "E5"},
        {"E5#1:size", false, {module(P::TransferCheckFailed)}, "E5"},
        {"E5#1:checksum", false, {module(P::TransferCheckFailed)}, "E5"},
        {"E6#1:fail", false, {transferred, writeBegins, failed}, "E6"},
        {"E6#1:status=0", false, {transferred, writeBegins, failed}, "E6"},
        {"E7#2:fail", false, {transferred, writeBegins, accepted, failed}, "E7"},
        {"E7#1:progress=0x00030003", false, {transferred, writeBegins, accepted, failed}, "E7"},
        {"E8#1:fail", false, {transferred, writeBegins, accepted, module(P::WriteCheckFailed)}, "E8"},
        {"E8#1:checksum", false, {transferred, writeBegins, accepted, module(P::WriteCheckFailed)}, "E8"},
        {"E2#1:fail", false, {transferred, writeBegins, accepted, written, failed}, "E2/0"},
        {"E9#1:fail", true,
         {transferred, writeBegins, accepted, written, whole(P::NormalOsSet), whole(P::Restarting)}, "E9"},
    };
    for (const auto& c : cases) {
        Worker w({7}, {7});
        // An empty reply means the drive accepted the fault spec.
        ASSERT_EQ(w.drive.injectFaults(c.faults), "") << c.faults;
        EXPECT_EQ(w.run(), c.finishes) << c.faults;
        std::vector<C> expected = {at(P::RunStarted, 0), at(P::TransferBegins, 7)};
        expected.insert(expected.end(), c.codes.begin(), c.codes.end());
        EXPECT_EQ(w.sink.codes, expected) << c.faults;
        EXPECT_EQ(test::commandsOf(w.drive).back(), c.last) << c.faults;
        // However the run ends, its last code must count as final.
        EXPECT_EQ(isFinalProgressCode(static_cast<std::uint32_t>(w.sink.codes.back().code)), true);
    }
}

// An E3 fault fails before RunStarted. A file that cannot be read past its header fails after
// TransferBegins, still having sent only E3.
TEST(VersionupWorker, FailuresBeforeAnyModuleCommand) {
    {
        Worker w({7}, {7});
        ASSERT_EQ(w.drive.injectFaults("E3#1:fail"), "");
        EXPECT_FALSE(w.run());
        EXPECT_THAT(w.sink.codes, ElementsAre(at(P::RunFailed, 0)));
        EXPECT_THAT(test::commandsOf(w.drive), ElementsAre("E3"));
    }
    {
        Worker w({7}, {7});
        w.fs.failReadsFrom(kPath, package::kHeaderSize);  // the module's data cannot be read
        EXPECT_FALSE(w.run());
        EXPECT_THAT(w.sink.codes, ElementsAre(at(P::RunStarted, 0), at(P::TransferBegins, 7), at(P::RunFailed, 0)));
        EXPECT_THAT(test::commandsOf(w.drive), ElementsAre("E3"));
    }
}

TEST(ProgressCodes, FinalCodes) {
    // For codes 0 to 13, the final ones are exactly 3, 7, 8, 9, 10, 12 and 13.
    for (std::uint32_t code = 0; code < 14; ++code) {
        const bool final = code == 3 || code == 7 || code == 8 || code == 9 || code == 10 || code > 11;
        EXPECT_EQ(isFinalProgressCode(code), final) << code;
    }
}

}  // namespace
}  // namespace kvr8::update
