// The real Windows platform of KVR8Update: every call of the seam forwards to its Win32
// function. Texts cross the seam as UTF-8 and reach the system through the wide (W)
// functions; paths and device names go through the ANSI ones, as the seam names them.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>

#include "windows/platform.h"
#include "windows/win32/main_window.h"
#include "windows/win32/tick_clock.h"
#include "windows/win32/win32_file_system.h"

namespace kvr8::windows::win32 {

// The disk device interface class, whose arrivals and removals the window hears of.
constexpr GUID kDiskInterfaceClass = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

class Win32Platform : public Platform {
public:
    Win32Platform();
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

    // The window, once created (for the demo's hand on the button).
    MainWindow* mainWindow() const { return window_.get(); }

    std::string currentDirectory() override;
    std::string getPrivateProfileString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue, std::size_t bufferSize,
                                        const std::string& file) override;
    package::FileSystem& fileSystem() override { return files_; }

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
    void setApplicationTitle(const std::string& title) override;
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

    std::uint16_t getSystemDefaultLCID() override;
    std::string moduleFileName() override;
    bool loadLanguageModule(const std::string& path) override;
    std::optional<std::string> loadString(unsigned id) override;

    bool shutdownBlockReasonCreate(WindowHandle window, const std::string& reason) override;
    bool shutdownBlockReasonDestroy(WindowHandle window) override;
    std::uint32_t setThreadExecutionState(std::uint32_t flags) override;

private:
    // Keyboard navigation of the window (tab order, Alt+mnemonics) is the system's dialog
    // handling; true when it took the message.
    bool navigation(MSG& msg);
    static WindowMessage fromMsg(const MSG& msg);

    Win32FileSystem files_;
    TickClock clock_;
    std::unique_ptr<MainWindow> window_;
    HMODULE languageModule_ = nullptr;
    std::string applicationTitle_;
};

}  // namespace kvr8::windows::win32
