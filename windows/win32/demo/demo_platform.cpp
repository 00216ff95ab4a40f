/*
 * Implements the demo platform: calls for the demo drive letter and for device handles it issued
 * are answered from the drive emulator, and everything else falls through to Win32Platform. A pump
 * thread started in the constructor advances the emulator to the clock, sleeping until its next
 * scheduled event or at most one slice; the destructor stops and joins it. Drive departures and
 * arrivals are logged and posted to the window as WM_DEVICECHANGE. Once createWindow records the
 * window, changed() follows the form's properties to log messages, steps and the button, and arms
 * one-shot timers that press the button and close the window.
 */
#include "windows/win32/demo/demo_platform.h"

#include <dbt.h>

#include <cctype>
#include <cstdio>

#include "windows/string_table.h"
#include "windows/emulated/pass_through_port.h"

namespace kvr8::windows::win32::demo {

namespace {

// Timer ids used with the recorded window; the press and close timers stay apart, and each
// callback kills its own id.
constexpr UINT_PTR kPressTimerId = 0xDE01;
constexpr UINT_PTR kCloseTimerId = 0xDE02;
// The pump never sleeps longer than this, so a scheduled return is never late by more.
constexpr std::uint64_t kPumpSliceUs = 20000;

// Static timer callbacks get no object pointer, so the constructor sets this and the destructor
// clears it; only one instance is meant to be live.
DemoPlatform* g_demo = nullptr;  // the timer callbacks' way back

// Set during static initialisation, so the log's timestamps count from program start rather than
// from the platform's construction.
const DWORD g_startTick = GetTickCount();

// One line of the run's log on stdout, stamped with the seconds since the start: what a
// user would read in the window.
void say(const std::string& what, const std::string& text) {
    std::string line = text;
    // Each CRLF becomes " / ", so "a\r\nb" logs as "a / b"; the replacement has no CRLF, so the
    // search never loops.
    for (std::size_t at = 0; (at = line.find("\r\n", at)) != std::string::npos;) line.replace(at, 2, " / ");
    const DWORD ms = GetTickCount() - g_startTick;
    // 12345 ms prints as "[ 12.345]"; the flush makes each line appear at once even when stdout is
    // a pipe.
    std::printf("[%3lu.%03lu] %s: %s\n", static_cast<unsigned long>(ms / 1000), static_cast<unsigned long>(ms % 1000),
                what.c_str(), line.c_str());
    std::fflush(stdout);
}

}  // namespace

DemoPlatform::DemoPlatform(emulator::DriveEmulator& drive, DemoOptions options)
    : drive_(drive), options_(options) {
    g_demo = this;
    drive_.addObserver(this);
    // The pump is started last, once drive_ and the observer registration are in place.
    pump_ = std::thread([this] { pump(); });
}

DemoPlatform::~DemoPlatform() {
    {
        std::lock_guard<std::mutex> lock(pumpMutex_);
        // Set under the mutex so the pump's wait predicate cannot miss it between its check and
        // its sleep.
        stopping_ = true;
    }
    pumpWake_.notify_all();
    // Joined before removing the observer, so no pump iteration can drive emulator events into a
    // half-destroyed object.
    pump_.join();
    drive_.removeObserver(this);
    g_demo = nullptr;
}

// The drive's own time runs with the clock: scheduled happenings (its return after a
// restart) fire when they are due.
void DemoPlatform::pump() {
    std::unique_lock<std::mutex> lock(pumpMutex_);
    while (!stopping_) {
        // The drive is advanced without the lock held, so the destructor is never blocked behind a
        // slow advance.
        lock.unlock();
        const std::uint64_t now = clock().nowUs();
        drive_.advanceTo(now);
        std::uint64_t wait = kPumpSliceUs;
        // With an event due in 5000 us the pump sleeps 5000 us; with one already past it sleeps 0
        // and advances again at once.
        if (const auto next = drive_.nextEventUs()) wait = *next > now ? std::min(wait, *next - now) : 0;
        lock.lock();
        if (wait > 0) pumpWake_.wait_for(lock, std::chrono::microseconds(wait), [this] { return stopping_; });
    }
}

// --- the drive letter ----------------------------------------------------------------

std::uint32_t DemoPlatform::getLogicalDrives() {
    std::uint32_t mask = Win32Platform::getLogicalDrives();
    // For 'E' the bit is 1 << 4; it is added or removed from the real mask according to whether
    // the emulated drive is present.
    const std::uint32_t bit = 1u << (options_.letter - 'A');
    return drive_.present() ? (mask | bit) : (mask & ~bit);
}

unsigned DemoPlatform::getDriveType(const std::string& rootPath) {
    // Only the exact root "E:\" (either case) is ours; an absent drive reports no root directory,
    // as an empty letter does.
    if (rootPath.size() == 3 && std::toupper(static_cast<unsigned char>(rootPath[0])) == options_.letter &&
        rootPath[1] == ':' && rootPath[2] == '\\')
        return drive_.present() ? kDriveRemovable : kDriveNoRootDir;
    return Win32Platform::getDriveType(rootPath);
}

Handle DemoPlatform::openDevice(const std::string& path) {
    // Matches only the raw-volume path "\\.\E:", six characters in all.
    const bool ours = path.size() == 6 && path.compare(0, 4, "\\\\.\\") == 0 &&
                      std::toupper(static_cast<unsigned char>(path[4])) == options_.letter && path[5] == ':';
    if (!ours) return Win32Platform::openDevice(path);
    // The handle is bound to the drive instance present now; after a restart the drive has a new
    // instance and this handle no longer matches it.
    const emulator::InstanceId instance = drive_.instance();
    if (instance == emulator::kNoInstance) {
        SetLastError(kErrorFileNotFound);
        return kInvalidHandleValue;
    }
    std::lock_guard<std::mutex> lock(handlesMutex_);
    const Handle h = nextHandle_;
    // The step of two keeps every issued handle odd, as the first one is: 0x7FFF0001, 0x7FFF0003
    // and so on.
    nextHandle_ += 2;
    handles_[h] = DeviceHandle{instance};
    SetLastError(kErrorSuccess);
    return h;
}

bool DemoPlatform::isOurs(Handle handle) {
    std::lock_guard<std::mutex> lock(handlesMutex_);
    return handles_.count(handle) != 0;
}

bool DemoPlatform::closeHandle(Handle handle) {
    {
        std::lock_guard<std::mutex> lock(handlesMutex_);
        // Our handles are simply forgotten; any other handle goes to the real CloseHandle.
        if (handles_.erase(handle) != 0) return true;
    }
    return Win32Platform::closeHandle(handle);
}

// The request takes as long as the drive says, on the calling thread, as a real one would.
bool DemoPlatform::deviceIoControl(Handle device, std::uint32_t controlCode, void* in, std::uint32_t inSize,
                                   void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
    emulator::InstanceId instance = emulator::kNoInstance;
    {
        std::lock_guard<std::mutex> lock(handlesMutex_);
        auto it = handles_.find(device);
        if (it == handles_.end()) {
            // Handles not issued by openDevice go to the real DeviceIoControl, still under the
            // lock.
            return Win32Platform::deviceIoControl(device, controlCode, in, inSize, out, outSize, bytesReturned);
        }
        instance = it->second.instance;
    }
    const PortReply r = servePassThrough(&drive_, instance, 0, clock(), controlCode, in, inSize, out, outSize);
    if (bytesReturned) *bytesReturned = r.bytesReturned;
    SetLastError(r.ok ? kErrorSuccess : r.error);
    return r.ok;
}

void DemoPlatform::deviceTreeChanged() {
    // Posting queues the change for the window's thread without waiting; before createWindow, or
    // after destroyWindow, the change is dropped.
    if (window_) PostMessageW(window_, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

void DemoPlatform::onDriveLeft(emulator::InstanceId, emulator::TimeUs) {
    say("drive", "left the bus");
    deviceTreeChanged();
}

void DemoPlatform::onDriveArrived(emulator::InstanceId, emulator::TimeUs) {
    say("drive", "arrived");
    deviceTreeChanged();
}

// --- the window ----------------------------------------------------------------------

WindowHandle DemoPlatform::createWindow(ui::TForm& form, WindowProcedure& procedure) {
    const WindowHandle w = Win32Platform::createWindow(form, procedure);
    if (!w) return w;
    // Recorded so device changes and timers have a target, and the form observed so changed() sees
    // each property change.
    window_ = reinterpret_cast<HWND>(w);
    form_ = &form;
    form.addObserver(*this);
    return w;
}

void DemoPlatform::destroyWindow(WindowHandle window) {
    // Only the window recorded by createWindow stops the observation; other windows pass straight
    // through.
    if (form_ && reinterpret_cast<HWND>(window) == window_) {
        form_->removeObserver(*this);
        form_ = nullptr;
        window_ = nullptr;
    }
    Win32Platform::destroyWindow(window);
}

void DemoPlatform::changed(ui::Component& component, ui::Property property) {
    if (auto* memo = dynamic_cast<ui::TMemo*>(&component); memo && property == ui::Property::Text) {
        if (memo->Text().empty()) return;
        say("message", memo->Text());
        // After the press, the memo showing the already-updated text counts as the end of the run,
        // and only the first time.
        if (pressed_ && !finished_ && memo->Text() == loadString(sid::kAlreadyUpdated).value_or("")) {
            finished_ = true;
            say("finished", "the drive is up to date");
            // With the default closeDelayMs of 0 no close timer is set and the window stays open.
            if (options_.closeDelayMs > 0) SetTimer(window_, kCloseTimerId, options_.closeDelayMs, closeTimer);
        }
        return;
    }
    auto* control = dynamic_cast<ui::TControl*>(&component);
    if (!control) return;
    // A control turning bold marks the current step: a label logs its caption, any other control
    // its name.
    if (property == ui::Property::Font && control->Font().bold) say("step", dynamic_cast<ui::TLabel*>(control) ?
                                                                       static_cast<ui::TLabel*>(control)->Caption() :
                                                                       control->Name());
    if (property == ui::Property::Enabled && dynamic_cast<ui::TButton*>(control) && control->Enabled()) {
        say("button", "enabled");
        // SetTimer with an id already running replaces that timer, so repeated enabling only
        // postpones the press by pressDelayMs.
        if (options_.autoPress && !pressed_) SetTimer(window_, kPressTimerId, options_.pressDelayMs, pressTimer);
    }
}

// A click on the button as the button itself reports it to the window.
void CALLBACK DemoPlatform::pressTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    // Killed first so the timer fires once.
    KillTimer(window, id);
    if (!g_demo || g_demo->pressed_ || !g_demo->mainWindow()) return;
    HWND button = g_demo->mainWindow()->controlOf("ButtonVerup_Exec");
    // Checked again at firing time, since the button may have been disabled during the delay.
    if (!button || !IsWindowEnabled(button)) return;
    g_demo->pressed_ = true;
    say("button", "pressed");
    // MainWindow::handle treats BN_CLICKED with a non-zero lParam as a button click and calls
    // buttonClicked with this control id.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void CALLBACK DemoPlatform::closeTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    // WM_CLOSE takes the same path as the user closing the window.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

}  // namespace kvr8::windows::win32::demo
