// The update button: the run inside the modal session, what the window shows on the way,
// and the status code each failure leaves.
#include <set>

#include "mac/localization_keys.h"
#include "mac/status_codes.h"
#include "mac_fixture.h"
#include "update/version_check.h"

namespace kvr8::mac::test {
namespace {

// What the window went through during a run.
struct RunRecorder {
    std::vector<std::pair<std::string, int>> texts;  // status text and the step shown with it
    std::vector<double> bar;
    std::vector<std::pair<double, int>> spinnerStarts;  // spinner y, highlighted step
    std::vector<double> spinnerX;

    explicit RunRecorder(MacWorld& w) {
        // A text that only grows (a first line, then its message appended) is one entry.
        w.window.statusMsg.setChangeHook([this, &w](const ui::Control&) {
            const std::string& now = w.status();
            if (!texts.empty() && now.compare(0, texts.back().first.size(), texts.back().first) == 0)
                texts.back() = {now, w.highlightedStep()};
            else
                texts.emplace_back(now, w.highlightedStep());
        });
        w.window.progressBar.setChangeHook([this, &w](const ui::Control&) {
            const double v = w.window.progressBar.doubleValue();
            if (bar.empty() || bar.back() != v) bar.push_back(v);
        });
        w.window.spinningCircle.setChangeHook([this, &w](const ui::Control&) {
            if (!w.window.spinningCircle.isAnimating()) return;
            if (!spinnerStarts.empty() && spinnerStarts.back().first == w.window.spinningCircle.frame().y &&
                spinnerX.size() == spinnerStarts.size() + 1)
                return;
            spinnerStarts.emplace_back(w.window.spinningCircle.frame().y, w.highlightedStep());
            spinnerX.push_back(w.window.spinningCircle.frame().x);
        });
    }
};

class RunInLanguage : public ::testing::TestWithParam<std::string> {};

TEST_P(RunInLanguage, SuccessfulRunShowsStepFiveThenStepSix) {
    MacWorld w(true, oldModules(), GetParam());
    w.launch();
    ASSERT_TRUE(w.buttonEnabled());
    RunRecorder r(w);
    ASSERT_TRUE(w.window.execBtn.performClick());

    EXPECT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded);
    EXPECT_EQ(w.status(), w.lines(keys::alertTitleNoNeedUpdate, keys::statusMsgNoNeedUpdate));
    EXPECT_EQ(w.highlightedStep(), 6);
    EXPECT_FALSE(w.buttonEnabled());
    EXPECT_FALSE(w.controller->isInProgress);
    EXPECT_FALSE(w.controller->isUpdateNeeded);

    const std::vector<std::pair<std::string, int>> expected = {
        {w.text(keys::statusMsgExecutingUpdate), 1},
        {w.text(keys::alertTitleNoerr), 5},
        {w.lines(keys::alertTitleNoNeedUpdate, keys::statusMsgNoNeedUpdate), 6},
    };
    EXPECT_EQ(r.texts, expected);

    // Nine modules: 100 / 9 = 11 per module, then 100, then the refresh's reset.
    std::vector<double> bar = {0};
    for (int i = 1; i <= 9; ++i) bar.push_back(11.0 * i);
    bar.push_back(100);
    bar.push_back(0);
    EXPECT_EQ(r.bar, bar);
    EXPECT_DOUBLE_EQ(w.controller->progressIncrease, 11);

    // The drive holds the new modules and runs its normal OS again.
    EXPECT_EQ(w.mac->drive.flashModule(8).version, "2.00-rootfs");
    EXPECT_EQ(w.mac->drive.runningOs(), 0u);
    EXPECT_EQ(w.count("E2"), 2u);
    EXPECT_EQ(w.count("E9"), 2u);
    EXPECT_EQ(w.count("E4/0"), 9u);
}

INSTANTIATE_TEST_SUITE_P(Languages, RunInLanguage, ::testing::Values("en", "ja"));

TEST(Run, SessionPumpedAndEverythingReleased) {
    MacWorld w(true);
    w.launch();
    w.window.execBtn.performClick();
    const auto& app = w.mac->application;
    EXPECT_EQ(app.sessionsBegun(), 1u);
    EXPECT_EQ(app.activeSession(), 0u);
    EXPECT_GT(app.pumps(), 9u * 5);
    EXPECT_EQ(w.controller->ioNotifyPort, nullptr);
    EXPECT_EQ(w.controller->ioY6DriveAddedIter, 0u);
    EXPECT_EQ(w.controller->y6Obj, nullptr);
    EXPECT_EQ(w.mac->registry.liveObjects(), 0u);

    // The drive notifications stay off: a removal is no longer news.
    w.mac->drive.unplug(w.nowUs());
    w.runFor(5);
    EXPECT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded);
}

TEST(Run, SpinnerSitsBesideTheCurrentStepDuringEachWriteWait) {
    MacWorld w(true);
    w.launch();
    RunRecorder r(w);
    const double x = w.window.spinningCircle.frame().x;
    w.window.execBtn.performClick();
    ASSERT_EQ(r.spinnerStarts.size(), 9u);
    auto y = [&](ui::TextField& label) { return label.frame().y; };
    for (std::size_t slot = 0; slot < 9; ++slot) {
        const int step = slot == 8 ? 4 : slot >= 5 ? 3 : 2;
        ui::TextField& label = *w.window.stepLabels()[static_cast<std::size_t>(step - 1)];
        EXPECT_EQ(r.spinnerStarts[slot], std::make_pair(y(label), step)) << "slot " << slot;
        EXPECT_EQ(r.spinnerX[slot], x);
    }
    EXPECT_FALSE(w.window.spinningCircle.isAnimating());
}

TEST(Run, CloseIsRefusedDuringTheRunAndQuitsAfterIt) {
    MacWorld w(true);
    w.launch();
    int refusals = 0;
    w.mac->application.queueModalAction(w.nowUs() + 10'000'000, [&] {
        if (!w.window.kvrToolWindow.performClose()) ++refusals;
    });
    w.window.execBtn.performClick();
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(w.window.kvrToolWindow.isOpen());
    EXPECT_EQ(w.mac->application.terminations(), 0);
    EXPECT_TRUE(w.window.kvrToolWindow.performClose());
    EXPECT_EQ(w.mac->application.terminations(), 1);
}

struct FailureCase {
    const char* faults;
    std::uint32_t code;
};

class RunFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RunFailure, LeavesItsCodeAndTheInternalErrorText) {
    MacWorld w(true);
    w.launch();
    ASSERT_EQ(w.mac->drive.injectFaults(GetParam().faults), "");
    w.window.execBtn.performClick();
    EXPECT_EQ(w.controller->y6Error, GetParam().code) << std::hex << w.controller->y6Error;
    EXPECT_EQ(w.status(), w.text(keys::statusMsgInternalError));
    EXPECT_FALSE(w.buttonEnabled());
    EXPECT_EQ(w.highlightedStep(), 0);
    EXPECT_FALSE(w.controller->isInProgress);
    EXPECT_EQ(w.controller->y6Obj, nullptr);
    EXPECT_EQ(w.mac->application.activeSession(), 0u);
    EXPECT_EQ(w.mac->registry.liveObjects(), 0u);
    EXPECT_DOUBLE_EQ(w.window.progressBar.doubleValue(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, RunFailure,
    ::testing::Values(FailureCase{"E2#1:fail", kStatusSwitchFailed}, FailureCase{"E9#1:never-return", kStatusSwitchFailed},
                      FailureCase{"E3#1:fail", kStatusSwitchFailed}, FailureCase{"E4/0#1:fail", kStatusPutFileStartFailed},
                      FailureCase{"E4/1#1:fail", kStatusPutFileDataFailed}, FailureCase{"E4/2#3:fail", kStatusPutFileEndFailed},
                      FailureCase{"E5#1:size", kStatusTransferCheckFailed}, FailureCase{"E5#2:checksum", kStatusTransferCheckFailed},
                      FailureCase{"E6#1:status=0", kStatusMtdWriteFailed}, FailureCase{"E6#1:status=2", kStatusMtdWriteFailed},
                      FailureCase{"E7#*:fail", kStatusWriteWaitFailed},
                      FailureCase{"E8#*:fail", kStatusWriteCheckFailed}, FailureCase{"E8#4:checksum", kStatusWriteCheckFailed},
                      FailureCase{"E2#2:fail", kStatusSwitchFailed}, FailureCase{"E9#2:never-return", kStatusSwitchFailed}));

TEST(Run, WriteWaitEndsAtTheFifthPollFromTheFirstFailure) {
    MacWorld w(true);
    w.launch();
    ASSERT_EQ(w.mac->drive.injectFaults("E7#1:fail"), "");
    w.mac->drive.clearTrace();
    w.window.execBtn.performClick();
    EXPECT_EQ(w.controller->y6Error, kStatusWriteWaitFailed);
    EXPECT_EQ(w.count("E7"), 5u);  // the drive answered polls 2 to 5, the latch failed them
    // Polls 2 s apart.
    std::vector<std::uint64_t> polls;
    for (const auto& e : w.mac->drive.trace())
        if (e.blockLength == 16 && e.block[0] == 0xE7) polls.push_back(e.timeUs);
    ASSERT_EQ(polls.size(), 5u);
    for (std::size_t i = 1; i < polls.size(); ++i) EXPECT_GE(polls[i] - polls[i - 1], 2'000'000u);
}

TEST(Run, WriteThatNeverEndsGivesUpAfter420Seconds) {
    MacWorld w(true);
    w.mac->drive.setTiming(/*writeBaseUs=*/30'000'000, /*writeUsPerMiB=*/0, /*restartAwayUs=*/5'000'000);
    w.launch();
    ASSERT_EQ(w.mac->drive.injectFaults("E7#*:stick"), "");
    w.mac->drive.clearTrace();
    w.window.execBtn.performClick();
    EXPECT_EQ(w.controller->y6Error, kStatusWriteWaitFailed);
    std::uint64_t write = 0, lastPoll = 0;
    for (const auto& e : w.mac->drive.trace()) {
        if (e.blockLength == 16 && e.block[0] == 0xE6) write = e.timeUs;
        if (e.blockLength == 16 && e.block[0] == 0xE7) lastPoll = e.timeUs;
    }
    // The deadline is checked before each 2 s pause, so the last poll comes just after it.
    EXPECT_GT(lastPoll - write, 420'000'000u);
    EXPECT_LT(lastPoll - write, 422'000'000u);
    EXPECT_EQ(w.count("E7"), 210u);  // one poll per 2 s round
}

TEST(Run, WriteCheckIsTriedThreeTimesTwoSecondsApart) {
    MacWorld w(true);
    w.launch();
    ASSERT_EQ(w.mac->drive.injectFaults("E8#1:fail E8#2:fail"), "");
    w.mac->drive.clearTrace();
    w.window.execBtn.performClick();
    // The third try succeeds, but the access object keeps its first error: the run ends
    // without a code of its own and the window shows the communication failure.
    EXPECT_EQ(w.count("E8"), 3u);
    EXPECT_EQ(w.controller->y6Error, kStatusWriteCheckFailed);
}

TEST(Run, FailedReopenAfterTheSwitchShowsTheCommunicationFailure) {
    MacWorld w(true);
    w.launch();
    // Opens during the run: the first open, the read after the restart, the reopen.
    ASSERT_EQ(w.mac->drive.injectFaults("TUR#3:check=2/04/00"), "");
    w.window.execBtn.performClick();
    EXPECT_EQ(w.controller->y6Error, kStatusIOError);
    EXPECT_EQ(w.status(), w.text(keys::statusMsgIOError));
    EXPECT_EQ(w.count("E3"), 0u);
    EXPECT_EQ(w.mac->registry.liveObjects(), 0u);
}

TEST(Run, DriveGoneBeforeTheRunIsACommunicationFailure) {
    MacWorld w(true);
    w.launch();
    w.mac->drive.clearTrace();
    w.mac->drive.unplug(w.nowUs());  // not yet delivered: the run starts first
    w.window.execBtn.performClick();
    EXPECT_EQ(w.controller->y6Error, kStatusIOError);
    EXPECT_EQ(w.status(), w.text(keys::statusMsgIOError));
    EXPECT_TRUE(w.commands().empty());
}

TEST(Run, DriveAlreadyInVersionUpOsIsNotSwitched) {
    MacWorld w(true);
    w.mac->drive.setRunningOs(1);
    w.launch();
    ASSERT_EQ(w.window.curVerString.stringValue(), "*.**");
    w.mac->drive.clearTrace();
    w.window.execBtn.performClick();
    EXPECT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded);
    const auto c = w.commands();
    ASSERT_GE(c.size(), 4u);
    // Its record is read afresh for the run, and says it runs the version-up OS.
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 4),
              (std::vector<std::string>{"TUR", "INQ", "E1", "E3"}));
    EXPECT_EQ(w.count("E2"), 1u);
}

TEST(Run, NothingFlaggedInVersionUpOsJumpsTheBarAndSwitchesBack) {
    MacWorld w(true, newModules());
    w.mac->drive.setRunningOs(1);
    w.launch();
    ASSERT_TRUE(w.buttonEnabled());  // a drive in its version-up OS is always offered the update
    RunRecorder r(w);
    w.window.execBtn.performClick();
    EXPECT_EQ(w.count("E4/0"), 0u);
    EXPECT_EQ(r.bar, (std::vector<double>{0, 100, 0}));
    EXPECT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded);
    EXPECT_EQ(w.mac->drive.runningOs(), 0u);
}

TEST(Run, PauseBeforeEachChunkIsTheTransmitInterval) {
    auto firstChunkDelay = [](PropertyValue interval) {
        MacWorld w(true);
        if (isPresent(interval)) w.mac->bundle.info()["KVR8TxInterval"] = interval;
        else w.mac->bundle.info().erase("KVR8TxInterval");
        w.launch();
        w.mac->drive.clearTrace();
        w.window.execBtn.performClick();
        std::uint64_t start = 0, data = 0;
        for (const auto& e : w.mac->drive.trace()) {
            if (e.blockLength != 16 || e.block[0] != 0xE4) continue;
            if (e.block[1] == 0 && !start) start = e.timeUs;
            if (e.block[1] == 1 && !data) data = e.timeUs;
        }
        return data - start;
    };
    const std::uint64_t byDefault = firstChunkDelay(PropertyValue{});
    EXPECT_EQ(firstChunkDelay(PropertyValue{0.01}) - byDefault, 9000u);
    EXPECT_EQ(firstChunkDelay(PropertyValue{std::string("0.5")}) - byDefault, 499000u);
}

// The launch could not read the drive's versions: the run reads them itself and decides
// from what it read, never from the record it does not have.
TEST(Run, RecordUnreadAtLaunchIsReadForTheRun) {
    struct Case {
        const char* faults;  // armed before launch: E1#1 is the launch's read
        std::uint32_t code;
        std::vector<std::string> first;  // the run's first commands
    };
    const std::vector<Case> cases = {
        {"E1#1:fail", kStatusNoUpdateNeeded, {"TUR", "INQ", "E1", "E2", "E9"}},
        {"E1#1:fail E1#2:fail", kStatusIOError, {"TUR", "INQ", "E1"}},
        // A reply without the record's marker is no record.
        {"E1#1:magic", kStatusNoUpdateNeeded, {"TUR", "INQ", "E1", "E2", "E9"}},
        {"E1#1:magic E1#2:magic", kStatusIOError, {"TUR", "INQ", "E1"}},
    };
    for (const auto& c : cases) {
        MacWorld w(true);
        ASSERT_EQ(w.mac->drive.injectFaults(c.faults), "");
        w.launch();
        ASSERT_EQ(w.controller->kvrVer.BootAreaNumber, update::kNoVersionRecord);
        ASSERT_TRUE(w.buttonEnabled());
        w.mac->drive.clearTrace();
        w.window.execBtn.performClick();
        EXPECT_EQ(w.controller->y6Error, c.code) << c.faults;
        const auto sent = w.commands();
        ASSERT_GE(sent.size(), c.first.size()) << c.faults;
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + c.first.size()), c.first) << c.faults;
        const bool updated = c.code == kStatusNoUpdateNeeded;
        if (!updated) {
            EXPECT_EQ(sent.size(), c.first.size()) << c.faults;
        }
        EXPECT_EQ(w.mac->drive.flashModule(8).version, updated ? "2.00-rootfs" : "1.50-rootfs") << c.faults;
        EXPECT_EQ(w.mac->drive.runningOs(), 0u);
    }
}

// After the final restart the drive must be read in its normal OS before the run can be
// called a success: back in the version-up OS, or never readable, the run has failed.
TEST(Run, NoSuccessWithoutARecordReadInTheNormalOsAfterTheRestart) {
    std::string unreadable;  // E1#1 is the run's read, #2 the one after the switch in
    for (int n = 3; n <= 40; ++n) unreadable += "E1#" + std::to_string(n) + ":fail ";
    struct Case {
        std::string faults;
        std::uint32_t os;  // the OS the drive runs at the end
    };
    const std::vector<Case> cases = {{"E9#2:other-os", 1}, {unreadable, 0}};
    for (const auto& c : cases) {
        MacWorld w(true);
        w.launch();
        ASSERT_EQ(w.mac->drive.injectFaults(c.faults), "");
        w.mac->drive.clearTrace();
        RunRecorder r(w);
        w.window.execBtn.performClick();
        EXPECT_EQ(w.controller->y6Error, kStatusSwitchFailed);
        EXPECT_EQ(w.status(), w.text(keys::statusMsgInternalError));
        EXPECT_EQ(w.highlightedStep(), 0);
        for (const auto& [text, step] : r.texts) EXPECT_NE(step, 6) << text;
        EXPECT_EQ(w.mac->drive.runningOs(), c.os);
        // The wait looked for 60 s, then gave up with the first 2 s pause that ended past
        // them; each round with the drive back opened it and read its record.
        std::uint64_t restart = 0;
        for (const auto& e : w.mac->drive.trace())
            if (e.blockLength == 16 && e.block[0] == 0xE9) restart = e.timeUs;
        EXPECT_EQ(w.nowUs() - restart, 60'082'216u);
    }
}

// A run's failure code stays on screen until the user starts again: a card volume of the
// drive mounted during the run or as it fails does not replace it, and its unmount does
// not offer the update for the drive the run left in its version-up OS.
TEST(Run, FailureCodeOutlastsCardVolumes) {
    struct Case {
        const char* faults;
        std::uint32_t code;
        const char* text;
        std::uint64_t mountAfterUs;  // from the press; 0: as the run ends
    };
    const std::vector<Case> cases = {
        {"E4/1#1:fail", kStatusPutFileDataFailed, keys::statusMsgInternalError, 0},
        {"E4/1#3:fail", kStatusPutFileDataFailed, keys::statusMsgInternalError, 20'000'000},
        {"TUR#3:check=2/04/00", kStatusIOError, keys::statusMsgIOError, 0},
    };
    for (const auto& c : cases) {
        MacWorld w(true);
        w.launch();
        ASSERT_EQ(w.mac->drive.injectFaults(c.faults), "");
        int enabledAt = 0;
        w.window.execBtn.setChangeHook([&](const ui::Control&) { enabledAt += w.buttonEnabled() ? 1 : 0; });
        auto mount = [&] { w.mac->volumes.mount("/Volumes/CARD", "disk2s1"); };
        if (c.mountAfterUs) w.mac->application.queueModalAction(w.nowUs() + c.mountAfterUs, mount);
        RunRecorder r(w);
        w.window.execBtn.performClick();
        if (!c.mountAfterUs) mount();
        w.runFor(1);
        // Nothing but the run's own texts: the mount does not show through while it runs.
        const std::vector<std::pair<std::string, int>> texts = {{w.text(keys::statusMsgExecutingUpdate), 1},
                                                                {w.text(c.text), 0}};
        EXPECT_EQ(r.texts, texts) << c.faults;
        EXPECT_EQ(w.controller->y6Error, c.code) << c.faults;
        EXPECT_EQ(w.status(), w.text(c.text)) << c.faults;
        w.mac->volumes.unmount("/Volumes/CARD");
        w.runFor(1);
        EXPECT_EQ(w.controller->y6Error, c.code) << c.faults;
        EXPECT_EQ(w.status(), w.text(c.text)) << c.faults;
        EXPECT_FALSE(w.buttonEnabled());
        EXPECT_EQ(enabledAt, 0) << c.faults;
        EXPECT_EQ(w.mac->drive.runningOs(), 1u);
    }
}

// A run started while the read after an arrival is still pending (a card volume mounted
// and unmounted in the wait) cancels that read: nothing is read after the run.
TEST(Run, PendingArrivalReadIsCancelledByTheRun) {
    for (const char* faults : {"", "E4/1#1:fail"}) {
        MacWorld w(true);
        w.launch();
        w.mac->drive.unplug(w.nowUs());
        w.runFor(0.5);
        w.mac->drive.plug(w.nowUs());
        w.runFor(0.5);
        w.mac->volumes.mount("/Volumes/CARD", "disk2s1");
        w.runFor(0.5);
        w.mac->volumes.unmount("/Volumes/CARD");
        w.runFor(0.5);
        ASSERT_NE(w.controller->waitMountTimer, 0u);
        ASSERT_TRUE(w.buttonEnabled());
        if (*faults) {
            ASSERT_EQ(w.mac->drive.injectFaults(faults), "");
        }
        w.window.execBtn.performClick();
        const std::uint32_t outcome = w.controller->y6Error;
        EXPECT_EQ(outcome, *faults ? kStatusPutFileDataFailed : kStatusNoUpdateNeeded);
        EXPECT_EQ(w.controller->waitMountTimer, 0u);
        w.mac->drive.clearTrace();
        w.runFor(10);
        EXPECT_TRUE(w.commands().empty()) << faults;
        EXPECT_EQ(w.controller->y6Error, outcome) << faults;
    }
}

// Cases the scenario explorer found: a drive whose record lacked its marker was switched
// and sent VerupStart all the same. Every switch and VerupStart must follow a whole record
// read from the same drive instance (the instance changes with each restart).
TEST(Run, ExplorerCasesDecideOnlyOnARecordReadFromTheDriveAsItIsNow) {
    struct Case {
        const char* faults;  // armed before launch
        std::uint32_t code;
    };
    const std::vector<Case> cases = {
        {"E1#3:magic E9#2:late=1731", kStatusNoUpdateNeeded},  // seed 935
        {"E1#3:magic", kStatusNoUpdateNeeded},                 // seed 2071
        {"E1#*:magic", kStatusIOError},                        // seed 1076
    };
    for (const auto& c : cases) {
        MacWorld w(true);
        ASSERT_EQ(w.mac->drive.injectFaults(c.faults), "");
        w.launch();
        w.runFor(1.5);
        w.window.execBtn.performClick();
        w.runFor(60);
        EXPECT_EQ(w.controller->y6Error, c.code) << c.faults;
        std::set<std::uint32_t> readFrom;
        for (const auto& e : w.mac->drive.trace()) {
            if (e.blockLength != 16) continue;
            if (e.block[0] == 0xE1 && e.status == emulator::CommandStatus::Good && !e.faulted)
                readFrom.insert(e.instance);
            if (e.block[0] == 0xE2 || e.block[0] == 0xE3) {
                EXPECT_TRUE(readFrom.count(e.instance)) << c.faults << ": " << e.describe();
            }
        }
        EXPECT_EQ(w.mac->drive.flashModule(8).version, c.code == kStatusNoUpdateNeeded ? "2.00-rootfs" : "1.50-rootfs");
        EXPECT_EQ(w.mac->drive.runningOs(), 0u);
    }
}

}  // namespace
}  // namespace kvr8::mac::test
