// The run from the button to the drive's return: the switch into the version-up OS on the
// window's thread, the worker's progress codes and what the window makes of them, each
// failure's text and box, the restart time-out, and the rules on closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "tests/windows/windows_world.h"

namespace kvr8::windows::test {
namespace {

// Which step label becomes the bold one, in order.
class StepLog : public ui::ChangeObserver {
public:
    // Registers itself with the form on construction and unregisters in the destructor, so a
    // StepLog must not outlive the form. For that reason a test resets it before the program ends.
    explicit StepLog(TForm_Main& form) : form_(form) { form_.addObserver(*this); }
    ~StepLog() override { form_.removeObserver(*this); }
    // Only font changes count. A label's index is appended each time its font changes while bold,
    // so a label bolded twice appears twice, and a label set back to normal adds nothing.
    void changed(ui::Component& c, ui::Property p) override {
        if (p != ui::Property::Font) return;
        for (std::size_t k = 0; k < form_.StepLabels.size(); ++k)
            if (form_.StepLabels[k] == &c && form_.StepLabels[k]->Font().bold) steps.push_back(static_cast<int>(k));
    }
    std::vector<int> steps;

private:
    TForm_Main& form_;
};

// Builds the progress of a full run as (code, slot) pairs. It starts with RunStarted, then every
// kModuleCodes entry for slot 0, then for slot 1, and so on up to slot 8, then NormalOsSet and
// Restarting. Codes that are not per module carry slot 0.
Progress successfulProgress() {
    Progress p{{ProgressCode::RunStarted, 0}};
    for (std::intptr_t s = 0; s < 9; ++s)
        for (ProgressCode code : kModuleCodes) p.emplace_back(code, s);
    p.emplace_back(ProgressCode::NormalOsSet, 0);
    p.emplace_back(ProgressCode::Restarting, 0);
    return p;
}

class Run : public ::testing::Test {
protected:
    // Starts the program, lets the first scan offer the update, and presses the button at 2000 ms.
    void startAndPress() {
        // The assertion at 1000 ms stops the test if the first scan has not offered the update.
        // StepLog is attached only afterwards, so anything bolded during start-up is not recorded.
        w.start();
        w.runUntilMs(1000);
        ASSERT_EQ(w.message(), ja(sid::kReadyToUpdate));
        steps = std::make_unique<StepLog>(w.form());
        w.runUntilMs(2000);
        w.platform.click("ButtonVerup_Exec");
        // One more millisecond lets the click be handled, so callers see the state right after the
        // press.
        w.runForMs(1);
    }
    // Returns the recorded dispatch time of a progress code. The tests treat 0 as not yet
    // dispatched and poll on it.
    std::uint64_t dispatchTimeOf(ProgressCode code) const { return w.progressTimeOf(code); }

    WindowsWorld w;
    std::unique_ptr<StepLog> steps;
};

TEST_F(Run, FullUpdateFromButtonToStepSix) {
    startAndPress();
    EXPECT_EQ(w.message(), ja(sid::kVerupRunning));
    // One letter per step label. Right after the press the first is marked B; at the end the last
    // is.
    EXPECT_EQ(w.steps(), "Bggggg");
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Switching);

    // 600000 ms covers the whole nine-slot run. After it the worker handle must be gone, the
    // restart timer off, and the current version read back from the drive.
    w.runUntilMs(600000);
    EXPECT_EQ(w.progressMessages(), successfulProgress());
    EXPECT_EQ(steps->steps, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(w.message(), ja(sid::kAlreadyUpdated));
    EXPECT_EQ(w.steps(), "gggggB");
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_FALSE(w.form().m_bAborted);
    EXPECT_EQ(w.form().m_hVersionupThread, kNoHandle);
    EXPECT_FALSE(w.form().TimerRestartTimeout.Enabled());
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "2.00");
    EXPECT_TRUE(w.platform.messageBoxes().empty());
    // Every slot must hold "2.00." followed by its slot number, e.g. "2.00.3" for slot 3.
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        EXPECT_EQ(w.drive.flashModule(slot).version, "2.00." + std::to_string(slot)) << slot;
    EXPECT_EQ(w.drive.runningOs(), 0u);
    // Two restarts: one for the switch into the version-up OS and one after NormalOsSet. A drive
    // already in that OS restarts once, as a later test shows.
    EXPECT_EQ(w.drive.restarts(), 2u);

    // What the user read, in order.
    EXPECT_EQ(w.messagesShown(), (std::vector<std::string>{ja(sid::kReadyToUpdate), ja(sid::kVerupRunning),
                                                           ja(sid::kAllUpdated), ja(sid::kAlreadyUpdated)}));
}

TEST_F(Run, TheWorkerIsStartedOnlyOnceTheDriveRunsItsVersionUpOs) {
    startAndPress();
    w.runUntilMs(600000);
    const auto trace = w.drive.trace();
    // E2/1 and E9 from the window, then the worker's VerupStart on the drive's new instance.
    std::vector<std::string> head;
    emulator::InstanceId firstInstance = 0, workerInstance = 0;
    // Keeps the first four characters of each 0xE2, 0xE9 or 0xE3 entry in trace order.
    // firstInstance is taken only while head is still empty, so it is the instance of the first
    // entry if that entry is 0xE2. workerInstance ends as the instance of the last 0xE3.
    for (const auto& e : trace) {
        if (e.operation() == 0xE2 && head.empty()) firstInstance = e.instance;
        if (e.operation() == 0xE2 || e.operation() == 0xE9 || e.operation() == 0xE3)
            head.push_back(e.describe().substr(0, 4));
        if (e.operation() == 0xE3) workerInstance = e.instance;
    }
    // At least three entries are required before indexing head[2].
    ASSERT_GE(head.size(), 3u);
    EXPECT_EQ(head[0].substr(0, 2), "E2");
    EXPECT_EQ(head[1].substr(0, 2), "E9");
    EXPECT_EQ(head[2].substr(0, 2), "E3");
    EXPECT_NE(firstInstance, workerInstance);
    // Code 8 follows code 11 after the restart command and the 1000 ms pause.
    EXPECT_EQ(dispatchTimeOf(ProgressCode::Restarting) - dispatchTimeOf(ProgressCode::NormalOsSet),
              1000 + w.drive.config().commandUs / 1000);
}

// name becomes the test-name suffix. faults is the fault string the drive must accept, and the
// test asserts that injectFaults returns an empty string for it. code is the last progress code
// expected, and text is the string id of the red failure message.
struct FailureCase {
    const char* name;
    const char* faults;
    ProgressCode code;
    unsigned text;
};

// Reuses the Run fixture, so startAndPress and the step log work the same for every failure case.
class RunFailures : public Run, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailures, ShowTheirTextInRedThenTheBoxOnceTheWorkerHasEnded) {
    // Faults are injected before start so they are in place for the whole run.
    ASSERT_EQ(w.drive.injectFaults(GetParam().faults), "");
    startAndPress();
    w.runUntilMs(300000);
    const Progress progress = w.progressMessages();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().first, GetParam().code);
    EXPECT_EQ(w.message(), failureText(GetParam().text));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    EXPECT_TRUE(w.form().m_bAborted);
    EXPECT_EQ(w.form().m_hVersionupThread, kNoHandle);
    ASSERT_EQ(w.platform.messageBoxes().size(), 1u);
    const auto& box = w.platform.messageBoxes()[0];
    EXPECT_EQ(box.caption, ja(sid::kCaptionVerupAborted));
    EXPECT_EQ(box.text, ja(sid::kVerupError));
    EXPECT_EQ(box.flags, kMbIconError | kMbTopmost);
    // The box opens at the dispatch time of the final code, during the window's handling of it.
    EXPECT_EQ(box.atMs, dispatchTimeOf(GetParam().code));
    EXPECT_EQ(box.threadHandlesOpen, 0u) << "the box comes after the worker was joined";
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());

    // Aborted for the rest of the run: the drive's comings and goings update its lines only.
    const std::string steps = w.steps();
    // Unplugging must empty the current-version label and plugging must fill it again, so scans
    // still run. The message, the disabled button, the steps and the single box stay as the
    // failure left them.
    w.drive.unplug(w.scheduler.nowUs());
    w.runForMs(2000);
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "");
    w.drive.plug(w.scheduler.nowUs());
    w.runForMs(2000);
    EXPECT_FALSE(w.form().LabelCurrentVersion.Caption().empty());
    EXPECT_EQ(w.message(), failureText(GetParam().text));
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    EXPECT_EQ(w.steps(), steps);
    EXPECT_EQ(w.platform.messageBoxes().size(), 1u);
}

// TransferCheck and WriteCheck end in the worker with their own codes and texts. BlockTransfer,
// VerupStart and FinalBootOs all end with RunFailed and the general error text.
INSTANTIATE_TEST_SUITE_P(, RunFailures,
                         ::testing::Values(FailureCase{"TransferCheck", "E5#1:size", ProgressCode::TransferCheckFailed,
                                                       sid::kTransferFailed},
                                           FailureCase{"WriteCheck", "E8#1:checksum", ProgressCode::WriteCheckFailed,
                                                       sid::kWriteFailed},
                                           FailureCase{"BlockTransfer", "E4/1#1:fail", ProgressCode::RunFailed,
                                                       sid::kVerupError},
                                           FailureCase{"VerupStart", "E3#1:fail", ProgressCode::RunFailed,
                                                       sid::kVerupError},
                                           FailureCase{"FinalBootOs", "E2#2:fail", ProgressCode::RunFailed,
                                                       sid::kVerupError}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run, DriveThatDoesNotComeBackTimesOutSixtySecondsAfterCodeEleven) {
    ASSERT_EQ(w.drive.injectFaults("E9#2:never-return"), "");
    startAndPress();
    w.runUntilMs(400000);
    // t11 is the dispatch time of NormalOsSet; the restart time-out counts from it. It must be
    // nonzero, or the box time below would be checked against 60000 alone.
    const std::uint64_t t11 = dispatchTimeOf(ProgressCode::NormalOsSet);
    ASSERT_GT(t11, 0u);
    // Restarting is the last progress, so the failure here is raised by the window's timer and not
    // by a worker code.
    EXPECT_EQ(w.progressMessages().back().first, ProgressCode::Restarting);
    ASSERT_EQ(w.platform.messageBoxes().size(), 1u);
    EXPECT_EQ(w.platform.messageBoxes()[0].atMs, t11 + 60000);
    EXPECT_EQ(w.platform.messageBoxes()[0].caption, ja(sid::kCaptionVerupAborted));
    EXPECT_EQ(w.message(), failureText(sid::kVerupError));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_TRUE(w.form().m_bAborted);
    // The timer is switched off once it has fired.
    EXPECT_FALSE(w.form().TimerRestartTimeout.Enabled());
}

TEST_F(Run, ADriveBackAfterTheTimeOutShowsNothingNew) {
    // The drive does come back, but only after the time-out. The shown version becomes 2.00, yet
    // no second box appears and the failure text stays.
    ASSERT_EQ(w.drive.injectFaults("E9#2:late=70000"), "");
    startAndPress();
    w.runUntilMs(600000);
    EXPECT_EQ(w.platform.messageBoxes().size(), 1u);
    EXPECT_EQ(w.message(), failureText(sid::kVerupError));
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "2.00");
}

TEST_F(Run, ASwitchIntoTheVersionUpOsThatNeverCompletesFailsBeforeAnyWorker) {
    ASSERT_EQ(w.drive.injectFaults("E9#1:never-return"), "");
    startAndPress();
    w.runUntilMs(100000);
    // No progress at all means no worker was ever started.
    EXPECT_TRUE(w.progressMessages().empty());
    ASSERT_EQ(w.platform.messageBoxes().size(), 1u);
    EXPECT_EQ(w.platform.messageBoxes()[0].text, ja(sid::kVerupError));
    // The wait gives up on its first poll after more than 60000 ms.
    EXPECT_GT(w.platform.messageBoxes()[0].atMs, 62000u);
    EXPECT_LE(w.platform.messageBoxes()[0].atMs, 64100u);
    EXPECT_EQ(w.message(), failureText(sid::kVerupError));
    // The step labels return to their look before any run.
    EXPECT_EQ(w.steps(), "DDDDDD");
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_TRUE(w.form().m_bAborted);
}

TEST_F(Run, AThreadThatCannotBeCreatedFailsTheStart) {
    // With thread creation refused, the start fails with one box and no progress.
    w.platform.refuseThreads();
    startAndPress();
    w.runUntilMs(100000);
    EXPECT_TRUE(w.progressMessages().empty());
    EXPECT_EQ(w.platform.messageBoxes().size(), 1u);
    EXPECT_EQ(w.message(), failureText(sid::kVerupError));
    EXPECT_TRUE(w.form().m_bAborted);
}

TEST_F(Run, ClosingIsRefusedWhileSwitchingAndWhileTheWorkerRuns) {
    startAndPress();
    w.platform.requestClose();  // phase 1
    w.runUntilMs(2500);
    ASSERT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Switching);
    while (w.progressMessages().empty()) w.runForMs(100);
    ASSERT_NE(w.form().m_hVersionupThread, kNoHandle);
    w.platform.requestClose();  // worker running
    w.runForMs(100);
    EXPECT_FALSE(w.programEnded());
    // A second start while the worker exists does nothing.
    EXPECT_FALSE(w.form().CreateVersionupThread());
    w.runUntilMs(600000);
    EXPECT_EQ(w.message(), ja(sid::kAlreadyUpdated));
    EXPECT_FALSE(w.programEnded());
}

TEST_F(Run, ClosingIsAllowedWhileWaitingForTheRestartedDrive) {
    startAndPress();
    while (dispatchTimeOf(ProgressCode::Restarting) == 0) w.runForMs(100);
    ASSERT_EQ(w.form().m_nUpdatePhase, UpdatePhase::AwaitingRestart);
    steps.reset();  // the form goes with the program
    w.platform.requestClose();
    w.runUntilEnded(1000);
    ASSERT_TRUE(w.programEnded());
    EXPECT_EQ(w.exitCode(), 0);
}

TEST_F(Run, ProgressForASlotOfNineOrMoreIsIgnoredEvenWhenFinal) {
    w.start();
    w.runUntilMs(1000);
    // Posts two final codes by hand with slots 9 and 12 in lParam. The window must drop both,
    // leaving the ready message, the aborted flag and the box list unchanged.
    ASSERT_TRUE(w.platform.postMessage(w.form().windowHandle(), kVerupProgressMessage,
                                         static_cast<std::uintptr_t>(ProgressCode::RunFailed), 9));
    ASSERT_TRUE(w.platform.postMessage(w.form().windowHandle(), kVerupProgressMessage,
                                         static_cast<std::uintptr_t>(ProgressCode::TransferCheckFailed), 12));
    w.runUntilMs(2000);
    EXPECT_EQ(w.message(), ja(sid::kReadyToUpdate));
    EXPECT_FALSE(w.form().m_bAborted);
    EXPECT_TRUE(w.platform.messageBoxes().empty());
}

TEST_F(Run, DriveAlreadyInItsVersionUpOsWithNothingToSendIsJustRestarted) {
    // All modules up to date and running OS 1, the version-up OS, leave nothing to send. The
    // progress goes straight from RunStarted to NormalOsSet and Restarting, with no 0xE4 operation
    // and one restart.
    w.flashUpToDate();
    w.drive.setRunningOs(1);
    startAndPress();
    w.runUntilMs(600000);
    EXPECT_EQ(w.progressMessages(), (Progress{{ProgressCode::RunStarted, 0},
                                              {ProgressCode::NormalOsSet, 0},
                                              {ProgressCode::Restarting, 0}}));
    for (const auto& e : w.drive.trace()) EXPECT_NE(e.operation(), 0xE4) << e.describe();
    EXPECT_EQ(w.drive.restarts(), 1u);
    EXPECT_EQ(w.message(), ja(sid::kAlreadyUpdated));
    EXPECT_EQ(w.steps(), "gggggB");
}

TEST_F(Run, OnlyTheDeviceTreesLeftToSendInTheVersionUpOs) {
    w.flashUpToDate();
    // Only slots 3 and 4 get old versions, so only those two slots produce module codes.
    w.drive.setFlashModule(3, 0x1111, "0.90.3");
    w.drive.setFlashModule(4, 0x2222, "0.90.4");
    w.drive.setRunningOs(1);
    startAndPress();
    w.runUntilMs(600000);
    Progress expected{{ProgressCode::RunStarted, 0}};
    for (std::intptr_t s : {3, 4})
        for (ProgressCode code : kModuleCodes) expected.emplace_back(code, s);
    expected.emplace_back(ProgressCode::NormalOsSet, 0);
    expected.emplace_back(ProgressCode::Restarting, 0);
    EXPECT_EQ(w.progressMessages(), expected);
    // Compared with steps 0 to 5 of the full run, steps 2 and 3 are never bolded when the drive
    // starts in its version-up OS.
    EXPECT_EQ(steps->steps, (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(w.drive.flashModule(3).version, "2.00.3");
    EXPECT_EQ(w.message(), ja(sid::kAlreadyUpdated));
}

TEST_F(Run, CommandsOfTheRunGoOnlyToTheFirstUnit) {
    w.drive.setUnits({emulator::Identity::firstUnit(), emulator::Identity::secondUnit()});
    // A second unit is added on drive letter F. Every operation code from 0xE2 up must still be
    // addressed to unit 0.
    w.platform.attachDrive(w.drive, 'F', 1);
    startAndPress();
    w.runUntilMs(600000);
    EXPECT_EQ(w.message(), ja(sid::kAlreadyUpdated));
    for (const auto& e : w.drive.trace()) {
        if (e.operation() >= 0xE2) {
            EXPECT_EQ(e.unit, 0u) << e.describe();
        }
    }
}

TEST(RunDeterminism, TwoRunsOfTheSameScenarioAreAlikeToTheMillisecond) {
    // Builds a fresh world each time and lists every dispatched message as time:message:wParam and
    // every trace entry as its microsecond time and description.
    auto timeline = [] {
        WindowsWorld w;
        w.start();
        w.runUntilMs(2000);
        w.platform.click("ButtonVerup_Exec");
        w.runUntilMs(600000);
        std::vector<std::string> out;
        for (const auto& d : w.platform.dispatched())
            out.push_back(std::to_string(d.atMs) + ":" + std::to_string(d.message.message) + ":" +
                          std::to_string(d.message.wParam));
        for (const auto& e : w.drive.trace()) out.push_back(std::to_string(e.timeUs) + " " + e.describe());
        return out;
    };
    const auto first = timeline();
    // More than 100 entries keeps the comparison from passing on two empty timelines.
    EXPECT_GT(first.size(), 100u);
    EXPECT_EQ(first, timeline());
}

TEST(HostFolders, ThePackageIsFoundThroughADriveLetterMappedOntoAFolder) {
    package::test::TempFolder folder;
    const auto dir = folder.path() / "pkg";
    std::filesystem::create_directories(dir);
    {
        // Writes a package info file naming update.vdt, plus the package bytes, into a real
        // temporary folder. The block closes both streams so the data is flushed before the
        // program reads it.
        std::ofstream ifo(dir / "filename.ifo", std::ios::binary);
        ifo << "[DATA]\r\nFileName=update.vdt\r\n";
        const auto bytes = releasePackage("2.00", 2);
        std::ofstream vdt(dir / "update.vdt", std::ios::binary);
        vdt.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    WindowsWorld w;
    package::DriveMappedFileSystem files;
    files.mapDrive('D', folder.path().string());
    w.platform.useFileSystem(files);
    w.platform.setCurrentDirectory("D:\\pkg");
    w.start();
    w.runUntilMs(1000);
    EXPECT_EQ(w.form().m_asVerupFileName, "D:\\pkg\\update.vdt");
    EXPECT_EQ(w.message(), ja(sid::kReadyToUpdate));
    EXPECT_EQ(w.form().LabelUpdateVersion.Caption(), "2.00");
}

}  // namespace
}  // namespace kvr8::windows::test
