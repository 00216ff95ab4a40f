// What an updater promises, held where ordinary events meet: the update data file changed
// while the drive switches, a drive back quickly, a press while a box is open, a drive that
// comes back still needing modules, an unplug while the worker pauses, a refused block.
// Each case replays on virtual time with exact times and the commands the drive received.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/windows/windows_world.h"

namespace kvr8::windows::test {
namespace {


constexpr std::uint64_t kPressMs = 2000;

std::vector<std::string> commandsOf(const emulator::DriveEmulator& drive) {
    std::vector<std::string> out;
    for (const auto& e : drive.trace()) out.push_back(e.name(emulator::Naming::Selector));
    return out;
}

bool sent(const emulator::DriveEmulator& drive, const std::string& command) {
    for (const auto& c : commandsOf(drive))
        if (c == command) return true;
    return false;
}

class Promises : public ::testing::Test {
protected:
    void startAndPress() {
        w.start();
        w.runUntilMs(kPressMs);
        ASSERT_EQ(w.message(), ja(sid::kReadyToUpdate));
        w.platform.click("ButtonVerup_Exec");
        w.runForMs(1);
    }
    void runUntilProgress(ProgressCode code, std::intptr_t slot) {
        const std::pair<ProgressCode, std::intptr_t> wanted{code, slot};
        for (int i = 0; i < 600000; ++i) {
            for (const auto& p : w.progressMessages())
                if (p == wanted) return;
            w.runForMs(1);
        }
        FAIL() << "no progress " << static_cast<unsigned>(code) << " for slot " << slot;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : w.platform.messageBoxes()) out.push_back(b.caption + "/" + b.text);
        return out;
    }

    WindowsWorld w;
};

// --- the file changed while the drive switches into its version-up OS ------------------

struct FileChange {
    const char* name;
    // The file at 3000 ms, while the drive is away; nothing when it is gone.
    std::optional<std::vector<std::uint8_t>> bytes;
    unsigned fileText;  // the message the scan that finds the drive back shows
};

std::vector<std::uint8_t> withLastByteFlipped() {
    auto bytes = releasePackage("2.00", 2);
    bytes.back() ^= 0xFF;
    return bytes;
}

std::vector<std::uint8_t> cutInTheTable() {
    auto bytes = releasePackage("2.00", 2);
    bytes.resize(1000);
    return bytes;
}

class FileChangedDuringTheSwitch : public Promises, public ::testing::WithParamInterface<FileChange> {};

TEST_P(FileChangedDuringTheSwitch, StartsNoWorkerAndFailsTheRun) {
    startAndPress();
    w.runUntilMs(3000);
    if (GetParam().bytes)
        w.files.put(kVdtPath, *GetParam().bytes);
    else
        w.files.remove(kVdtPath);
    w.runUntilMs(120000);

    EXPECT_TRUE(w.progressMessages().empty()) << "no worker";
    EXPECT_FALSE(sent(w.drive, "E3"));
    EXPECT_FALSE(sent(w.drive, "E4/0"));
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        EXPECT_EQ(w.drive.flashModule(slot).version, "1.00." + std::to_string(slot)) << slot;
    EXPECT_EQ(w.drive.runningOs(), 1u) << "left where the switch took it";

    // The scan that finds the drive back shows the file's box and text; the start then
    // reads the file once more, shows the same box, and fails the run.
    const std::string fileBox = ja(sid::kCaptionError) + "/" + ja(GetParam().fileText);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{fileBox, fileBox,
                                                    ja(sid::kCaptionVerupAborted) + "/" + ja(sid::kVerupError)}));
    EXPECT_EQ(w.messagesShown(),
              (std::vector<std::string>{ja(sid::kReadyToUpdate), ja(sid::kVerupRunning), ja(GetParam().fileText),
                                        failureText(sid::kVerupError)}));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    EXPECT_TRUE(w.form().m_bAborted);
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_EQ(w.steps(), "DDDDDD");
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    // No table is kept from a file that is not valid as a whole.
    for (std::uint8_t b : w.form().m_VerupFileHeader) ASSERT_EQ(b, 0);
}

const FileChange kFileChanges[] = {
    {"Removed", std::nullopt, sid::kFileMissing},
    {"ModuleDataChanged", withLastByteFlipped(), sid::kFileCorrupt},
    {"CutInTheTable", cutInTheTable(), sid::kFileCorrupt},
};

INSTANTIATE_TEST_SUITE_P(, FileChangedDuringTheSwitch, ::testing::ValuesIn(kFileChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the file changed after the offer, with no device change to show it ----------------

class FileChangedBeforeThePress : public Promises, public ::testing::WithParamInterface<FileChange> {};

TEST_P(FileChangedBeforeThePress, StartsNothingAndSaysWhy) {
    w.start();
    w.runUntilMs(1500);
    ASSERT_TRUE(w.form().ButtonVerup_Exec.Enabled());
    if (GetParam().bytes)
        w.files.put(kVdtPath, *GetParam().bytes);
    else
        w.files.remove(kVdtPath);
    w.runUntilMs(kPressMs);
    w.drive.clearTrace();
    w.platform.click("ButtonVerup_Exec");
    w.runUntilMs(120000);

    EXPECT_TRUE(commandsOf(w.drive).empty()) << "not even the switch";
    EXPECT_TRUE(w.progressMessages().empty());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{ja(sid::kCaptionError) + "/" + ja(GetParam().fileText)}));
    EXPECT_EQ(w.platform.messageBoxes()[0].atMs, kPressMs);
    EXPECT_EQ(w.messagesShown(), (std::vector<std::string>{ja(sid::kReadyToUpdate), ja(GetParam().fileText)}));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    EXPECT_FALSE(w.form().m_bAborted) << "nothing happened to the drive";
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    for (std::uint8_t b : w.form().m_VerupFileHeader) ASSERT_EQ(b, 0);
}

INSTANTIATE_TEST_SUITE_P(, FileChangedBeforeThePress, ::testing::ValuesIn(kFileChanges),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Promises, AFileThatMatchesTheDriveDuringTheSwitchOffersNoRunInsideIt) {
    startAndPress();
    w.runUntilMs(3000);
    // The drive's own release: nothing to send once it runs its version-up OS.
    w.files.put(kVdtPath, WindowsWorld::oldPackage());
    w.runUntilMs(600000);
    std::vector<std::string> buttonAfterPress;
    for (const auto& c : w.platform.screenLog())
        if (c.atMs > kPressMs && c.control == "ButtonVerup_Exec" && c.property == ui::Property::Enabled)
            buttonAfterPress.push_back(c.value);
    EXPECT_TRUE(buttonAfterPress.empty()) << "the button, off since the press, was never offered";
    EXPECT_EQ(w.progressMessages(), (Progress{{ProgressCode::RunStarted, 0},
                                              {ProgressCode::NormalOsSet, 0},
                                              {ProgressCode::Restarting, 0}}));
    EXPECT_FALSE(sent(w.drive, "E4/0"));
    EXPECT_EQ(w.messagesShown(), (std::vector<std::string>{ja(sid::kReadyToUpdate), ja(sid::kVerupRunning),
                                                           ja(sid::kAllUpdated), ja(sid::kAlreadyUpdated)}));
    EXPECT_TRUE(w.platform.messageBoxes().empty());
    EXPECT_EQ(w.drive.runningOs(), 0u);
}

// --- the drive back within a second of the final restart ------------------------------

TEST_F(Promises, ADriveBackBeforeTheLastCodeIsFoundAtTheLastCode) {
    const emulator::DriveConfig c = w.drive.config();
    w.drive.setTiming(c.writeBaseUs, c.writeUsPerMiB, 500000);
    startAndPress();
    w.runUntilMs(600000);
    const std::uint64_t t8 = w.progressTimeOf(ProgressCode::Restarting);
    ASSERT_GT(t8, 0u);
    // The scan of the restart's device change ran while the worker made its last pause.
    EXPECT_EQ(w.messagesShown(), (std::vector<std::string>{ja(sid::kReadyToUpdate), ja(sid::kVerupRunning),
                                                           ja(sid::kAllUpdated), ja(sid::kAlreadyUpdated)}));
    // The look at code 8: the stale handle, then INQUIRY and the version read on the new one.
    EXPECT_EQ(w.shownAtMs(ja(sid::kAlreadyUpdated)), t8 + 4);
    EXPECT_TRUE(w.platform.messageBoxes().empty());
    EXPECT_FALSE(w.form().TimerRestartTimeout.Enabled());
    EXPECT_FALSE(w.form().m_bAborted);
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_EQ(w.steps(), "gggggB");
    EXPECT_EQ(w.drive.runningOs(), 0u);
}

TEST_F(Promises, ADriveBackJustBeforeTheTimeOutIsFoundByIt) {
    ASSERT_EQ(w.drive.injectFaults("E9#2:late=59500"), "");
    startAndPress();
    w.runUntilMs(600000);
    const std::uint64_t t11 = w.progressTimeOf(ProgressCode::NormalOsSet);
    ASSERT_GT(t11, 0u);
    // Back 59500 ms after the Restart; its scan would come a second later, after the limit.
    EXPECT_EQ(w.shownAtMs(ja(sid::kAlreadyUpdated)), t11 + 60000 + 2);
    // ... where the arrival's own scan shows it once more.
    EXPECT_EQ(w.messagesShown(), (std::vector<std::string>{ja(sid::kReadyToUpdate), ja(sid::kVerupRunning),
                                                           ja(sid::kAllUpdated), ja(sid::kAlreadyUpdated),
                                                           ja(sid::kAlreadyUpdated)}));
    EXPECT_TRUE(w.platform.messageBoxes().empty());
    EXPECT_FALSE(w.form().m_bAborted);
}

// --- a press while a scan's box is open ------------------------------------------------

TEST_F(Promises, APressWhileAScansBoxIsOpenStartsNothing) {
    w.platform.setMessageBoxOpenMs(10000);
    w.start();
    w.runUntilMs(kPressMs);
    ASSERT_TRUE(w.form().ButtonVerup_Exec.Enabled());
    w.files.remove(kVdtPath);
    w.platform.broadcastDeviceChange();
    w.runUntilMs(3010);  // the scan at 3000 ms opens the box of the missing file
    ASSERT_EQ(w.platform.messageBoxes().size(), 1u);
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    w.drive.clearTrace();
    w.platform.click("ButtonVerup_Exec");
    w.runUntilMs(30000);
    EXPECT_TRUE(commandsOf(w.drive).empty());
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_EQ(w.message(), ja(sid::kFileMissing));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
}

// --- a drive back from the final restart still needing modules -------------------------

TEST_F(Promises, ADriveBackStillNeedingModulesIsAFailureNotTheLastMessage) {
    startAndPress();
    runUntilProgress(ProgressCode::NormalOsSet, 0);
    // Another release lands while the drive restarts: what the drive holds is not it.
    w.files.put(kVdtPath, releasePackage("3.00", 3));
    w.runUntilMs(600000);
    const std::uint64_t t8 = w.progressTimeOf(ProgressCode::Restarting);
    ASSERT_GT(t8, 0u);
    EXPECT_EQ(w.messagesShown(), (std::vector<std::string>{ja(sid::kReadyToUpdate), ja(sid::kVerupRunning),
                                                           ja(sid::kAllUpdated), failureText(sid::kVerupError)}));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    ASSERT_EQ(boxTexts(), (std::vector<std::string>{ja(sid::kCaptionVerupAborted) + "/" + ja(sid::kVerupError)}));
    // Found by the scan of the drive's arrival: away 5 s from the restart, then one second.
    EXPECT_EQ(w.platform.messageBoxes()[0].atMs, w.shownAtMs(failureText(sid::kVerupError)));
    // Away 5000 ms from the Restart, the 1000 ms timer, then the scan's INQUIRY and version read.
    EXPECT_EQ(w.platform.messageBoxes()[0].atMs, w.progressTimeOf(ProgressCode::NormalOsSet) + 5000 + 1000 + 2);
    EXPECT_TRUE(w.form().m_bAborted);
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_FALSE(w.form().TimerRestartTimeout.Enabled());
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
}

TEST_F(Promises, AFileGoneWhileTheDriveRestartsIsSaidSoNotTakenForAFailedUpdate) {
    startAndPress();
    runUntilProgress(ProgressCode::NormalOsSet, 0);
    w.files.remove(kVdtPath);
    w.runUntilMs(600000);
    EXPECT_EQ(w.messagesShown(), (std::vector<std::string>{ja(sid::kReadyToUpdate), ja(sid::kVerupRunning),
                                                           ja(sid::kAllUpdated), ja(sid::kFileMissing)}));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{ja(sid::kCaptionError) + "/" + ja(sid::kFileMissing)}));
    EXPECT_FALSE(w.form().m_bAborted);
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_FALSE(w.form().TimerRestartTimeout.Enabled());
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    EXPECT_EQ(w.drive.runningOs(), 0u);
}

// --- an unplug while the worker pauses before the write check --------------------------

TEST_F(Promises, AnUnplugWhileTheWorkerPausesClearsTheDriveAtTheNextScan) {
    const emulator::DriveConfig c = w.drive.config();
    w.drive.setTiming(500000, c.writeUsPerMiB, c.restartAwayUs);
    startAndPress();
    runUntilProgress(ProgressCode::WriteAccepted, 0);
    // The write ends before the first poll, 1000 ms on; the 5000 ms pause follows it.
    const std::uint64_t t5 = w.nowMs();
    w.runUntilMs(t5 + 2000);
    ASSERT_EQ(w.form().LabelCurrentVersion.Caption(), "1.00");
    w.drive.unplug(w.scheduler.nowUs());
    w.runUntilMs(t5 + 3010);  // the scan 1000 ms after the unplug
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "");
    EXPECT_FALSE(w.form().m_bConnected);
    EXPECT_EQ(w.form().m_dwOpenedDrives, 0u);
    EXPECT_NE(w.form().m_hVersionupThread, kNoHandle) << "the worker still pauses";
    EXPECT_EQ(w.message(), ja(sid::kVerupRunning));
    w.runUntilMs(t5 + 10000);
    // The write check on the drive that is gone fails the run.
    EXPECT_EQ(w.progressMessages().back(), (std::pair<ProgressCode, std::intptr_t>{ProgressCode::WriteCheckFailed, 0}));
    EXPECT_EQ(w.message(), failureText(sid::kWriteFailed));
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "");
}

// --- a firmware block the drive refuses ------------------------------------------------

struct RefusedBlock {
    const char* name;
    const char* faults;
    std::size_t slot;  // the module whose block is refused
};

class RefusedBlocks : public Promises, public ::testing::WithParamInterface<RefusedBlock> {};

TEST_P(RefusedBlocks, EndTheRunAtThatBlock) {
    ASSERT_EQ(w.drive.injectFaults(GetParam().faults), "");
    startAndPress();
    w.runUntilMs(300000);
    const std::vector<std::string> commands = commandsOf(w.drive);
    std::size_t refused = commands.size();
    for (std::size_t i = 0, blocks = 0; i < commands.size(); ++i)
        if (commands[i] == "E4/1" && ++blocks == GetParam().slot + 1) refused = i;
    ASSERT_LT(refused, commands.size());
    // Nothing after the refused block but the scans' lookups.
    for (std::size_t i = refused + 1; i < commands.size(); ++i)
        EXPECT_TRUE(commands[i] == "INQ" || commands[i] == "E1") << i << ": " << commands[i];
    EXPECT_EQ(w.progressMessages().back(), (std::pair<ProgressCode, std::intptr_t>{ProgressCode::RunFailed, 0}));
    EXPECT_EQ(w.message(), failureText(sid::kVerupError));
    EXPECT_EQ(w.drive.flashModule(GetParam().slot).version, "1.00." + std::to_string(GetParam().slot));
}

INSTANTIATE_TEST_SUITE_P(, RefusedBlocks,
                         ::testing::Values(RefusedBlock{"FirstModule", "E4/1#1:check=5/24/00", 0},
                                           RefusedBlock{"ThirdModule", "E4/1#3:check=3/0C/00", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr8::windows::test
