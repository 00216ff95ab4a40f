// The main window of KVR8Update: its controls, its state, the display helpers every
// other part reports through, drive discovery, and the start and progress of a run.
// Everything here runs on the window's thread; the worker only posts messages to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/module_table.h"
#include "protocol/records.h"
#include "update/boot_switch.h"
#include "update/version_check.h"
#include "windows/drive_handle.h"
#include "windows/pass_through.h"
#include "windows/platform.h"
#include "windows/session_hold.h"
#include "windows/timer_binding.h"
#include "windows/ui/components.h"
#include "windows/worker.h"

namespace kvr8::windows {

constexpr std::size_t kDriveLetters = 26;
constexpr std::size_t kStepCount = 6;

// Indices of SetStepHighlight: the steps the window itself highlights (the worker's
// transfers light steps 2 to 4 through their progress codes), and the two looks of all six.
constexpr int kStepSwitch = 0;
constexpr int kStepRestart = 4;
constexpr int kStepDone = 5;
constexpr int kStepsDisabled = -1;
constexpr int kStepsAllGrey = -2;

// Where a run stands, as the window keeps it (`m_nUpdatePhase`).
enum class UpdatePhase : int {
    Idle = 0,             // no run, or the worker runs (its thread handle says which)
    Switching = 1,        // from the press until the worker has started: the switch into the version-up OS
    AwaitingRestart = 2,  // from the normal OS set until the drive is back or the restart timer fired
};

class TForm_Main : public ui::TForm, public WindowProcedure, private update::WindowsSwitchHooks {
public:
    explicit TForm_Main(Platform& platform);
    ~TForm_Main() override;

    // --- controls ---
    ui::TLabel LabelStep1{"LabelStep1"}, LabelStep2{"LabelStep2"}, LabelStep3{"LabelStep3"},
        LabelStep4{"LabelStep4"}, LabelStep5{"LabelStep5"}, LabelStep6{"LabelStep6"};
    // The numbered labels and their roles:
    //   Label1 ... Label9        the drive's modules, slots 0 to 8 ("version  /  0xCHECKSUM");
    //                            DriveModuleLabels, in GroupBox1
    //   Label10 ... Label12,     the update data file's modules, slots 0 to 8;
    //   Label15 ... Label20      FileModuleLabels, in GroupBox2 (13 and 14 serve above)
    //   Label13                  heading of the drive's current version
    //   Label14                  heading of the version after the update
    // Both group boxes lie below the client area: their labels are kept up to date but never
    // seen.
    ui::TLabel Label13{"Label13"}, Label14{"Label14"};
    ui::TLabel LabelCurrentVersion{"LabelCurrentVersion"}, LabelUpdateVersion{"LabelUpdateVersion"};
    ui::TMemo MemoVerupMessage{"MemoVerupMessage"};
    ui::TButton ButtonVerup_Exec{"ButtonVerup_Exec"};
    ui::TGroupBox GroupBox1{"GroupBox1"}, GroupBox2{"GroupBox2"};
    ui::TLabel Label1{"Label1"}, Label2{"Label2"}, Label3{"Label3"}, Label4{"Label4"}, Label5{"Label5"},
        Label6{"Label6"}, Label7{"Label7"}, Label8{"Label8"}, Label9{"Label9"};
    ui::TLabel Label10{"Label10"}, Label11{"Label11"}, Label12{"Label12"}, Label15{"Label15"}, Label16{"Label16"},
        Label17{"Label17"}, Label18{"Label18"}, Label19{"Label19"}, Label20{"Label20"};
    ui::TTimer TimerUsbDeviceTreeChange{"TimerUsbDeviceTreeChange"};
    ui::TTimer TimerFormShow{"TimerFormShow"};
    ui::TTimer TimerRestartTimeout{"TimerRestartTimeout"};

    // The label lists, built by FormCreate (empty before it and after FormDestroy).
    std::vector<ui::TLabel*> StepLabels;
    std::vector<ui::TLabel*> DriveModuleLabels;
    std::vector<ui::TLabel*> FileModuleLabels;

    // --- state ---
    std::string m_asVerupFileName;
    std::array<DriveHandle, kDriveLetters> m_hDrive{};
    std::uint32_t m_dwOpenedDrives = 0;
    bool m_bConnected = false;
    protocol::_Y6DRIVE_VERSION_INFO m_DriveVersionInfo{};
    update::VerupFileState m_nVerupFileState = update::VerupFileState::Missing;
    UpdatePhase m_nUpdatePhase = UpdatePhase::Idle;
    bool m_bAborted = false;
    bool m_bAccessDenied = false;
    Handle m_hDevNotify = kNoHandle;
    Handle m_hVersionupThread = kNoHandle;
    std::array<std::uint8_t, package::kHeaderSize> m_VerupFileHeader{};
    VersionupThreadParam m_VerupThreadParam;

    // --- life cycle (called by the program entry) ---
    // The window exists: timers may run and notifications be registered.
    void attachWindow(WindowHandle window);
    WindowHandle windowHandle() const { return window_; }
    // False when the process must end at once with status -1 (no package info file, or
    // the device notification refused); nothing is shown then.
    bool FormCreate();
    void FormShow() {}
    void FormCloseQuery(bool& canClose);
    // The user closing the window and the system ending the session both ask FormCloseQuery.
    bool queryEndSession() override;
    void FormClose() {}
    void FormDestroy();
    // True once a close request was accepted.
    bool closing() const { return closing_; }

    // --- event handlers ---
    void TimerFormShowTimer();
    void TimerUsbDeviceTreeChangeTimer();
    void TimerRestartTimeoutTimer();
    void ButtonVerup_ExecClick();
    void OnDeviceChange(std::uintptr_t eventCode);
    void OnVerupProgress(std::uintptr_t code, std::intptr_t slot);
    bool handleMessage(const WindowMessage& message) override;

    // --- display helpers ---
    void ShowVerupMessage(const std::string& text, ui::TColor color);
    void SetStepHighlight(int index);
    void ShowMessageBox(unsigned captionId, unsigned textId, unsigned flags);
    // The string table's text of `id` (empty when the table has none).
    std::string LoadStr(unsigned id);

    // --- version check, discovery, run ---
    update::VerupFileState GetVerupFileData();
    void CheckDeviceConnetion();
    Handle OpenDeviceHandle(std::size_t driveIndex);
    bool GetKVR8Info(Handle device, protocol::_Y6DRIVE_VERSION_INFO* record);
    Handle GetY6DriveHandle(std::size_t unit);
    // `record`, when given, receives the last version record the switch read.
    bool SetOSAndRestart(std::uint8_t os, protocol::_Y6DRIVE_VERSION_INFO* record = nullptr);
    bool CreateVersionupThread();
    void CloseVersionupThread();
    // From the press of the button until the worker is released (the close is refused).
    bool RunInProgress() const;
    // Holds the session and the system awake exactly while RunInProgress().
    void UpdateSessionHold();
    bool SessionHeld() const { return sessionHold_.held(); }

    // Reports an exception that escaped a handler, and goes on.
    void ShowException(const std::string& what);

private:
    // What one pass over the drive letters found: the letters holding the drive, and the
    // version record of the last of them.
    struct DriveScan {
        std::uint32_t opened = 0;
        std::optional<protocol::_Y6DRIVE_VERSION_INFO> lastRecord;
    };
    // The phases of CheckDeviceConnetion: every letter looked at, the drive's side of the
    // window filled from what was found, then the message, the button and the run's phase.
    DriveScan scanDriveLetters();
    // Whether letter `n` holds the drive now (its record in `record`): a handle kept from an
    // earlier scan is tested again, a stale one closed, and a removable letter opened afresh.
    bool probeLetter(std::size_t n, std::uint32_t letters, protocol::_Y6DRIVE_VERSION_INFO& record);
    bool openLetter(std::size_t n, std::uint32_t letters, protocol::_Y6DRIVE_VERSION_INFO& record);
    void showDriveSide(const DriveScan& scan);
    void showScanOutcome();
    // The text for a connected drive whose file is usable; none when the run just failed
    // (its own text and box are shown).
    std::optional<unsigned> connectedDriveMessage();
    void offerRun();

    void buildLayout();
    void placeModuleLabels(ui::TGroupBox& box, const std::vector<ui::TLabel*>& labels);
    void failRun(unsigned textId);
    bool takeRunTable(const protocol::_Y6DRIVE_VERSION_INFO& record);
    // The red text for the last version check's state when the file is missing or invalid.
    std::optional<unsigned> fileProblemText() const;
    void closeAccepted();

    // update::WindowsSwitchHooks
    protocol::Transport* GetY6DriveHandle() override;
    void ProcessMessagesUntil(std::uint64_t deadlineMs) override;

    Platform& platform_;
    TimerBinding timers_;
    WindowHandle window_ = 0;
    bool closing_ = false;
    bool scanning_ = false;
    std::unique_ptr<PassThroughTransport> switchTransport_;
    SessionHold sessionHold_{platform_};
};

}  // namespace kvr8::windows
