// The run as the window sees it: the switch into the version-up OS on the window's
// thread, the start and release of the worker, its progress messages, and the limit on
// the wait for the drive after its final restart.
#include "protocol/command_block.h"
#include "update/progress.h"
#include "update/profile.h"
#include "windows/main_form.h"
#include "windows/string_table.h"

namespace kvr8::windows {

void TForm_Main::ButtonVerup_ExecClick() { CreateVersionupThread(); }

bool TForm_Main::SetOSAndRestart(std::uint8_t os, protocol::_Y6DRIVE_VERSION_INFO* record) {
    return update::SetOSAndRestart(os, *this, platform_.clock(), record);
}

protocol::Transport* TForm_Main::GetY6DriveHandle() {
    const Handle h = GetY6DriveHandle(0);
    if (h == kInvalidHandleValue) return nullptr;
    switchTransport_ = std::make_unique<PassThroughTransport>(platform_, h);
    return switchTransport_.get();
}

void TForm_Main::ProcessMessagesUntil(std::uint64_t deadlineMs) {
    WindowMessage m;
    while (platform_.peekMessage(m)) {
        // A quit request can only come from an accepted close, which closing() keeps.
        if (m.message == kWmQuit) continue;
        platform_.dispatchMessage(m);
    }
    const std::uint64_t now = platform_.clock().nowMs();
    if (now < deadlineMs) platform_.waitMessage(static_cast<std::uint32_t>(deadlineMs - now));
}

bool TForm_Main::CreateVersionupThread() {
    // Never a run inside another one's switch.
    if (!m_bConnected || m_hVersionupThread != kNoHandle || m_nUpdatePhase == UpdatePhase::Switching) return false;
    // The file may have changed since the scan that offered the run, without a device change
    // to show it: it is read again now, and a file that is not valid starts nothing.
    m_nVerupFileState = GetVerupFileData();
    if (const std::optional<unsigned> problem = fileProblemText()) {
        ButtonVerup_Exec.setEnabled(false);
        ShowVerupMessage(LoadStr(*problem), ui::clRed);
        return false;
    }

    m_nUpdatePhase = UpdatePhase::Switching;
    UpdateSessionHold();
    SetStepHighlight(kStepSwitch);
    ButtonVerup_Exec.setEnabled(false);
    ShowVerupMessage(LoadStr(sid::kVerupRunning), ui::clWindowText);

    protocol::_Y6DRIVE_VERSION_INFO record{};
    if (SetOSAndRestart(protocol::kBootOsVersionUp, &record) && takeRunTable(record)) {
        m_VerupThreadParam.hDrive = GetY6DriveHandle(0);
        m_VerupThreadParam.hWnd = window_;
        m_VerupThreadParam.uMsg = kVerupProgressMessage;
        m_VerupThreadParam.setPath(m_asVerupFileName);
        m_VerupThreadParam.Header = m_VerupFileHeader;
        Platform& platform = platform_;
        const VersionupThreadParam param = m_VerupThreadParam;
        m_hVersionupThread = platform_.createThread([&platform, param] { VersionupThreadProc(platform, param); });
        if (m_hVersionupThread != kNoHandle) {
            m_nUpdatePhase = UpdatePhase::Idle;
            return true;
        }
    }

    m_nUpdatePhase = UpdatePhase::Idle;
    UpdateSessionHold();
    SetStepHighlight(kStepsDisabled);
    ShowVerupMessage(LoadStr(sid::kVerupError) + "\r\n" + LoadStr(sid::kRestartBoth), ui::clRed);
    m_bAborted = true;
    ShowMessageBox(sid::kCaptionVerupAborted, sid::kVerupError, kMbIconError);
    return false;
}

// The worker's table comes from the file as it is now, validated whole, compared with the
// version record the switch has just read from the drive in its version-up OS. A missing or
// invalid file starts no worker: its table would be empty or partial.
bool TForm_Main::takeRunTable(const protocol::_Y6DRIVE_VERSION_INFO& record) {
    m_DriveVersionInfo = record;
    m_nVerupFileState = GetVerupFileData();
    return isVerupFileUsable(m_nVerupFileState);
}

void TForm_Main::CloseVersionupThread() {
    if (m_hVersionupThread == kNoHandle) return;
    platform_.waitForThread(m_hVersionupThread);
    platform_.closeThreadHandle(m_hVersionupThread);
    m_hVersionupThread = kNoHandle;
    UpdateSessionHold();
}

void TForm_Main::OnVerupProgress(std::uintptr_t code, std::intptr_t slot) {
    const auto s = static_cast<std::uintptr_t>(slot);
    if (s >= package::kSlotCount) return;

    using update::ProgressCode;
    switch (static_cast<ProgressCode>(code)) {
        case ProgressCode::RunStarted:
        case ProgressCode::Transferred:
        case ProgressCode::WriteBegins:
        case ProgressCode::WriteAccepted:
        case ProgressCode::Written:
            return;
        case ProgressCode::TransferBegins: {
            // The slots of data files 1 to 3 light steps 2 to 4; the others none.
            const int step = update::kWindowsProfile.stepAtSlot[s];
            if (step > 0) SetStepHighlight(step - 1);
            return;
        }
        case ProgressCode::NormalOsSet:
            m_nUpdatePhase = UpdatePhase::AwaitingRestart;
            SetStepHighlight(kStepRestart);
            TimerRestartTimeout.setEnabled(true);
            return;
        case ProgressCode::Restarting:
            ShowVerupMessage(LoadStr(sid::kAllUpdated), ui::clWindowText);
            break;
        case ProgressCode::TransferCheckFailed:
            failRun(sid::kTransferFailed);
            break;
        case ProgressCode::WriteCheckFailed:
            failRun(sid::kWriteFailed);
            break;
        default:
            failRun(sid::kVerupError);
            break;
    }
    // Final codes: the worker has posted its last message, so the join returns promptly.
    CloseVersionupThread();
    if (m_bAborted) ShowMessageBox(sid::kCaptionVerupAborted, sid::kVerupError, kMbIconError);
    // The drive may have come back while the worker made its last pause, seen by a scan that
    // had to leave the worker's handle alone: look again now that the handle is free.
    if (m_nUpdatePhase == UpdatePhase::AwaitingRestart) CheckDeviceConnetion();
}

void TForm_Main::failRun(unsigned textId) {
    ShowVerupMessage(LoadStr(textId) + "\r\n" + LoadStr(sid::kRestartBoth), ui::clRed);
    m_bAborted = true;
}

void TForm_Main::TimerRestartTimeoutTimer() {
    TimerRestartTimeout.setEnabled(false);
    // A drive that arrived within the last second is still waiting for its scan: look once
    // more, so that how close to the limit it came back never turns success into failure.
    CheckDeviceConnetion();
    if (m_nUpdatePhase != UpdatePhase::AwaitingRestart) return;
    m_nUpdatePhase = UpdatePhase::Idle;
    failRun(sid::kVerupError);
    ShowMessageBox(sid::kCaptionVerupAborted, sid::kVerupError, kMbIconError);
}

}  // namespace kvr8::windows
