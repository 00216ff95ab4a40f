// Everything the program needs from Windows, behind one interface. The real side
// (windows/win32/) forwards each call to its Win32 function; the stand-in
// (windows/sim/) serves drives from the emulator and runs on virtual time. The names
// of the constants are our own so that this header can sit beside the system headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "package/file_access.h"
#include "update/clock.h"

namespace kvr8::windows {

namespace ui {
class TForm;
}

// HANDLE, HWND and friends, as integers wide enough for a pointer.
using Handle = std::uintptr_t;
using WindowHandle = std::uintptr_t;
constexpr Handle kInvalidHandleValue = static_cast<Handle>(-1);  // INVALID_HANDLE_VALUE
constexpr Handle kNoHandle = 0;

// Window messages the program names.
constexpr std::uint32_t kWmClose = 0x0010;
constexpr std::uint32_t kWmQueryEndSession = 0x0011;
constexpr std::uint32_t kWmQuit = 0x0012;
constexpr std::uint32_t kWmEndSession = 0x0016;
constexpr std::uint32_t kWmTimer = 0x0113;
constexpr std::uint32_t kWmDeviceChange = 0x0219;
constexpr std::uint32_t kWmUser = 0x0400;
// Device-change event codes (first parameter of kWmDeviceChange).
constexpr std::uintptr_t kDbtDevNodesChanged = 0x0007;
constexpr std::uintptr_t kDbtDeviceArrival = 0x8000;
constexpr std::uintptr_t kDbtDeviceRemoveComplete = 0x8004;

// System error codes.
constexpr std::uint32_t kErrorSuccess = 0;
constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorInvalidHandle = 6;
constexpr std::uint32_t kErrorNotReady = 21;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorSemTimeout = 121;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;
constexpr std::uint32_t kErrorNoSuchDevice = 433;

// GetDriveTypeA results.
enum DriveType : unsigned {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

// Message-box flags and results.
constexpr unsigned kMbOk = 0x00000000;
constexpr unsigned kMbIconError = 0x00000010;
constexpr unsigned kMbTopmost = 0x00040000;
constexpr int kIdOk = 1;

// SetThreadExecutionState flags: the state lasts until the next call (continuous), and
// while it does the system does not go to sleep.
constexpr std::uint32_t kEsSystemRequired = 0x00000001;
constexpr std::uint32_t kEsContinuous = 0x80000000;

// Locales the program tells apart.
constexpr std::uint16_t kLocaleJapanese = 0x0411;
constexpr std::uint16_t kLocaleChinesePrc = 0x0804;
constexpr std::uint16_t kLocaleEnglishUs = 0x0409;

struct WindowMessage {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// The program's side of a window: the platform hands it each dispatched message.
// Returns false for messages that take the default path.
class WindowProcedure {
public:
    virtual ~WindowProcedure() = default;
    virtual bool handleMessage(const WindowMessage& message) = 0;
    // The system asks whether the session may end (kWmQueryEndSession, sent, not posted):
    // false refuses. kWmEndSession then tells the answer through handleMessage.
    virtual bool queryEndSession() = 0;
};

// Every call comes from the window's thread except these, which the version-up worker
// makes too and which must therefore be safe on two threads at once: deviceIoControl,
// getLastError, systemErrorText, postMessage, clock() and the file system's open and read.
// Texts (loadString, captions, message boxes) are UTF-8; paths are as the ANSI file
// functions take them.
class Platform {
public:
    virtual ~Platform() = default;

    // --- process, files, configuration ---
    // GetCurrentDirectoryA: no trailing backslash except for a drive's root ("D:\").
    virtual std::string currentDirectory() = 0;
    // GetPrivateProfileStringA: the value (or `defaultValue`), cut to bufferSize - 1 characters.
    virtual std::string getPrivateProfileString(const std::string& section, const std::string& key,
                                                const std::string& defaultValue, std::size_t bufferSize,
                                                const std::string& file) = 0;
    // Files by Windows path (CreateFileA / ReadFile / SetFilePointer on the real side).
    virtual package::FileSystem& fileSystem() = 0;

    // --- drives and devices ---
    virtual std::uint32_t getLogicalDrives() = 0;                   // bit n = letter 'A' + n
    virtual unsigned getDriveType(const std::string& rootPath) = 0;  // "X:\" -> DriveType
    // CreateFileA(path, GENERIC_READ|GENERIC_WRITE, FILE_SHARE_READ|FILE_SHARE_WRITE, none,
    // OPEN_EXISTING, 0, none): kInvalidHandleValue on failure, with the thread's last error set.
    virtual Handle openDevice(const std::string& path) = 0;
    virtual bool closeHandle(Handle handle) = 0;
    // DeviceIoControl, synchronous. `in` and `out` may be the same area. On failure the
    // thread's last error is set.
    virtual bool deviceIoControl(Handle device, std::uint32_t controlCode, void* in, std::uint32_t inSize,
                                 void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) = 0;
    // RegisterDeviceNotification for the disk interface class, delivered to `window`:
    // kNoHandle when refused.
    virtual Handle registerDeviceNotification(WindowHandle window) = 0;
    virtual void unregisterDeviceNotification(Handle notification) = 0;

    // --- errors ---
    virtual std::uint32_t getLastError() = 0;  // of the calling thread
    // FormatMessageA(FROM_SYSTEM | IGNORE_INSERTS, user's default language); none when the
    // system has no text for the code.
    virtual std::optional<std::string> systemErrorText(std::uint32_t code) = 0;

    // --- window, messages, timers, message boxes ---
    // Creates the (hidden) window of `form`; the platform mirrors the form's components onto
    // its controls from now on (their properties as they stand, then every change the form's
    // observers hear of) and hands messages for it to `procedure`. A click on an enabled
    // button runs its OnClick on the window's thread. Timers are not controls: the program
    // runs them through setTimer. 0 on failure.
    virtual WindowHandle createWindow(ui::TForm& form, WindowProcedure& procedure) = 0;
    virtual void showWindow(WindowHandle window) = 0;
    virtual void destroyWindow(WindowHandle window) = 0;
    virtual void setApplicationTitle(const std::string& title) = 0;
    // PostMessageA: from any thread; the window's thread receives it in posting order.
    virtual bool postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam) = 0;
    // GetMessageA: waits for the next message; false once the quit message arrives.
    virtual bool getMessage(WindowMessage& message) = 0;
    // PeekMessageA with PM_REMOVE: false when nothing is pending.
    virtual bool peekMessage(WindowMessage& message) = 0;
    virtual void dispatchMessage(const WindowMessage& message) = 0;
    // Returns when a message is pending or `timeoutMs` have passed (MsgWaitForMultipleObjects).
    virtual void waitMessage(std::uint32_t timeoutMs) = 0;
    virtual void postQuitMessage(int exitCode) = 0;
    // SetTimer / KillTimer: kWmTimer with wParam = id every `intervalMs` until killed.
    // Setting a timer again restarts its count.
    virtual void setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs) = 0;
    virtual void killTimer(WindowHandle window, std::uintptr_t id) = 0;
    // MessageBoxA; modal: the window's messages keep being handled while it is open. A box
    // owned by the window disables it until the box closes: no click or close reaches it.
    virtual int messageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                           unsigned flags) = 0;

    // --- threads and time ---
    // CreateThread with default attributes and stack, running at once: kNoHandle on failure.
    virtual Handle createThread(std::function<void()> body) = 0;
    virtual void waitForThread(Handle thread) = 0;  // without a time limit
    virtual void closeThreadHandle(Handle thread) = 0;
    // Tick counts and sleeps (GetTickCount / Sleep on the real side).
    virtual update::Clock& clock() = 0;
    std::uint32_t getTickCount() { return static_cast<std::uint32_t>(clock().nowMs()); }

    // --- the end of the session and sleep ---
    // ShutdownBlockReasonCreate / ShutdownBlockReasonDestroy: the text Windows shows the
    // user while `window` refuses the end of the session. False when refused; a platform
    // without them refuses.
    virtual bool shutdownBlockReasonCreate(WindowHandle /*window*/, const std::string& /*reason*/) { return false; }
    virtual bool shutdownBlockReasonDestroy(WindowHandle /*window*/) { return false; }
    // SetThreadExecutionState for the calling thread: the previous state, 0 when refused.
    virtual std::uint32_t setThreadExecutionState(std::uint32_t /*flags*/) { return 0; }

    // --- single instance ---
    virtual bool openMutex(const std::string& name) = 0;  // true when it exists (and was opened)
    virtual Handle createMutex(const std::string& name, bool initialOwner) = 0;

    // --- language and resources ---
    virtual std::uint16_t getSystemDefaultLCID() = 0;
    virtual std::string moduleFileName() = 0;  // the program's own path
    // LoadLibraryEx(path, AS_DATAFILE): once one loads, its string table and window texts
    // replace the built-in ones for the rest of the run.
    virtual bool loadLanguageModule(const std::string& path) = 0;
    // LoadStringA from the language module when one loaded, else from the program.
    virtual std::optional<std::string> loadString(unsigned id) = 0;
};

}  // namespace kvr8::windows
