/*
 * Implements the platform seam by forwarding each call to the matching Win32 function and
 * converting between the seam's integer handles and the system's handles. The platform owns the
 * one MainWindow, the file system, the tick clock and an optional language module. The message
 * calls work together: getMessage or peekMessage fetch a message, pass keyboard input to dialog
 * navigation first, translate keys, and leave dispatch to the caller through dispatchMessage.
 * Threads receive their body on the heap, and the entry function takes ownership of it.
 */
#include "windows/win32/win32_platform.h"

#include <dbt.h>

#include <vector>

#include "windows/win32/text.h"

namespace kvr8::windows::win32 {

namespace {

HANDLE toHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }
Handle fromHandle(HANDLE h) { return reinterpret_cast<Handle>(h); }
HWND toWindow(WindowHandle w) { return reinterpret_cast<HWND>(w); }

constexpr std::size_t kErrorTextChars = 512;

DWORD WINAPI threadEntry(LPVOID parameter) {
    // Takes ownership of the function allocated in createThread, so the function is freed when the
    // body returns or throws.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(parameter));
    try {
        (*body)();
    } catch (...) {
        // Nothing may leave a thread's entry: the worker reports by its messages alone.
    }
    return 0;
}

}  // namespace

Win32Platform::Win32Platform() = default;

Win32Platform::~Win32Platform() {
    // The window is destroyed before the language module is released.
    window_.reset();
    if (languageModule_) FreeLibrary(languageModule_);
}

// --- process, files, configuration ---------------------------------------------------

std::string Win32Platform::currentDirectory() {
    // With a zero size, the call returns the length the buffer needs, counting the terminating
    // NUL.
    const DWORD size = GetCurrentDirectoryA(0, nullptr);
    if (size == 0) return {};
    std::vector<char> buffer(size + 1, '\0');
    const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    // The second call returns the length without the NUL. If the directory changed between the
    // calls and no longer fits, the result is empty.
    if (length == 0 || length >= buffer.size()) return {};
    return std::string(buffer.data(), length);
}

std::string Win32Platform::getPrivateProfileString(const std::string& section, const std::string& key,
                                                   const std::string& defaultValue, std::size_t bufferSize,
                                                   const std::string& file) {
    // A zero size returns empty without calling the system, so `bufferSize - 1` below cannot wrap.
    if (bufferSize == 0) return {};
    std::vector<char> buffer(bufferSize, '\0');
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue.c_str(), buffer.data(),
                                                  static_cast<DWORD>(bufferSize), file.c_str());
    // The length is clamped to the buffer, leaving out the terminating NUL.
    return std::string(buffer.data(), std::min<std::size_t>(length, bufferSize - 1));
}

// --- drives and devices --------------------------------------------------------------

std::uint32_t Win32Platform::getLogicalDrives() { return GetLogicalDrives(); }

unsigned Win32Platform::getDriveType(const std::string& rootPath) { return GetDriveTypeA(rootPath.c_str()); }

Handle Win32Platform::openDevice(const std::string& path) {
    // The device is opened for reading and writing and shared both ways. A failure becomes the
    // seam's kInvalidHandleValue, not kNoHandle.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidHandleValue : fromHandle(h);
}

bool Win32Platform::closeHandle(Handle handle) { return CloseHandle(toHandle(handle)) != FALSE; }

bool Win32Platform::deviceIoControl(Handle device, std::uint32_t controlCode, void* in, std::uint32_t inSize,
                                    void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
    DWORD returned = 0;
    const BOOL ok = DeviceIoControl(toHandle(device), controlCode, in, inSize, out, outSize, &returned, nullptr);
    // The byte count is written even when the call fails, and only when the caller asked for it.
    if (bytesReturned) *bytesReturned = returned;
    return ok != FALSE;
}

Handle Win32Platform::registerDeviceNotification(WindowHandle window) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kDiskInterfaceClass;
    HDEVNOTIFY n = RegisterDeviceNotificationA(toWindow(window), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    // Failure gives kNoHandle, unlike openDevice.
    return n ? fromHandle(n) : kNoHandle;
}

void Win32Platform::unregisterDeviceNotification(Handle notification) {
    UnregisterDeviceNotification(reinterpret_cast<HDEVNOTIFY>(notification));
}

// --- errors --------------------------------------------------------------------------

std::uint32_t Win32Platform::getLastError() { return GetLastError(); }

// Looking the text up leaves the thread's last error as it was: the caller may still ask
// for it after filling the error text.
std::optional<std::string> Win32Platform::systemErrorText(std::uint32_t code) {
    // Saved first so the restore below can put it back; FormatMessageA itself may change the last
    // error.
    const DWORD lastError = GetLastError();
    char buffer[kErrorTextChars] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0x400, buffer, static_cast<DWORD>(sizeof buffer), nullptr);
    SetLastError(lastError);
    if (length == 0) return std::nullopt;
    // The copy is clamped so a full buffer never reads past its terminator.
    return std::string(buffer, std::min<std::size_t>(length, sizeof buffer - 1));
}

// --- window, messages, timers, message boxes -----------------------------------------

WindowHandle Win32Platform::createWindow(ui::TForm& form, WindowProcedure& procedure) {
    window_ = std::make_unique<MainWindow>(form, procedure);
    if (!window_->create()) {
        // A window that failed to create is dropped at once, and the caller gets 0.
        window_.reset();
        return 0;
    }
    return reinterpret_cast<WindowHandle>(window_->handle());
}

void Win32Platform::showWindow(WindowHandle window) {
    // Only the window this platform created is shown; any other handle is ignored. destroyWindow
    // below follows the same rule.
    if (window_ && reinterpret_cast<WindowHandle>(window_->handle()) == window) window_->show();
}

void Win32Platform::destroyWindow(WindowHandle window) {
    if (window_ && reinterpret_cast<WindowHandle>(window_->handle()) == window) window_->destroy();
}

void Win32Platform::setApplicationTitle(const std::string& title) { applicationTitle_ = title; }

bool Win32Platform::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    return PostMessageW(toWindow(window), message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)) != FALSE;
}

WindowMessage Win32Platform::fromMsg(const MSG& msg) {
    return WindowMessage{reinterpret_cast<WindowHandle>(msg.hwnd), msg.message, static_cast<std::uintptr_t>(msg.wParam),
                         static_cast<std::intptr_t>(msg.lParam)};
}

bool Win32Platform::navigation(MSG& msg) {
    // Only keyboard messages go to dialog navigation. When IsDialogMessageW takes a message, it
    // has already handled it, so the callers move on to the next one.
    if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST) return false;
    if (!window_ || !window_->handle()) return false;
    return IsDialogMessageW(window_->handle(), &msg) != FALSE;
}

bool Win32Platform::getMessage(WindowMessage& message) {
    MSG msg;
    for (;;) {
        const BOOL r = GetMessageW(&msg, nullptr, 0, 0);
        // A GetMessageW error is reported to the caller as a quit.
        if (r == -1) {
            message = WindowMessage{0, kWmQuit, 0, 0};
            return false;
        }
        message = fromMsg(msg);
        // A zero result is WM_QUIT: `message` holds it and the loop ends with false.
        if (r == 0) return false;
        if (navigation(msg)) continue;
        // Turns key presses into character messages. Dispatch is left to the caller.
        TranslateMessage(&msg);
        return true;
    }
}

bool Win32Platform::peekMessage(WindowMessage& message) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        message = fromMsg(msg);
        // Unlike getMessage, a quit is returned as true, so the caller must check the message
        // itself.
        if (msg.message == WM_QUIT) return true;
        if (navigation(msg)) continue;
        TranslateMessage(&msg);
        return true;
    }
    // False once the queue is empty, including when navigation took every message that was
    // waiting.
    return false;
}

void Win32Platform::dispatchMessage(const WindowMessage& message) {
    MSG msg = {};
    msg.hwnd = toWindow(message.window);
    msg.message = message.message;
    msg.wParam = static_cast<WPARAM>(message.wParam);
    msg.lParam = static_cast<LPARAM>(message.lParam);
    // The time is that of the last message retrieved; the cursor position stays zero.
    msg.time = GetMessageTime();
    DispatchMessageW(&msg);
}

// Sleeps until a message arrives or the time is up; messages already waiting count.
void Win32Platform::waitMessage(std::uint32_t timeoutMs) {
    MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void Win32Platform::postQuitMessage(int exitCode) { PostQuitMessage(exitCode); }

void Win32Platform::setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs) {
    // With no callback, the timer posts WM_TIMER to the window. Setting the same id again replaces
    // the earlier timer.
    SetTimer(toWindow(window), static_cast<UINT_PTR>(id), intervalMs, nullptr);
}

void Win32Platform::killTimer(WindowHandle window, std::uintptr_t id) {
    KillTimer(toWindow(window), static_cast<UINT_PTR>(id));
}

int Win32Platform::messageBox(WindowHandle owner, const std::string& text, const std::string& caption,
                              unsigned flags) {
    // Both texts are widened from UTF-8 for the wide call.
    return MessageBoxW(toWindow(owner), widen(text).c_str(), widen(caption).c_str(), flags);
}

// --- threads -------------------------------------------------------------------------

Handle Win32Platform::createThread(std::function<void()> body) {
    auto* parameter = new std::function<void()>(std::move(body));
    // When the thread starts, threadEntry owns `parameter`. If creation fails, nothing else frees
    // it, hence the delete below.
    HANDLE thread = CreateThread(nullptr, 0, threadEntry, parameter, 0, nullptr);
    if (!thread) {
        delete parameter;
        return kNoHandle;
    }
    return fromHandle(thread);
}

// Waits without a time limit. The handle stays open until closeThreadHandle.
void Win32Platform::waitForThread(Handle thread) { WaitForSingleObject(toHandle(thread), INFINITE); }

void Win32Platform::closeThreadHandle(Handle thread) { CloseHandle(toHandle(thread)); }

// --- single instance -----------------------------------------------------------------

// The handles stay open until the process ends: the mutex is the guard.
bool Win32Platform::openMutex(const std::string& name) {
    // True when a mutex of this name already exists.
    return OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str()) != nullptr;
}

Handle Win32Platform::createMutex(const std::string& name, bool initialOwner) {
    // The handle is passed through unchecked; a failure arrives as the converted null handle.
    return fromHandle(CreateMutexA(nullptr, initialOwner ? TRUE : FALSE, name.c_str()));
}

// --- language and resources ----------------------------------------------------------

std::uint16_t Win32Platform::getSystemDefaultLCID() { return static_cast<std::uint16_t>(GetSystemDefaultLCID()); }

std::string Win32Platform::moduleFileName() {
    std::vector<char> buffer(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A truncated result equals the buffer size, so a shorter length means the name is
        // complete. Otherwise the buffer doubles: 260, 520, 1040 and so on.
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

bool Win32Platform::loadLanguageModule(const std::string& path) {
    // Loaded as a data file, so only its resources are used and none of its code runs.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) return false;
    // The old module is released only after the new one has loaded, so a failed load keeps the
    // current language.
    if (languageModule_) FreeLibrary(languageModule_);
    languageModule_ = module;
    return true;
}

// The whole text as the table holds it, embedded NULs included: a zero buffer size makes
// LoadStringW hand out the resource itself.
std::optional<std::string> Win32Platform::loadString(unsigned id) {
    // Without a language module, strings come from the program's own resources.
    HMODULE module = languageModule_ ? languageModule_ : GetModuleHandleW(nullptr);
    const wchar_t* text = nullptr;
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || !text) return std::nullopt;
    // The length is passed explicitly because the resource text is not NUL-terminated.
    return narrow(text, length);
}

// --- the end of the session and sleep ------------------------------------------------

bool Win32Platform::shutdownBlockReasonCreate(WindowHandle window, const std::string& reason) {
    return ShutdownBlockReasonCreate(toWindow(window), widen(reason).c_str()) != FALSE;
}

bool Win32Platform::shutdownBlockReasonDestroy(WindowHandle window) {
    return ShutdownBlockReasonDestroy(toWindow(window)) != FALSE;
}

std::uint32_t Win32Platform::setThreadExecutionState(std::uint32_t flags) {
    // Returns the previous state, or 0 when the system refused the flags.
    return SetThreadExecutionState(static_cast<EXECUTION_STATE>(flags));
}

}  // namespace kvr8::windows::win32
