// The application controller of KVR8UpdateMac: the one object that owns the main
// window's controls, the tool's state (one status code and a few flags), the loaded
// update data file, the drive notifications and the drive access object while one is
// open. Every event ends with setMainWindowStatus, which maps the state onto the window.
//
// Everything runs on the main thread. The platform is reached only through Platform.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mac/cat_family.h"
#include "mac/io_object.h"
#include "mac/platform.h"
#include "mac/status_codes.h"
#include "mac/ui/main_window.h"
#include "mac/y6_drive_access.h"
#include "package/mac_file_reader.h"
#include "protocol/records.h"
#include "update/mac_run.h"

namespace kvr8::mac {

// The driver class whose entries stand for attached drives, and the drive's USB identity.
constexpr char kY6DriverClass[] = "KVR61SCSIPDT00";
constexpr std::int32_t kY6VendorId = 0xE7C5;
constexpr std::int32_t kY6ProductId = 0x2818;
constexpr double kWaitMountSeconds = 3.0;
constexpr std::size_t kBSDNameSize = 64;
constexpr std::size_t kMediaBSDNameSize = 128;

class UpdateController : public ApplicationDelegate,
                         public ui::WindowDelegate,
                         private update::MacControllerHooks {
public:
    // Reads the settings, observes volume mounts, becomes the application's delegate.
    UpdateController(Platform platform, ui::MainWindow& window);
    // Stops every timer and notification and lets go of the window, so that nothing calls
    // back into a controller that is gone.
    ~UpdateController() override;
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    // --- launch and window ---
    void awakeFromNib();
    void applicationWillFinishLaunching() override;
    bool applicationShouldTerminate() override;
    void setMainWindowStatus();
    void appendStatusMsg(const std::string& text);
    void openPanelGetData();
    void openPanelDidEnd(int returnCode, const std::string& filename);
    bool windowShouldClose() override;
    void windowWillClose() override;
    void btnAlertAction();

    // --- the update data file and the drive's versions ---
    void getY6DriveData(const std::optional<std::string>& path);
    bool getVersionInfo() override;
    void setCurrentVers(bool compare);

    // --- drive discovery and volumes ---
    void addY6DriveNotificationEvent();
    void removeY6DriveNotificationEvent();
    static void z_Y6DriveAdded(void* refCon, io_iterator_t iterator);
    static void z_Y6DriveRemoved(void* refCon, io_iterator_t iterator);
    void startWaitMountTimer();
    void mountTimerFired();
    void stopWaitMountTimer();
    void y6driveRemoved();
    void mediaDidMount(const Notification& notification);
    void mediaDidUnmount(const Notification& notification);
    bool isY6DriveBSDName(const char* path);
    void getWholeBSDNameFromPath(const char* path, char (&bsdName)[kBSDNameSize]);
    bool isY6Drive(io_registry_entry_t entry, bool* result);
    io_service_t openY6Obj(ModalSession session);
    bool isY6DriverFixed(io_registry_entry_t entry);

    // --- the update run ---
    void execBtnAction();
    void stepMsgUpdate(int step);

    // The text for a localisation key ("" when the table has none).
    std::string localized(const char* key) const;

    // --- fields ---
    ui::MainWindow& window;
    CatFamily releaseDependentCalls;  // the system calls whose form differs between releases
    std::uint32_t y6Error = kStatusNoError;
    IONotificationPort* ioNotifyPort = nullptr;
    io_iterator_t ioY6DriveAddedIter = 0;
    io_iterator_t ioY6DriveRemovedIter = 0;
    TimerRef waitMountTimer = 0;
    bool isInServiceMode = false;
    bool isConnected = false;
    bool isCardPresent = false;
    bool isLaunchTime = true;
    bool isUpdateNeeded = false;
    bool isInProgress = false;
    double txInterval = update::kDefaultTxIntervalSeconds;
    double progressIncrease = 0;
    protocol::_Y6DRIVE_VERSION_INFO kvrVer;
    std::vector<std::string> cardArray;
    std::vector<package::ModuleCopy> y6Modules;
    package::ModuleFileBuffer y6ModuleFile;
    std::unique_ptr<Y6DriveAccess> y6Obj;
    // What the last read of the update data file left. Kept apart from `y6Error`, which
    // later events overwrite, because nothing may be run, or called up to date, without a
    // valid file.
    package::ModuleFileState verupFileState = package::ModuleFileState::NotFound;

private:
    // The run's view of the controller.
    void highlightStep(int step) override { stepMsgUpdate(step); }
    void setStatus(update::MacRunStatus status) override;
    void refreshWindow() override { setMainWindowStatus(); }
    void pumpSession() override;
    void startSpinner(int step) override;
    void stopSpinner() override;
    void setProgressBar(int value) override;
    void advanceProgressBar(int by) override;
    void closeDriveAccess() override;
    void markDisconnected() override;
    bool lookUpDrive() override;
    void markConnected() override { isConnected = true; }
    protocol::Transport* openY6Obj() override;
    package::ModuleFileState fileState() override { return verupFileState; }
    void takeVersionRecord(const protocol::_Y6DRIVE_VERSION_INFO& record) override;
    const protocol::_Y6DRIVE_VERSION_INFO& versionRecord() override { return kvrVer; }
    const std::vector<package::ModuleCopy>& moduleCopies() override { return y6Modules; }

    // All services of the driver class; holds 0 when there are none to iterate.
    IOObjectRef driverServices();

    Platform platform_;
    ModalSession runSession_ = 0;
    IOObjectRef runService_{platform_.iokit, 0};  // the service the run's access object was opened on
    update::MacUpdateRun* run_ = nullptr;
};

}  // namespace kvr8::mac
