// The real Windows platform with one difference: drive letter E: is a removable drive
// whose raw device the drive emulator answers, in real time with short flash and restart
// times. The drive's leaving and returning reach the window as device-tree changes.
// Optionally the platform presses the window's button itself once it is enabled, and
// closes the window a little after the run ended, so that a whole update runs unattended.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "emulator/drive_emulator.h"
#include "windows/win32/win32_platform.h"

namespace kvr8::windows::win32::demo {

struct DemoOptions {
    char letter = 'E';
    bool autoPress = false;     // press the button once it is first enabled
    unsigned pressDelayMs = 1500;
    unsigned closeDelayMs = 0;  // after the run's final message; 0 leaves the window open
};

class DemoPlatform : public Win32Platform, private emulator::BusObserver, private ui::ChangeObserver {
public:
    DemoPlatform(emulator::DriveEmulator& drive, DemoOptions options);
    ~DemoPlatform() override;

    std::uint32_t getLogicalDrives() override;
    unsigned getDriveType(const std::string& rootPath) override;
    Handle openDevice(const std::string& path) override;
    bool closeHandle(Handle handle) override;
    bool deviceIoControl(Handle device, std::uint32_t controlCode, void* in, std::uint32_t inSize, void* out,
                         std::uint32_t outSize, std::uint32_t* bytesReturned) override;
    WindowHandle createWindow(ui::TForm& form, WindowProcedure& procedure) override;
    void destroyWindow(WindowHandle window) override;

private:
    struct DeviceHandle {
        emulator::InstanceId instance = emulator::kNoInstance;
    };
    static void CALLBACK pressTimer(HWND window, UINT, UINT_PTR id, DWORD);
    static void CALLBACK closeTimer(HWND window, UINT, UINT_PTR id, DWORD);

    bool isOurs(Handle handle);
    void pump();
    void deviceTreeChanged();
    void onDriveLeft(emulator::InstanceId instance, emulator::TimeUs atUs) override;
    void onDriveArrived(emulator::InstanceId instance, emulator::TimeUs atUs) override;
    void changed(ui::Component& component, ui::Property property) override;

    emulator::DriveEmulator& drive_;
    DemoOptions options_;

    std::mutex handlesMutex_;
    std::map<Handle, DeviceHandle> handles_;
    Handle nextHandle_ = 0x7FFF0001;  // odd: never a system handle

    std::mutex pumpMutex_;
    std::condition_variable pumpWake_;
    bool stopping_ = false;
    std::thread pump_;

    ui::TForm* form_ = nullptr;
    HWND window_ = nullptr;
    bool pressed_ = false;
    bool finished_ = false;
};

}  // namespace kvr8::windows::win32::demo
