// The Linux stand-in of the Windows platform: drive letters whose raw devices the drive
// emulator answers, device-change broadcasts when the drive leaves or arrives, one
// window's message queue with posted messages and timers, message boxes that are
// recorded and answered, threads, mutexes and language modules, all on the scheduler's
// virtual clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "package/file_access.h"
#include "windows/platform.h"
#include "windows/sim/scheduler.h"
#include "windows/string_table.h"
#include "windows/ui/components.h"

namespace kvr8::windows::sim {

// Named mutexes of one logon session, shared by the copies of the program that run in it.
struct MutexRegistry {
    std::set<std::string> names;
};

struct DispatchRecord {
    std::uint64_t atMs = 0;
    WindowMessage message;
};

// One change on the window as a user would see it: which control, what, and its new look.
struct ScreenChange {
    std::uint64_t atMs = 0;
    std::string control;
    ui::Property property = ui::Property::Caption;
    std::string value;  // caption or text; "enabled"/"disabled"; "bold"/"regular" and the colour
};

struct MessageBoxRecord {
    std::uint64_t atMs = 0;
    std::string caption;
    std::string text;
    unsigned flags = 0;
    WindowHandle owner = 0;
    std::size_t threadHandlesOpen = 0;  // threads created and not yet released when it opened
};

// What the system did around the program, as a user would see it: "end-session refused",
// "end-session allowed", "keep-awake on", "keep-awake off".
struct SystemRecord {
    std::uint64_t atMs = 0;
    std::string what;
};

// A user's click on a button, as the stand-in posts it: wParam is the component's index.
constexpr std::uint32_t kSimButtonClick = 0x8001;

class SimPlatform : public Platform, private emulator::BusObserver, private ui::ChangeObserver {
public:
    explicit SimPlatform(Scheduler& scheduler, std::shared_ptr<MutexRegistry> mutexes = nullptr);
    ~SimPlatform() override;
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    // --- set-up ---
    // Files: drive-letter paths on host folders by default; tests may put any file system in.
    void mapFolder(char letter, const std::string& hostFolder);
    void useFileSystem(package::FileSystem& fs) { files_ = &fs; }
    void setCurrentDirectory(std::string dir) { currentDirectory_ = std::move(dir); }
    void setModuleFileName(std::string path) { moduleFileName_ = std::move(path); }
    void setLocale(std::uint16_t lcid) { locale_ = lcid; }
    // A drive letter with nothing the program can talk to behind it (a fixed disk, a CD...).
    void addLetter(char letter, unsigned driveType);
    // A letter that exists while `drive` is on the bus, answered by its `unit`; the drive
    // shows as removable unless told otherwise.
    void attachDrive(emulator::DriveEmulator& drive, char letter, unsigned unit = 0,
                     unsigned driveType = kDriveRemovable);
    // Opening the letter's device fails with access denied.
    void refuseAccess(char letter, bool refused = true);
    void refuseDeviceNotification(bool refused = true) { refuseNotification_ = refused; }
    void refuseThreads(bool refused = true) { refuseThreads_ = refused; }
    // How long a message box stays open before the user presses OK; meanwhile the window's
    // messages go on being handled, as under a real modal box.
    void setMessageBoxOpenMs(std::uint64_t ms) { boxOpenMs_ = ms; }

    // --- the user ---
    void click(const std::string& buttonName);
    void requestClose();
    void broadcastDeviceChange(std::uintptr_t eventCode = kDbtDevNodesChanged);
    // The system asks the program to end (log-off, shutdown): the window is asked with
    // kWmQueryEndSession when it next takes messages, and told kWmEndSession when it agreed.
    void endSession();

    // --- observation ---
    const std::vector<MessageBoxRecord>& messageBoxes() const { return boxes_; }
    // A message box owned by the window is open: the window takes no clicks or closes.
    bool windowDisabled() const { return ownedBoxesOpen_ > 0; }
    const std::vector<SystemRecord>& systemLog() const { return system_; }
    // Hears each system record as it happens.
    void onSystemEvent(std::function<void(const SystemRecord&)> listener) { systemListener_ = std::move(listener); }
    // The system is kept from sleeping (the window thread's execution state asks for it).
    bool keepingAwake() const { return keepAwake_; }
    // The reason the window gave for refusing the end of the session, while it stands.
    const std::optional<std::string>& shutdownBlockReason() const { return blockReason_; }
    // Every visible change of the window's controls while it exists, in order.
    const std::vector<ScreenChange>& screenLog() const { return screen_; }
    // Every message handed to the window, in order, with the time it was handled.
    const std::vector<DispatchRecord>& dispatched() const { return dispatched_; }
    bool windowCreated() const { return window_ != 0; }
    // The form of the window, while it exists.
    ui::TForm* form() const { return destroyed_ ? nullptr : form_; }
    bool windowShown() const { return shown_; }
    bool windowDestroyed() const { return destroyed_; }
    const std::string& applicationTitle() const { return title_; }
    std::size_t openDeviceHandles() const;
    bool notificationRegistered() const { return notification_ != kNoHandle; }
    bool timerRunning(std::uintptr_t id) const;
    Language language() const { return language_; }
    std::size_t pendingMessages() const { return queue_.size(); }

    // --- Platform ---
    std::string currentDirectory() override { return currentDirectory_; }
    std::string getPrivateProfileString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue, std::size_t bufferSize,
                                        const std::string& file) override;
    package::FileSystem& fileSystem() override { return *files_; }
    std::uint32_t getLogicalDrives() override;
    unsigned getDriveType(const std::string& rootPath) override;
    Handle openDevice(const std::string& path) override;
    bool closeHandle(Handle handle) override;
    bool deviceIoControl(Handle device, std::uint32_t controlCode, void* in, std::uint32_t inSize, void* out,
                         std::uint32_t outSize, std::uint32_t* bytesReturned) override;
    Handle registerDeviceNotification(WindowHandle window) override;
    void unregisterDeviceNotification(Handle notification) override;
    std::uint32_t getLastError() override;
    std::optional<std::string> systemErrorText(std::uint32_t code) override;
    WindowHandle createWindow(ui::TForm& form, WindowProcedure& procedure) override;
    void showWindow(WindowHandle window) override;
    void destroyWindow(WindowHandle window) override;
    void setApplicationTitle(const std::string& title) override { title_ = title; }
    bool postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam) override;
    bool getMessage(WindowMessage& message) override;
    bool peekMessage(WindowMessage& message) override;
    void dispatchMessage(const WindowMessage& message) override;
    void waitMessage(std::uint32_t timeoutMs) override;
    void postQuitMessage(int exitCode) override;
    void setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs) override;
    void killTimer(WindowHandle window, std::uintptr_t id) override;
    int messageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                   unsigned flags) override;
    Handle createThread(std::function<void()> body) override;
    void waitForThread(Handle thread) override;
    void closeThreadHandle(Handle thread) override;
    update::Clock& clock() override { return clock_; }
    bool openMutex(const std::string& name) override;
    Handle createMutex(const std::string& name, bool initialOwner) override;
    std::uint16_t getSystemDefaultLCID() override { return locale_; }
    std::string moduleFileName() override { return moduleFileName_; }
    bool loadLanguageModule(const std::string& path) override;
    std::optional<std::string> loadString(unsigned id) override;
    bool shutdownBlockReasonCreate(WindowHandle window, const std::string& reason) override;
    bool shutdownBlockReasonDestroy(WindowHandle window) override;
    std::uint32_t setThreadExecutionState(std::uint32_t flags) override;

private:
    struct Letter {
        unsigned type = kDriveNoRootDir;
        emulator::DriveEmulator* drive = nullptr;
        unsigned unit = 0;
        bool refused = false;
    };
    enum class Kind { Device, Thread, Mutex, Notification };
    struct HandleEntry {
        Kind kind = Kind::Device;
        int letter = -1;
        emulator::DriveEmulator* drive = nullptr;
        unsigned unit = 0;
        emulator::InstanceId instance = emulator::kNoInstance;
        Scheduler::ThreadId thread = 0;
    };
    struct Timer {
        std::uintptr_t id = 0;
        std::uint64_t intervalUs = 0;
        std::uint64_t dueUs = 0;
    };
    class DriveClock;

    Handle newHandle(const HandleEntry& entry);
    void setLastError(std::uint32_t code);
    bool fail(std::uint32_t code);
    bool nextMessage(WindowMessage& message);
    bool messageReady() const;
    std::optional<std::uint64_t> earliestTimerUs() const;
    bool letterPresent(const Letter& l) const;
    void post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    void recordSystem(std::string what);
    void askToEndSession();

    void changed(ui::Component& component, ui::Property property) override;
    void onDriveLeft(emulator::InstanceId instance, emulator::TimeUs atUs) override;
    void onDriveArrived(emulator::InstanceId instance, emulator::TimeUs atUs) override;

    Scheduler& scheduler_;
    SimClock clock_;
    std::shared_ptr<MutexRegistry> mutexes_;
    package::DriveMappedFileSystem mappedFiles_;
    package::FileSystem* files_ = &mappedFiles_;
    std::string currentDirectory_ = "C:\\KVR8Update";
    std::string moduleFileName_ = "C:\\KVR8Update\\KVR8Update.exe";
    std::uint16_t locale_ = kLocaleJapanese;
    Language language_ = Language::Japanese;
    std::array<Letter, 26> letters_{};
    std::vector<emulator::DriveEmulator*> drives_;
    std::vector<std::unique_ptr<DriveClock>> driveClocks_;
    bool refuseNotification_ = false;
    bool refuseThreads_ = false;
    std::uint64_t boxOpenMs_ = 0;

    std::map<Handle, HandleEntry> handles_;
    Handle nextHandle_ = 0x100;
    std::map<Scheduler::ThreadId, std::uint32_t> lastError_;
    Handle notification_ = kNoHandle;

    ui::TForm* form_ = nullptr;
    WindowProcedure* procedure_ = nullptr;
    WindowHandle window_ = 0;
    bool shown_ = false;
    bool destroyed_ = false;
    std::string title_;
    std::deque<WindowMessage> queue_;
    bool quitPosted_ = false;
    int quitCode_ = 0;
    std::vector<Timer> timers_;
    std::vector<MessageBoxRecord> boxes_;
    unsigned ownedBoxesOpen_ = 0;
    std::vector<SystemRecord> system_;
    std::function<void(const SystemRecord&)> systemListener_;
    std::uint32_t executionState_ = kEsContinuous;
    bool keepAwake_ = false;
    std::optional<std::string> blockReason_;
    std::vector<DispatchRecord> dispatched_;
    std::vector<ScreenChange> screen_;
};

}  // namespace kvr8::windows::sim
