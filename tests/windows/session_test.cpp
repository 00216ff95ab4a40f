// The window and the system around it: message boxes owned by the window (which cannot be
// used while one is open), the end of the session refused exactly while a run is in
// progress, the system kept awake for just as long, and a worker that ends by an exception.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/windows/windows_world.h"
#include "update/progress.h"

namespace kvr8::windows::test {
namespace {

std::uint64_t dispatchTimeOf(const sim::SimPlatform& platform, std::uint32_t message, std::uintptr_t wParam = 0) {
    for (const auto& d : platform.dispatched())
        if (d.message.message == message && (message == sim::kSimButtonClick || d.message.wParam == wParam))
            return d.atMs;
    return 0;
}

std::vector<std::string> systemEvents(const sim::SimPlatform& platform) {
    std::vector<std::string> out;
    for (const auto& r : platform.systemLog()) out.push_back(std::to_string(r.atMs) + " " + r.what);
    return out;
}

// --- message boxes ----------------------------------------------------------------------

struct BoxCase {
    const char* name;
    const char* faults;
    bool refuseAccess;
    bool removeFile;
};

class OwnedBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(OwnedBoxes, EveryBoxBelongsToTheWindow) {
    WindowsWorld w;
    if (*GetParam().faults) {
        ASSERT_EQ(w.drive.injectFaults(GetParam().faults), "");
    }
    if (GetParam().refuseAccess) w.platform.refuseAccess('E');
    if (GetParam().removeFile) w.files.remove(kVdtPath);
    w.start();
    w.runUntilMs(2000);
    w.platform.click("ButtonVerup_Exec");
    w.runUntilMs(300000);
    ASSERT_FALSE(w.platform.messageBoxes().empty());
    EXPECT_NE(w.form().windowHandle(), 0u);
    for (const auto& box : w.platform.messageBoxes()) EXPECT_EQ(box.owner, w.form().windowHandle()) << box.text;
}

INSTANTIATE_TEST_SUITE_P(, OwnedBoxes,
                         ::testing::Values(BoxCase{"AccessDenied", "", true, false},
                                           BoxCase{"FileMissing", "", false, true},
                                           BoxCase{"RunFailed", "E3#1:fail", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OwnedBox, APressWhileItIsOpenDoesNothing) {
    WindowsWorld w;
    w.start();
    w.runUntilMs(1000);
    ASSERT_TRUE(w.form().ButtonVerup_Exec.Enabled());
    // A second drive letter that may not be opened: the next scan's box opens at 2000 ms.
    w.platform.attachDrive(w.drive, 'F');
    w.platform.refuseAccess('F');
    w.platform.setMessageBoxOpenMs(3000);
    w.platform.broadcastDeviceChange();
    w.runUntilMs(2500);
    ASSERT_EQ(w.platform.messageBoxes().size(), 1u);
    ASSERT_TRUE(w.platform.windowDisabled());
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled()) << "the scan turns the button off first";
    // The owned box must hold on its own, as if the button were still on.
    w.form().ButtonVerup_Exec.setEnabled(true);
    w.platform.click("ButtonVerup_Exec");
    w.platform.requestClose();
    w.runUntilMs(10000);
    EXPECT_FALSE(w.platform.windowDisabled());
    EXPECT_EQ(w.form().m_nUpdatePhase, UpdatePhase::Idle);
    EXPECT_TRUE(w.platform.systemLog().empty()) << "no run started";
    for (const auto& e : w.drive.trace()) EXPECT_NE(e.operation(), 0xE2) << e.describe();
    EXPECT_FALSE(w.programEnded());
}

// --- the end of the session and sleep -----------------------------------------------------

// Starts the program and presses the button at 2000 ms, when the first scan has offered the update.
void startAndPress(WindowsWorld& w) {
    w.start();
    w.runUntilMs(2000);
    ASSERT_EQ(w.message(), ja(sid::kReadyToUpdate));
    w.platform.click("ButtonVerup_Exec");
}

struct RunEnd {
    const char* name;
    const char* faults;
    bool refuseThreads;
    // The final code whose handling ends the run; none for a run that never got its worker,
    // which ends with the failure box.
    std::optional<ProgressCode> finalCode;
};

class RunEnds : public ::testing::TestWithParam<RunEnd> {};

TEST_P(RunEnds, KeepAwakeAndTheReasonAreHeldExactlyWhileTheRunIsInProgress) {
    WindowsWorld w;
    if (*GetParam().faults) {
        ASSERT_EQ(w.drive.injectFaults(GetParam().faults), "");
    }
    if (GetParam().refuseThreads) w.platform.refuseThreads();
    startAndPress(w);
    w.runForMs(1);
    EXPECT_TRUE(w.form().RunInProgress());
    EXPECT_TRUE(w.platform.keepingAwake());
    EXPECT_EQ(w.platform.shutdownBlockReason(), ja(sid::kEndSessionRefused));

    w.runUntilMs(300000);
    const std::uint64_t pressedAt = dispatchTimeOf(w.platform, sim::kSimButtonClick);
    std::uint64_t endedAt = 0;
    if (GetParam().finalCode) {
        endedAt = dispatchTimeOf(w.platform, kVerupProgressMessage, static_cast<std::uintptr_t>(*GetParam().finalCode));
    } else {
        ASSERT_EQ(w.platform.messageBoxes().size(), 1u);
        endedAt = w.platform.messageBoxes()[0].atMs;
    }
    ASSERT_GT(endedAt, pressedAt);
    EXPECT_EQ(systemEvents(w.platform), (std::vector<std::string>{std::to_string(pressedAt) + " keep-awake on",
                                                                  std::to_string(endedAt) + " keep-awake off"}));
    EXPECT_FALSE(w.form().RunInProgress());
    EXPECT_FALSE(w.platform.keepingAwake());
    EXPECT_FALSE(w.platform.shutdownBlockReason().has_value());
}

INSTANTIATE_TEST_SUITE_P(, RunEnds,
                         ::testing::Values(RunEnd{"Success", "", false, ProgressCode::Restarting},
                                           RunEnd{"TransferCheckFailed", "E5#1:size", false,
                                                  ProgressCode::TransferCheckFailed},
                                           RunEnd{"WriteCheckFailed", "E8#1:checksum", false,
                                                  ProgressCode::WriteCheckFailed},
                                           RunEnd{"WorkerFailed", "E4/1#1:fail", false, ProgressCode::RunFailed},
                                           RunEnd{"SwitchNeverCompletes", "E9#1:never-return", false, std::nullopt},
                                           RunEnd{"NoThread", "", true, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The system asks every half second from the press on; the first "yes" ends the program.
TEST(EndOfSession, IsRefusedUntilTheWorkerIsReleasedAndNeverEndsTheRunMidFlash) {
    WindowsWorld w;
    startAndPress(w);
    std::vector<bool> inProgressWhenAsked;
    while (!w.programEnded() && w.nowMs() < 300000) {
        w.runForMs(500);
        if (w.programEnded()) break;
        inProgressWhenAsked.push_back(w.form().RunInProgress());
        w.platform.endSession();
    }
    ASSERT_TRUE(w.programEnded());
    EXPECT_EQ(w.exitCode(), 0);
    const auto& log = w.platform.systemLog();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.front().what, "keep-awake on");
    EXPECT_EQ(log.back().what, "end-session allowed");
    std::size_t refused = 0;
    for (const auto& r : log) refused += r.what == "end-session refused";
    // Every question asked while the run was in progress was refused, and only those.
    std::size_t asked = 0;
    for (bool b : inProgressWhenAsked) asked += b;
    EXPECT_EQ(refused, asked);
    EXPECT_GT(refused, 10u);
    // The session ended after the last module was written and the drive told to restart.
    const std::uint64_t restartingAt = dispatchTimeOf(w.platform, kVerupProgressMessage, 8);
    ASSERT_GT(restartingAt, 0u);
    EXPECT_GE(log.back().atMs, restartingAt);
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        EXPECT_EQ(w.drive.flashModule(slot).version, "2.00." + std::to_string(slot)) << slot;
}

TEST(EndOfSession, OfAnIdleWindowEndsTheProgramReleasingEverything) {
    WindowsWorld w;
    w.start();
    w.runUntilMs(2000);
    w.platform.endSession();
    w.runUntilEnded(1000);
    ASSERT_TRUE(w.programEnded());
    EXPECT_EQ(w.exitCode(), 0);
    EXPECT_EQ(systemEvents(w.platform), (std::vector<std::string>{"2000 end-session allowed"}));
    EXPECT_EQ(w.platform.openDeviceHandles(), 0u);
    EXPECT_FALSE(w.platform.notificationRegistered());
}

TEST(EndOfSession, IsAnsweredWhileABoxIsOpen) {
    WindowsWorld w;
    w.platform.refuseAccess('E');
    w.platform.setMessageBoxOpenMs(5000);
    w.start();
    w.runUntilMs(1000);
    ASSERT_TRUE(w.platform.windowDisabled());
    w.platform.endSession();
    w.runUntilEnded(1000);
    EXPECT_TRUE(w.programEnded());
    EXPECT_EQ(systemEvents(w.platform), (std::vector<std::string>{"1000 end-session allowed"}));
}

// --- a worker that ends by an exception ---------------------------------------------------

// Posting one chosen progress code throws, as a failing system library might.
class ThrowingPostPlatform : public sim::SimPlatform {
public:
    using sim::SimPlatform::SimPlatform;
    ProgressCode throwAtCode = ProgressCode::RunStarted;
    bool thrown = false;
    bool postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) override {
        if (message == kVerupProgressMessage && wParam == static_cast<std::uintptr_t>(throwAtCode) && !thrown) {
            thrown = true;
            throw std::runtime_error("out of message queue");
        }
        return sim::SimPlatform::postMessage(window, message, wParam, lParam);
    }
};

class WorkerException : public ::testing::TestWithParam<ProgressCode> {
protected:
    WorkerException() : platform(world.scheduler) { world.equip(platform); }
    // The program's thread goes before the platform it uses.
    ~WorkerException() override { world.scheduler.shutdown(); }

    WindowsWorld world;
    ThrowingPostPlatform platform;
    int exitCode = 12345;
};

TEST_P(WorkerException, StillEndsTheRunWithAFailureAndTheWindowCanClose) {
    platform.throwAtCode = GetParam();
    const auto program = world.scheduler.spawn([this] { exitCode = KVR8UpdateMain(platform); }, "window");
    world.scheduler.sleepUntil(2000 * 1000);
    platform.click("ButtonVerup_Exec");
    world.scheduler.sleepUntil(300000ull * 1000);
    ASSERT_TRUE(platform.thrown);

    std::vector<std::uintptr_t> finals;
    for (const auto& d : platform.dispatched())
        if (d.message.message == kVerupProgressMessage && update::isFinalProgressCode(static_cast<std::uint32_t>(d.message.wParam)))
            finals.push_back(d.message.wParam);
    EXPECT_EQ(finals, (std::vector<std::uintptr_t>{static_cast<std::uintptr_t>(ProgressCode::RunFailed)}));
    auto* form = dynamic_cast<TForm_Main*>(platform.form());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->MemoVerupMessage.Text(), failureText(sid::kVerupError));
    EXPECT_EQ(form->m_hVersionupThread, kNoHandle);
    EXPECT_FALSE(platform.keepingAwake());
    ASSERT_EQ(platform.messageBoxes().size(), 1u);
    EXPECT_EQ(platform.messageBoxes()[0].caption, ja(sid::kCaptionVerupAborted));

    platform.requestClose();
    world.scheduler.sleepUntil(301000ull * 1000);
    EXPECT_TRUE(world.scheduler.finished(program));
    EXPECT_EQ(exitCode, 0);
}

// VerupStart accepted, the first transfer, the normal OS set.
INSTANTIATE_TEST_SUITE_P(, WorkerException,
                         ::testing::Values(ProgressCode::RunStarted, ProgressCode::TransferBegins,
                                           ProgressCode::NormalOsSet));

}  // namespace
}  // namespace kvr8::windows::test
