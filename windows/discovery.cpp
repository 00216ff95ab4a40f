// Drive discovery: the scan over the drive letters, the identity check, the lookup of the
// unit commands go to, and the delayed re-scan after device changes.
#include <array>
#include <cstring>
#include <optional>

#include "protocol/command_set.h"
#include "update/version_check.h"
#include "windows/main_form.h"
#include "windows/string_table.h"

namespace kvr8::windows {

namespace {

constexpr char kVendor[] = "VORLANDE";
constexpr char kRejectedProduct[] = "TL-KVR80";
constexpr char kProductPrefix[] = "TL-KVR8";
constexpr std::size_t kIdentityInquirySize = 256;
constexpr std::size_t kMinimumIdentityLength = 24;
constexpr std::size_t kUnitInquirySize = 512;
constexpr std::size_t kMinimumUnitLength = 32;

// Product identifications of the drive's units, matched over all 16 characters.
constexpr const char* kUnitTable[] = {"TL-KVR8         ", "TL-KVR8 #2      "};

std::string driveLetterPath(const char* format, std::size_t index) {
    std::string path;
    const char letter = static_cast<char>('A' + index);
    for (const char* f = format; *f; ++f) {
        if (f[0] == '%' && f[1] == 'c') {
            path += letter;
            ++f;
        } else {
            path += *f;
        }
    }
    return path;
}

// The red text for a file that is missing or invalid; none for a usable one.
std::optional<unsigned> problemTextOf(update::VerupFileState state) {
    if (state == update::VerupFileState::Missing) return sid::kFileMissing;
    if (state == update::VerupFileState::Invalid) return sid::kFileCorrupt;
    return std::nullopt;
}

}  // namespace

update::VerupFileState TForm_Main::GetVerupFileData() {
    // The table is read aside and kept only when the whole file proved valid: a run never
    // sees a partial table, and a missing or invalid file leaves no table at all.
    std::array<std::uint8_t, package::kHeaderSize> header{};
    const update::WindowsVersionCheck check = update::GetVerupFileData(
        platform_.fileSystem(), m_asVerupFileName, header.data(), m_DriveVersionInfo);
    if (update::isVerupFileUsable(check.state))
        m_VerupFileHeader = header;
    else
        m_VerupFileHeader.fill(0);
    for (std::size_t k = 0; k < FileModuleLabels.size() && k < check.fileModuleLabels.size(); ++k)
        FileModuleLabels[k]->setCaption(check.fileModuleLabels[k]);
    LabelUpdateVersion.setCaption(check.updateVersion);
    if (const std::optional<unsigned> problem = problemTextOf(check.state))
        ShowMessageBox(sid::kCaptionError, *problem, kMbIconError);
    return check.state;
}

std::optional<unsigned> TForm_Main::fileProblemText() const { return problemTextOf(m_nVerupFileState); }

Handle TForm_Main::OpenDeviceHandle(std::size_t driveIndex) {
    const Handle h = platform_.openDevice(driveLetterPath("\\\\.\\%c:", driveIndex));
    if (h == kInvalidHandleValue && platform_.getLastError() == kErrorAccessDenied && !m_bAccessDenied) {
        m_bAccessDenied = true;
        ShowMessageBox(sid::kCaptionError, sid::kNeedAdministrator, kMbIconError);
    }
    return h;
}

bool TForm_Main::GetKVR8Info(Handle device, protocol::_Y6DRIVE_VERSION_INFO* record) {
    std::uint8_t inquiry[kIdentityInquirySize] = {};
    std::uint32_t length = 0;
    if (!SendCmd_Inquiry(platform_, device, inquiry, sizeof inquiry, &length)) return false;
    if (length < kMinimumIdentityLength) return false;
    if (std::memcmp(inquiry + protocol::kInquiryVendorOffset, kVendor, 8) != 0) return false;
    const std::uint8_t* product = inquiry + protocol::kInquiryProductOffset;
    if (std::memcmp(product, kRejectedProduct, 8) == 0) return false;
    if (std::memcmp(product, kProductPrefix, 7) != 0) return false;
    PassThroughTransport drive(platform_, device);
    if (!protocol::getVersionInfo(drive, protocol::Judging::Windows, record)) return false;
    return true;
}

Handle TForm_Main::GetY6DriveHandle(std::size_t unit) {
    if (unit >= sizeof kUnitTable / sizeof kUnitTable[0]) return kInvalidHandleValue;
    for (std::size_t n = 0; n < kDriveLetters; ++n) {
        const Handle h = m_hDrive[n];
        if (h == kInvalidHandleValue) continue;
        std::uint8_t inquiry[kUnitInquirySize] = {};
        std::uint32_t length = 0;
        if (!SendCmd_Inquiry(platform_, h, inquiry, sizeof inquiry, &length) || length < kMinimumUnitLength)
            continue;
        if (std::memcmp(inquiry + protocol::kInquiryProductOffset, kUnitTable[unit], protocol::kInquiryProductSize) ==
            0)
            return h;
    }
    return kInvalidHandleValue;
}

void TForm_Main::CheckDeviceConnetion() {
    // A scan is not entered again from one of its own message boxes: the nested request
    // comes back as one more scan a second later, so no scan works on handles another closed.
    if (scanning_) {
        TimerUsbDeviceTreeChange.setEnabled(true);
        return;
    }
    struct ScanMark {
        bool& flag;
        explicit ScanMark(bool& f) : flag(f) { flag = true; }
        ~ScanMark() { flag = false; }
    } mark(scanning_);
    // Off before anything else: a press while one of this scan's boxes is open must not
    // start a run inside it.
    ButtonVerup_Exec.setEnabled(false);

    showDriveSide(scanDriveLetters());
    // While the worker runs, and after a failed run, a scan updates the drive's lines only.
    if (m_hVersionupThread != kNoHandle || m_bAborted) return;
    showScanOutcome();
}

TForm_Main::DriveScan TForm_Main::scanDriveLetters() {
    DriveScan scan;
    const std::uint32_t letters = platform_.getLogicalDrives();
    for (std::size_t n = 1; n < kDriveLetters; ++n) {
        protocol::_Y6DRIVE_VERSION_INFO record{};
        if (!probeLetter(n, letters, record)) continue;
        scan.opened |= 1u << n;
        scan.lastRecord = record;
    }
    m_dwOpenedDrives = scan.opened;
    return scan;
}

bool TForm_Main::probeLetter(std::size_t n, std::uint32_t letters, protocol::_Y6DRIVE_VERSION_INFO& record) {
    const Handle h = m_hDrive[n];
    if (h != kInvalidHandleValue && h == m_VerupThreadParam.hDrive) {
        const bool workerRuns = m_hVersionupThread != kNoHandle;
        if (workerRuns || m_nUpdatePhase == UpdatePhase::AwaitingRestart) {
            // While the worker runs its drive is looked at like any other, but the handle
            // stays the worker's: never closed or replaced. After the final restart, a drive
            // still answering on it has not restarted yet and is not the drive come back.
            if (GetKVR8Info(h, &record)) return workerRuns;
            if (workerRuns) return false;
        }
    }
    if (h != kInvalidHandleValue) {
        // A drive opened by an earlier scan is tested again as it is.
        if (GetKVR8Info(h, &record)) return true;
        // Gone stale (the drive restarted or left): the letter may already stand for the
        // drive's new instance, so it is looked at afresh below.
        if (h == m_VerupThreadParam.hDrive) m_VerupThreadParam.hDrive = kInvalidHandleValue;
        m_hDrive[n].reset();
    }
    return openLetter(n, letters, record);
}

bool TForm_Main::openLetter(std::size_t n, std::uint32_t letters, protocol::_Y6DRIVE_VERSION_INFO& record) {
    if (!(letters & (1u << n))) return false;
    if (platform_.getDriveType(driveLetterPath("%c:\\", n)) != kDriveRemovable) return false;
    DriveHandle opened(platform_, OpenDeviceHandle(n));
    if (!opened.isOpen() || !GetKVR8Info(opened, &record)) return false;
    m_hDrive[n] = std::move(opened);
    return true;
}

void TForm_Main::showDriveSide(const DriveScan& scan) {
    if (scan.opened != 0) {
        m_bConnected = true;
        if (scan.lastRecord) m_DriveVersionInfo = *scan.lastRecord;
        m_nVerupFileState = GetVerupFileData();
        const auto labels = update::driveModuleLabels(m_DriveVersionInfo);
        for (std::size_t k = 0; k < DriveModuleLabels.size() && k < labels.size(); ++k)
            DriveModuleLabels[k]->setCaption(labels[k]);
        LabelCurrentVersion.setCaption(update::currentVersion(m_DriveVersionInfo));
    } else {
        m_bConnected = false;
        m_DriveVersionInfo = protocol::_Y6DRIVE_VERSION_INFO{};
        for (ui::TLabel* l : DriveModuleLabels) l->setCaption("");
        LabelCurrentVersion.setCaption("");
    }
}

void TForm_Main::showScanOutcome() {
    if (m_bConnected && m_nUpdatePhase == UpdatePhase::AwaitingRestart &&
        (!update::isVerupFileUsable(m_nVerupFileState) || m_bAccessDenied)) {
        // The drive is back from its final restart but cannot be judged: the wait ends with
        // the reason shown below, never with a failed update a minute later.
        TimerRestartTimeout.setEnabled(false);
        m_nUpdatePhase = UpdatePhase::Idle;
    }

    std::optional<unsigned> message;
    ui::TColor color = ui::clWindowText;
    if (const std::optional<unsigned> problem = fileProblemText()) {
        message = problem;
        color = ui::clRed;
    } else if (m_bAccessDenied) {
        message = sid::kNeedAdministrator;
        color = ui::clRed;
    } else if (m_bConnected && m_nUpdatePhase == UpdatePhase::Switching) {
        // The switch into the version-up OS is under way: the run's message stays, and no
        // offer may start a second run inside it.
    } else if (m_bConnected) {
        message = connectedDriveMessage();
    } else if (m_nUpdatePhase == UpdatePhase::Idle) {
        message = sid::kConnectDrive;
        SetStepHighlight(kStepsDisabled);
    }
    if (message) ShowVerupMessage(LoadStr(*message), color);
}

std::optional<unsigned> TForm_Main::connectedDriveMessage() {
    TimerRestartTimeout.setEnabled(false);
    std::optional<unsigned> message;
    if (m_nVerupFileState == update::VerupFileState::NothingToUpdate) {
        if (m_DriveVersionInfo.BootAreaNumber != 0) {
            LabelCurrentVersion.setCaption(update::kVersionUpOsVersion);
            message = sid::kReadyToUpdate;
            offerRun();
        } else {
            message = sid::kAlreadyUpdated;
            SetStepHighlight(kStepDone);
        }
    } else if (m_nUpdatePhase == UpdatePhase::Idle) {
        message = sid::kReadyToUpdate;
        offerRun();
    } else if (m_nUpdatePhase == UpdatePhase::AwaitingRestart) {
        // Back from the final restart and still not holding the file's modules: the run
        // failed, whatever the worker reported, and the window must not keep saying otherwise.
        m_nUpdatePhase = UpdatePhase::Idle;
        failRun(sid::kVerupError);
        ShowMessageBox(sid::kCaptionVerupAborted, sid::kVerupError, kMbIconError);
        return std::nullopt;
    }
    m_nUpdatePhase = UpdatePhase::Idle;
    return message;
}

void TForm_Main::offerRun() {
    ButtonVerup_Exec.setEnabled(true);
    SetStepHighlight(kStepsAllGrey);
}

void TForm_Main::OnDeviceChange(std::uintptr_t eventCode) {
    // Enabling the running timer does not restart it: a burst gives one scan.
    if (eventCode == kDbtDevNodesChanged) TimerUsbDeviceTreeChange.setEnabled(true);
}

void TForm_Main::TimerUsbDeviceTreeChangeTimer() {
    TimerUsbDeviceTreeChange.setEnabled(false);
    CheckDeviceConnetion();
}

}  // namespace kvr8::windows
