#include "update/mac_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "package/mac_file_reader.h"
#include "protocol/command_set.h"
#include "tests/package/package_fixture.h"
#include "tests/update/update_fixture.h"
#include "update/version_check.h"

namespace kvr8::update {
namespace {

using emulator::DriveConfig;
using emulator::DriveEmulator;
using package::test::FixtureModule;
using ::testing::ElementsAre;

using test::kMs;
using test::kSec;

constexpr std::uint32_t kNormalOs = protocol::kBootOsNormal;
constexpr std::uint32_t kVersionUpOs = protocol::kBootOsVersionUp;

using S = MacRunStatus;

std::string statusText(MacRunStatus status) { return std::string("status ") + test::statusName(status); }

// The controller's side on virtual time: it holds `kvrVer`, the loaded file and its copies,
// opens a drive access with the first-error latch, and logs what the run asks of it.
class Controller : public MacControllerHooks {
public:
    Controller(DriveEmulator& drive, ManualClock& clock, std::vector<std::uint8_t> file)
        : drive_(drive), clock_(clock), file_(std::make_shared<const std::vector<std::uint8_t>>(std::move(file))) {
        readVersions();
        copies_ = package::loadModuleFile(file_).modules;
        isUpdateNeeded = compareModuleCopies(copies_, kvrVer);
    }

    BufferModuleSource source() const { return BufferModuleSource(file_); }

    // --- what the run asks ---
    protocol::Transport* openY6Obj() override {
        pumpSession();
        drive_.advanceTo(clock_.nowUs());
        log("open");
        if (!drive_.present()) return nullptr;
        status.reset();  // the drive was found
        if (++openAttempts == openFailsAt) return nullptr;
        ++opens;
        y6Obj_ = std::make_unique<emulator::EmulatorTransport>(drive_, clock_, /*keepsFirstError=*/true);
        return y6Obj_.get();
    }
    package::ModuleFileState fileState() override { return fileState_; }
    void takeVersionRecord(const protocol::_Y6DRIVE_VERSION_INFO& record) override {
        kvrVer = record;
        isUpdateNeeded = compareModuleCopies(copies_, kvrVer);
        log("record " + std::to_string(record.BootAreaNumber));
    }
    const protocol::_Y6DRIVE_VERSION_INFO& versionRecord() override { return kvrVer; }
    const std::vector<package::ModuleCopy>& moduleCopies() override { return copies_; }

    void closeDriveAccess() override {
        y6Obj_.reset();
        log("close");
    }
    void markDisconnected() override {
        log("disconnected");
        if (onDisconnected) onDisconnected();
    }
    bool lookUpDrive() override {
        drive_.advanceTo(clock_.nowUs());
        ++lookups;
        return drive_.present();
    }
    void markConnected() override { log("connected"); }
    bool getVersionInfo() override {
        const bool read = readVersions();
        if (read) isUpdateNeeded = compareModuleCopies(copies_, kvrVer);
        log(read ? "getVersionInfo" : "getVersionInfo failed");
        return read;
    }

    void highlightStep(int step) override { log("step " + std::to_string(step)); }
    void setStatus(MacRunStatus s) override {
        status = s;
        log(statusText(s));
    }
    void refreshWindow() override { log("refresh"); }
    void pumpSession() override {
        ++pumps;
        if (onPump) onPump();
    }
    void startSpinner(int step) override { log("spinner " + std::to_string(step)); }
    void stopSpinner() override { log("spinner off"); }
    void setProgressBar(int value) override {
        bar = value;
        log("bar " + std::to_string(bar));
    }
    void advanceProgressBar(int by) override {
        bar += by;
        log("bar " + std::to_string(bar));
    }

    protocol::_Y6DRIVE_VERSION_INFO kvrVer;
    bool isUpdateNeeded = false;
    package::ModuleFileState fileState_ = package::ModuleFileState::Loaded;  // what loading the file left
    std::function<void()> onDisconnected;  // while the drive restarts
    std::function<void()> onPump;          // what the window's events do meanwhile
    void dropModules(std::size_t keep) { copies_.resize(keep); }
    int openFailsAt = 0;  // the open attempt that fails, 0 for none
    int openAttempts = 0;
    std::optional<MacRunStatus> status;
    int bar = 0, pumps = 0, opens = 0, lookups = 0;
    std::vector<std::string> events;

private:
    void log(const std::string& text) { events.push_back(text); }
    bool readVersions() {
        drive_.advanceTo(clock_.nowUs());
        if (!drive_.present()) return false;
        emulator::EmulatorTransport access(drive_, clock_, true);
        return readVersionRecord(access, kvrVer);
    }

    DriveEmulator& drive_;
    ManualClock& clock_;
    package::ModuleFileBuffer file_;
    std::vector<package::ModuleCopy> copies_;
    std::unique_ptr<emulator::EmulatorTransport> y6Obj_;
};

std::vector<FixtureModule> modulesIn(const std::vector<std::size_t>& slots) {
    std::vector<FixtureModule> modules;
    for (std::size_t slot : slots)
        modules.push_back({slot, package::test::patternBytes(70 + 13 * slot, static_cast<std::uint32_t>(slot)),
                           "4.1" + std::to_string(slot)});
    return modules;
}

struct MacRun {
    ManualClock clock;
    DriveEmulator drive;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<BufferModuleSource> source;

    static DriveConfig config(std::uint32_t os) {
        DriveConfig c;
        c.runningOs = os;
        c.progressReading = emulator::ProgressReading::Mac;
        c.transferUsPerMiB = 0;
        c.writeBaseUs = 2500 * kMs;
        c.writeUsPerMiB = 0;
        c.restartAwayUs = 5 * kSec;
        return c;
    }

    MacRun(std::uint32_t os, const std::vector<std::size_t>& slots, const std::vector<std::size_t>& stale,
           bool present = true)
        : drive(config(os)) {
        const auto file = package::test::makePackage(modulesIn(slots));
        drive.loadFlashFromPackage(file.data(), file.size());
        for (std::size_t slot : stale) drive.setFlashModule(slot, 0x0BAD, "old");
        controller = std::make_unique<Controller>(drive, clock, file);
        source = std::make_unique<BufferModuleSource>(controller->source());
        if (!present) drive.unplug(0);
        drive.clearTrace();
    }

    MacRunStatus run() {
        MacUpdateRun run(*controller, *source, clock);
        return run.execBtnAction();
    }

    std::vector<std::string> commandsWithoutPolls() const {
        std::vector<std::string> out;
        for (const auto& c : test::commandsOf(drive))
            if (c != "E7") out.push_back(c);
        return out;
    }
};

std::vector<std::string> moduleCommands(std::uint32_t size) {
    char data[32];
    std::snprintf(data, sizeof data, "E4/1 %u #0", static_cast<unsigned>((size + 3) / 4 * 4));
    return {"E4/0", data, "E4/2", "E5", "E6", "E8"};
}

TEST(MacUpdateRun, FromTheNormalOsToStepSix) {
    MacRun r(kNormalOs, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {5, 7, 8});
    ASSERT_TRUE(r.controller->isUpdateNeeded);
    EXPECT_EQ(r.run(), S::NoUpdateNeeded);

    // The run decides from the record it reads itself, right after opening the drive.
    std::vector<std::string> expected = {"E1", "E2/1", "E9", "E1", "E3"};
    for (std::size_t slot : {5, 7, 8}) {
        const auto module = moduleCommands(70 + 13 * slot);
        expected.insert(expected.end(), module.begin(), module.end());
    }
    for (const char* end : {"E2/0", "E9", "E1"}) expected.push_back(end);
    EXPECT_EQ(r.commandsWithoutPolls(), expected);

    EXPECT_THAT(r.controller->events,
                ElementsAre(statusText(S::IOError), "bar 0", "step 1", "open", "record 0", "close", "disconnected",
                            "connected", "getVersionInfo", "step 2", "open",  //
                            "step 3", "spinner 3", "spinner off", "bar 33",   // slot 5
                            "step 3", "spinner 3", "spinner off", "bar 66",   // slot 7
                            "step 4", "spinner 4", "spinner off", "bar 99",   // slot 8
                            "bar 100", statusText(S::AllWritten), "refresh", "close", "disconnected", "connected",
                            "getVersionInfo", statusText(S::NoUpdateNeeded)));
    EXPECT_EQ(r.drive.runningOs(), kNormalOs);
    EXPECT_EQ(r.drive.flashModule(8).version, "4.18");
    EXPECT_FALSE(r.controller->isUpdateNeeded);
}

TEST(MacUpdateRun, DriveAlreadyInItsVersionUpOsKeepsTheFirstAccess) {
    MacRun r(kVersionUpOs, {5, 8}, {8});
    EXPECT_EQ(r.run(), S::NoUpdateNeeded);
    EXPECT_EQ(r.controller->opens, 1);
    std::vector<std::string> expected = {"E1", "E3"};
    const auto module = moduleCommands(70 + 13 * 8);
    expected.insert(expected.end(), module.begin(), module.end());
    for (const char* end : {"E2/0", "E9", "E1"}) expected.push_back(end);
    EXPECT_EQ(r.commandsWithoutPolls(), expected);
}

TEST(MacUpdateRun, NothingFlaggedJumpsToTheSwitchBack) {
    MacRun r(kVersionUpOs, {5, 8}, {});
    ASSERT_TRUE(r.controller->isUpdateNeeded);  // offered because the version-up OS runs
    EXPECT_EQ(r.run(), S::NoUpdateNeeded);
    EXPECT_THAT(test::commandsOf(r.drive), ElementsAre("E1", "E3", "E2/0", "E9", "E1"));
    EXPECT_THAT(r.controller->events,
                ElementsAre(statusText(S::IOError), "bar 0", "step 1", "open", "record 1", "step 2", "bar 100",
                            statusText(S::AllWritten), "refresh", "close", "disconnected", "connected",
                            "getVersionInfo", statusText(S::NoUpdateNeeded)));
}

// The list is the controller's: should its events leave it shorter while the run pumps, the
// slots it lost are no modules to send, and the run ends as a failure without sending more.
TEST(MacUpdateRun, ListShortenedDuringTheRunEndsItWithoutSending) {
    MacRun r(kVersionUpOs, {5, 8}, {5, 8});
    Controller& c = *r.controller;
    c.onPump = [&c, &r] {
        const auto sent = test::commandsOf(r.drive);
        if (!sent.empty() && sent.back() == "E3") c.dropModules(1);  // once the modules' turn came
    };
    EXPECT_EQ(r.run(), S::IOError);
    EXPECT_THAT(test::commandsOf(r.drive), ElementsAre("E1", "E3"));
    EXPECT_EQ(c.status, S::IOError);
}

TEST(MacUpdateRun, EachFailureLeavesItsStatus) {
    struct Case {
        const char* faults;
        MacRunStatus status;
        const char* last;  // the last command sent
    };
    const std::vector<Case> cases = {
        {"E2#1:fail", S::SwitchFailed, "E2/1"},
        {"E9#1:fail", S::SwitchFailed, "E9"},
        {"E9#1:never-return", S::SwitchFailed, "E9"},
        {"E3#1:fail", S::SwitchFailed, "E3"},
        {"E4/0#1:fail", S::PutFileStartFailed, "E4/0"},
        {"E4/1#1:fail", S::PutFileDataFailed, "E4/1 84 #0"},
        {"E4/2#1:fail", S::PutFileEndFailed, "E4/2"},
        {"E5#1:fail", S::TransferCheckFailed, "E5"},
        {"E5#1:checksum", S::TransferCheckFailed, "E5"},
        {"E6#1:status=2", S::MtdWriteFailed, "E6"},
        {"E7#1:fail", S::WriteWaitFailed, "E7"},
        {"E8#1:checksum", S::WriteCheckFailed, "E8"},
        {"E8#1:fail", S::WriteCheckFailed, "E8"},
        {"E2#2:fail", S::SwitchFailed, "E2/0"},
        {"E9#2:never-return", S::SwitchFailed, "E9"},
    };
    for (const auto& c : cases) {
        MacRun r(kNormalOs, {1}, {1});
        ASSERT_EQ(r.drive.injectFaults(c.faults), "") << c.faults;
        EXPECT_EQ(r.run(), c.status) << c.faults;
        EXPECT_EQ(r.controller->status, c.status) << c.faults;
        EXPECT_EQ(test::commandsOf(r.drive).back(), c.last) << c.faults;
        EXPECT_NE(r.controller->events.back(), "bar 100") << c.faults;
    }
}

TEST(MacUpdateRun, LatchedErrorsFailTheWaitAtTheFifthPollAndTheCheckAtTheSecondTry) {
    {
        MacRun r(kVersionUpOs, {1}, {1});
        ASSERT_EQ(r.drive.injectFaults("E7#1:fail"), "");
        EXPECT_EQ(r.run(), S::WriteWaitFailed);
        EXPECT_EQ(test::timesOf(r.drive, protocol::kOpSenseMtdWriteStatus).size(), 5u);
    }
    {
        // The second try answers, but the access object still holds the first failure.
        MacRun r(kVersionUpOs, {1}, {1});
        ASSERT_EQ(r.drive.injectFaults("E8#1:fail"), "");
        EXPECT_EQ(r.run(), S::WriteCheckFailed);
        const auto tries = test::timesOf(r.drive, protocol::kOpGetVerupResult);
        ASSERT_EQ(tries.size(), 2u);
        EXPECT_EQ(tries[1] - tries[0], 2001 * kMs);
    }
}

TEST(MacUpdateRun, TheDriveThatDoesNotReturnEndsTheWaitAtSixtySeconds) {
    MacRun r(kNormalOs, {1}, {1});
    ASSERT_EQ(r.drive.injectFaults("E9#2:never-return"), "");
    EXPECT_EQ(r.run(), S::SwitchFailed);
    const std::uint64_t restart = test::timesOf(r.drive, protocol::kOpRestart).back();
    EXPECT_EQ(r.clock.nowUs(), restart + 1 * kMs + 62 * kSec);
    EXPECT_EQ(r.controller->events.back(), statusText(S::SwitchFailed));
    EXPECT_EQ(r.controller->events[r.controller->events.size() - 5], statusText(S::AllWritten));
}

TEST(MacUpdateRun, NoDriveToOpenIsACommunicationFailure) {
    struct Case {
        const char* name;
        bool present;
        int openFailsAt;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"no drive", false, 0, {}},
        {"found but the open fails", true, 1, {}},
        {"back after the switch but the open fails", true, 2, {"E1", "E2/1", "E9", "E1"}},
    };
    for (const auto& c : cases) {
        MacRun r(kNormalOs, {1}, {1}, c.present);
        r.controller->openFailsAt = c.openFailsAt;
        // The lookup leaves 0 when it found the drive; the run must not end looking ready.
        EXPECT_EQ(r.run(), S::IOError) << c.name;
        EXPECT_EQ(r.controller->status, S::IOError) << c.name;
        EXPECT_EQ(test::commandsOf(r.drive), c.sent) << c.name;
    }
}

// Nothing is sent, and no drive switched, without a whole valid file: the run ends with
// the file's status before it opens the drive.
TEST(MacUpdateRun, NoValidFileNoRun) {
    struct Case {
        package::ModuleFileState file;
        MacRunStatus status;
    };
    for (const Case& c : {Case{package::ModuleFileState::NotFound, S::FileNotFound},
                          Case{package::ModuleFileState::Invalid, S::FileInvalid}}) {
        MacRun r(kNormalOs, {0, 1, 8}, {0, 1, 8});
        r.controller->fileState_ = c.file;
        EXPECT_EQ(r.run(), c.status);
        EXPECT_TRUE(test::commandsOf(r.drive).empty());
        EXPECT_THAT(r.controller->events, ElementsAre(statusText(S::IOError), "bar 0", "step 1", statusText(c.status)));
        EXPECT_EQ(r.drive.runningOs(), kNormalOs);
    }
}

// The run decides from a record it reads itself: one that cannot be read ends the run
// before anything else is sent; one that shows nothing to update in the normal OS ends it
// as up to date without a switch.
TEST(MacUpdateRun, TheRecordReadForTheRunDecides) {
    struct Case {
        const char* name;
        std::vector<std::size_t> stale;
        const char* faults;
        MacRunStatus status;
        std::uint64_t endUs;
    };
    // The open and the one read, nothing after them.
    const std::vector<Case> cases = {
        {"unreadable", {8}, "E1#1:fail", S::IOError, 2 * kMs},
        {"answered with a check condition", {8}, "E1#1:check=5/24/00", S::IOError, 2 * kMs},
        {"without the record's marker", {8}, "E1#1:magic", S::IOError, 2 * kMs},
        {"nothing to update", {}, "", S::NoUpdateNeeded, 2 * kMs},
    };
    for (const auto& c : cases) {
        MacRun r(kNormalOs, {5, 8}, c.stale);
        // Whatever the controller held before the run (here: never read) plays no part.
        r.controller->kvrVer.BootAreaNumber = kNoVersionRecord;
        if (*c.faults) {
            ASSERT_EQ(r.drive.injectFaults(c.faults), "") << c.name;
        }
        EXPECT_EQ(r.run(), c.status) << c.name;
        EXPECT_THAT(test::commandsOf(r.drive), ElementsAre("E1")) << c.name;
        EXPECT_EQ(r.controller->events.back(), statusText(c.status)) << c.name;
        EXPECT_EQ(r.clock.nowUs(), c.endUs) << c.name;
    }
}

std::string failingFrom(const char* command, int first, int last) {
    std::string faults;
    for (int n = first; n <= last; ++n) faults += std::string(command) + "#" + std::to_string(n) + ":fail ";
    return faults;
}

// After the final restart only a record read from the drive in its normal OS, with nothing
// left to update, is success.
TEST(MacUpdateRun, SuccessOnlyFromARecordReadInTheNormalOsAfterTheRestart) {
    struct Case {
        const char* name;
        std::string faults;
        bool moduleLost;       // the drive comes back without the module written to it
        MacRunStatus status;
        std::uint64_t waitUs;  // from the final Restart to the end of the run
    };
    // Away for 5 s; a round is a 2 s pause and, once the drive is back, a 1 ms read. The
    // wait gives up after the first pause that ends past 60 s.
    const std::vector<Case> cases = {
        {"back in the normal OS", "", false, S::NoUpdateNeeded, 6 * kSec + 2 * kMs},
        {"first read fails, the next one passes", "E1#3:fail", false, S::NoUpdateNeeded, 8 * kSec + 3 * kMs},
        {"back in the version-up OS", "E9#2:other-os", false, S::SwitchFailed, 60 * kSec + 28 * kMs},
        {"never readable", failingFrom("E1", 3, 40), false, S::SwitchFailed, 60 * kSec + 28 * kMs},
        {"back without the module", "", true, S::WriteCheckFailed, 6 * kSec + 2 * kMs},
    };
    for (const auto& c : cases) {
        MacRun r(kNormalOs, {5, 8}, {8});
        if (!c.faults.empty()) {
            ASSERT_EQ(r.drive.injectFaults(c.faults), "") << c.name;
        }
        int restarts = 0;
        r.controller->onDisconnected = [&] {
            if (++restarts == 2 && c.moduleLost) r.drive.setFlashModule(8, 0x0BAD, "old");
        };
        EXPECT_EQ(r.run(), c.status) << c.name;
        EXPECT_EQ(r.controller->status, c.status) << c.name;
        const std::uint64_t restart = test::timesOf(r.drive, protocol::kOpRestart).back();
        EXPECT_EQ(r.clock.nowUs() - restart, c.waitUs) << c.name;
        // Nothing but lookups after the Restart.
        const auto sent = test::commandsOf(r.drive);
        const auto last = std::find(sent.rbegin(), sent.rend(), "E9");
        for (auto it = sent.rbegin(); it != last; ++it) EXPECT_EQ(*it, "E1") << c.name;
    }
}

}  // namespace
}  // namespace kvr8::update
