/*
 * Builds a rig for each run: an in-memory file system holding the info file and the 2.00 package,
 * a drive restored from the snapshot as letter E, a CD-ROM as D, and a session. It starts the
 * program, reads the button at 2000 ms, arms the drive and clicks. Virtual time then advances in 1
 * s steps until a box appears or the memo offers or reports the update, with a cap of 900 s after
 * the press. The memo text becomes a verdict by id, and 90 s more catch late changes and commands.
 * The drive is captured before the rig is torn down.
 */
#include "tests/robustness/windows_program.h"

#include <memory>

#include "tests/windows/windows_world.h"
#include "tests/robustness/verdicts.h"

namespace kvr8::robustness {
namespace {

using windows::test::failureText;
using windows::test::ja;
namespace sid = windows::sid;

constexpr std::uint64_t kPressMs = 2000;
constexpr std::uint64_t kRunLimitMs = 900000;
// After the outcome: longer than the restart time-out, to catch anything sent late.
constexpr std::uint64_t kAfterRunMs = 90000;

// The verdict as the expectations name it: the text shown, by its id.
std::string verdictOf(const std::string& message) {
    // Status texts are matched in their ja form and failures through failureText; an unknown text
    // is kept whole, so it surfaces as an unexpected verdict.
    for (unsigned id : {sid::kAlreadyUpdated, sid::kReadyToUpdate})
        if (message == ja(id)) return verdict::windowsText(id);
    for (unsigned id : {sid::kVerupError, sid::kTransferFailed, sid::kWriteFailed})
        if (message == failureText(id)) return verdict::windowsText(id);
    return "text: " + message;
}

// Each slot must hold "2.00." followed by its number, for example "2.00.3" in slot 3, and OS 0
// must be both selected and running.
bool holdsNewRelease(const emulator::DriveEmulator& drive) {
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        if (drive.flashModule(slot).version != "2.00." + std::to_string(slot)) return false;
    return drive.selectedBootOs() == 0 && drive.runningOs() == 0;
}

// The program and what it runs on; the session goes first.
struct Rig {
    package::MemoryFileSystem files;
    emulator::DriveEmulator drive;
    std::unique_ptr<windows::sim::WindowsSession> session;

    explicit Rig(const DriveSnapshot& state) {
        restore(drive, state);
        files.put(windows::test::kIfoPath, std::string("[DATA]\r\nFileName=update.vdt\r\n"));
        files.put(windows::test::kVdtPath, windows::test::releasePackage("2.00", 2));
        session = std::make_unique<windows::sim::WindowsSession>(std::make_shared<windows::sim::MutexRegistry>());
        auto& platform = session->platform();
        platform.useFileSystem(files);
        platform.setCurrentDirectory(windows::test::kDirectory);
        platform.setModuleFileName(std::string(windows::test::kDirectory) + "\\KVR8Update.exe");
        platform.attachDrive(drive, 'E');
        platform.addLetter('D', windows::kDriveCdRom);
    }
    // The session is reset explicitly, so it ends while the drive and files it uses still exist.
    ~Rig() { session.reset(); }

    windows::TForm_Main* form() { return session->form(); }
    // Empty when there is no form.
    std::string message() { return form() ? form()->MemoVerupMessage.Text() : std::string(); }
};

}  // namespace

DriveSnapshot windowsOldDrive() {
    emulator::DriveEmulator drive;
    const auto bytes = windows::test::releasePackage("1.00", 1);
    drive.loadFlashFromPackage(bytes.data(), bytes.size());
    return powerCycle(drive);
}

RunOutcome runWindowsProgram(const DriveSnapshot& state, const Arming& arm) {
    RunOutcome out;
    {
        Rig rig(state);
        rig.session->start();
        rig.session->runUntilMs(kPressMs);
        out.buttonEnabled = rig.form() && rig.form()->ButtonVerup_Exec.Enabled();
        if (out.buttonEnabled) {
            rig.drive.clearTrace();
            out.pressUs = rig.session->scheduler().nowUs();
            if (arm) arm(rig.drive, out.pressUs);
            rig.session->platform().click("ButtonVerup_Exec");
            const auto& boxes = rig.session->platform().messageBoxes();
            // The limit is absolute session time: the press comes at 2000 ms, so the loop stops by
            // 902000 ms, 900 s after it.
            while (rig.session->nowMs() < kPressMs + kRunLimitMs) {
                rig.session->runForMs(1000);
                const std::string shown = rig.message();
                // boxes is a reference, so each check sees boxes shown during the last step.
                if (!boxes.empty() || shown == ja(sid::kAlreadyUpdated) || shown == ja(sid::kReadyToUpdate)) break;
            }
            out.endUs = rig.session->scheduler().nowUs();
            out.verdict = verdictOf(rig.message());
            // Without a box the run ended showing the completion, offering the update
            // again, or nothing at all.
            if (boxes.empty() && out.verdict != verdict::kWindowsAlreadyUpdated && out.verdict != verdict::kWindowsReadyToUpdate)
                out.verdict = "nothing shown: " + out.verdict;
            rig.session->runForMs(kAfterRunMs);
            // Nothing the window shows later replaces the outcome.
            const std::string later = verdictOf(rig.message());
            // A later change is appended, for example "id 162 then …"; the combined verdict is
            // never exactly the one first shown.
            if (later != out.verdict) out.verdict += " then " + later;
            // Success needs the already-updated text and no box at all, including any shown in the
            // extra 90 s.
            out.success = out.verdict == verdict::kWindowsAlreadyUpdated && boxes.empty();
            out.trace = rig.drive.trace();
            out.buttonAfter = rig.form() && rig.form()->ButtonVerup_Exec.Enabled();
        } else {
            out.verdict = "button disabled: " + verdictOf(rig.message());
        }
        // Both are read inside the block, before ~Rig tears the session down.
        out.driveUpdated = holdsNewRelease(rig.drive);
        out.drive = powerCycle(rig.drive);
    }
    return out;
}

}  // namespace kvr8::robustness
