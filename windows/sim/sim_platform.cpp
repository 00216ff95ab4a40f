/*
 * Answers the program's platform calls from simulated state, and every wait goes through the
 * scheduler so that virtual time moves. Drive letters map to a type and optionally an emulated
 * drive, whose arrivals and departures become device-change messages and whose clock becomes a
 * time source. Handles are numbered entries in one map, and last errors are kept per simulated
 * thread. One main window owns a message queue, timers and a quit flag, which serve getMessage,
 * waitMessage and the modal loop in messageBox. What the program shows and does is appended to
 * logs stamped with virtual milliseconds.
 */
#include "windows/sim/sim_platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "package/ifo_file.h"
#include "windows/emulated/pass_through_port.h"
#include "windows/ui/components.h"

namespace kvr8::windows::sim {

namespace {

constexpr WindowHandle kMainWindow = 0x00010010;

// Case-insensitive, so 'c' and 'C' both give 2; anything outside A to Z gives -1, which every
// caller checks before indexing letters_.
int letterIndex(char c) {
    const int u = std::toupper(static_cast<unsigned char>(c));
    return u >= 'A' && u <= 'Z' ? u - 'A' : -1;
}

// "X:\" and "\\.\X:" name the letter X.
int letterOfRoot(const std::string& root) {
    if (root.size() == 3 && root[1] == ':' && root[2] == '\\') return letterIndex(root[0]);
    return -1;
}

int letterOfDevicePath(const std::string& path) {
    // Needs exactly six characters: the four-character device prefix, a letter and a colon. A
    // trailing backslash makes the result -1.
    if (path.size() == 6 && path.compare(0, 4, "\\\\.\\") == 0 && path[5] == ':') return letterIndex(path[4]);
    return -1;
}

}  // namespace

// Each attached drive lives on the scheduler's clock.
class SimPlatform::DriveClock : public TimeSource {
public:
    explicit DriveClock(emulator::DriveEmulator& drive) : drive_(drive) {}
    std::optional<std::uint64_t> nextEventUs() override { return drive_.nextEventUs(); }
    void advanceTo(std::uint64_t nowUs) override { drive_.advanceTo(nowUs); }

private:
    emulator::DriveEmulator& drive_;
};

// A registry passed in can be shared with another platform, so that platform's openMutex finds
// names created here; without one, a fresh registry is made.
SimPlatform::SimPlatform(Scheduler& scheduler, std::shared_ptr<MutexRegistry> mutexes)
    : scheduler_(scheduler), clock_(scheduler), mutexes_(mutexes ? std::move(mutexes) : std::make_shared<MutexRegistry>()) {
    // C: begins as a fixed drive. mapFolder upgrades a letter only while it is kDriveNoRootDir, so
    // it keeps any other type set by addLetter or attachDrive.
    letters_['C' - 'A'].type = kDriveFixed;
}

SimPlatform::~SimPlatform() {
    // Unregistered first, because the scheduler keeps raw pointers to these clocks and the drives
    // call back into this observer.
    for (auto& c : driveClocks_) scheduler_.removeTimeSource(c.get());
    for (emulator::DriveEmulator* d : drives_) d->removeObserver(this);
}

// --- set-up --------------------------------------------------------------------------

void SimPlatform::mapFolder(char letter, const std::string& hostFolder) {
    mappedFiles_.mapDrive(letter, hostFolder);
    const int n = letterIndex(letter);
    if (n >= 0 && letters_[n].type == kDriveNoRootDir) letters_[n].type = kDriveFixed;
}

void SimPlatform::addLetter(char letter, unsigned driveType) {
    const int n = letterIndex(letter);
    if (n < 0) return;
    // Resetting the entry drops any drive, unit or refusal the letter had before.
    letters_[n] = Letter{};
    letters_[n].type = driveType;
}

void SimPlatform::attachDrive(emulator::DriveEmulator& drive, char letter, unsigned unit, unsigned driveType) {
    const int n = letterIndex(letter);
    if (n < 0) return;
    letters_[n] = Letter{driveType, &drive, unit, false};
    // A drive already attached under another letter keeps its single observer and clock, so its
    // events are neither reported nor advanced twice.
    if (std::find(drives_.begin(), drives_.end(), &drive) != drives_.end()) return;
    drives_.push_back(&drive);
    drive.addObserver(this);
    driveClocks_.push_back(std::make_unique<DriveClock>(drive));
    scheduler_.addTimeSource(driveClocks_.back().get());
}

void SimPlatform::refuseAccess(char letter, bool refused) {
    const int n = letterIndex(letter);
    // Only openDevice checks the refusal; a refused letter then fails with access denied.
    if (n >= 0) letters_[n].refused = refused;
}

// --- the user ------------------------------------------------------------------------

void SimPlatform::click(const std::string& buttonName) {
    if (!form_) return;
    const auto& components = form_->Components();
    // Every component with that name gets its own click, carrying its index. Whether it is an
    // enabled, visible button is decided only at dispatch.
    for (std::size_t i = 0; i < components.size(); ++i)
        if (components[i]->Name() == buttonName) post(kSimButtonClick, i, 0);
}

void SimPlatform::requestClose() { post(kWmClose, 0, 0); }

void SimPlatform::broadcastDeviceChange(std::uintptr_t eventCode) { post(kWmDeviceChange, eventCode, 0); }

// With no window left to ask, nothing stands in the session's way.
void SimPlatform::endSession() {
    // The query goes through the queue and is answered when it is dispatched, behind any messages
    // already posted.
    if (window_ && !destroyed_) post(kWmQueryEndSession, 0, 0);
    else recordSystem("end-session allowed");
}

void SimPlatform::askToEndSession() {
    if (!procedure_ || destroyed_) return;
    // The window answers through its close query. On consent, kWmEndSession with wParam 1 is
    // delivered directly rather than queued.
    const bool allowed = procedure_->queryEndSession();
    recordSystem(allowed ? "end-session allowed" : "end-session refused");
    if (allowed) procedure_->handleMessage(WindowMessage{window_, kWmEndSession, 1, 0});
}

void SimPlatform::recordSystem(std::string what) {
    // Stamped in whole virtual milliseconds: 2500750 us is recorded as 2500.
    system_.push_back(SystemRecord{scheduler_.nowUs() / 1000, std::move(what)});
    if (systemListener_) systemListener_(system_.back());
}

void SimPlatform::post(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    // Messages to a missing or destroyed window vanish without error, so user actions before
    // createWindow or after destroyWindow have no effect.
    if (window_ && !destroyed_) queue_.push_back(WindowMessage{window_, message, wParam, lParam});
}

// The system broadcasts a device-tree change to every top-level window, and the disk
// interface events to windows registered for them.
void SimPlatform::onDriveLeft(emulator::InstanceId, emulator::TimeUs) {
    // Removal queues the interface event ahead of the node change; arrival queues it after.
    if (notification_ != kNoHandle) post(kWmDeviceChange, kDbtDeviceRemoveComplete, 0);
    post(kWmDeviceChange, kDbtDevNodesChanged, 0);
}

void SimPlatform::onDriveArrived(emulator::InstanceId, emulator::TimeUs) {
    post(kWmDeviceChange, kDbtDevNodesChanged, 0);
    if (notification_ != kNoHandle) post(kWmDeviceChange, kDbtDeviceArrival, 0);
}

// --- observation ---------------------------------------------------------------------

// The stand-in's controls are a log of what they would show.
void SimPlatform::changed(ui::Component& component, ui::Property property) {
    auto* control = dynamic_cast<ui::TControl*>(&component);
    if (!control) return;  // timers are not controls
    std::string value;
    switch (property) {
        case ui::Property::Caption:
            if (auto* l = dynamic_cast<ui::TLabel*>(control)) value = l->Caption();
            else if (auto* b = dynamic_cast<ui::TButton*>(control)) value = b->Caption();
            else if (auto* g = dynamic_cast<ui::TGroupBox*>(control)) value = g->Caption();
            else if (auto* f = dynamic_cast<ui::TForm*>(control)) value = f->Caption();
            break;
        case ui::Property::Text:
            if (auto* m = dynamic_cast<ui::TMemo*>(control)) value = m->Text();
            break;
        case ui::Property::Enabled:
            value = control->Enabled() ? "enabled" : "disabled";
            break;
        case ui::Property::Font: {
            char colour[16];
            // The colour is written as eight uppercase hex digits, so a bold font of colour 255
            // logs as bold 000000FF.
            std::snprintf(colour, sizeof colour, "%08X", static_cast<unsigned>(control->Font().color));
            value = std::string(control->Font().bold ? "bold " : "regular ") + colour;
            break;
        }
        default:
            return;
    }
    // Each entry keeps the time in ms, the component's name, the property and the text the control
    // would show.
    screen_.push_back(ScreenChange{scheduler_.nowUs() / 1000, component.Name(), property, value});
}

std::size_t SimPlatform::openDeviceHandles() const {
    return static_cast<std::size_t>(std::count_if(handles_.begin(), handles_.end(),
                                                  [](const auto& h) { return h.second.kind == Kind::Device; }));
}

bool SimPlatform::timerRunning(std::uintptr_t id) const {
    return std::any_of(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
}

// --- files and configuration ---------------------------------------------------------

std::string SimPlatform::getPrivateProfileString(const std::string& section, const std::string& key,
                                                 const std::string& defaultValue, std::size_t bufferSize,
                                                 const std::string& file) {
    // A missing key gives the default, which is then cut to the buffer like any other value.
    std::string value = package::readProfileValue(*files_, file, section, key).value_or(defaultValue);
    // A zero buffer holds nothing; returning here also keeps bufferSize - 1 on the next line from
    // wrapping.
    if (bufferSize == 0) return std::string();
    // One place is left for the terminator: ABCDEF with a buffer of 4 gives ABC.
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

// --- drives and devices --------------------------------------------------------------

bool SimPlatform::letterPresent(const Letter& l) const {
    if (l.type == kDriveNoRootDir) return false;
    // A letter without a drive is present for any type except kDriveNoRootDir. A letter with a
    // drive follows the emulator's presence, so a detached drive drops out of getLogicalDrives.
    return !l.drive || l.drive->present();
}

std::uint32_t SimPlatform::getLogicalDrives() {
    std::uint32_t mask = 0;
    // Bit n stands for letter n: with C and E present the mask is 0x14.
    for (std::size_t n = 0; n < letters_.size(); ++n)
        if (letterPresent(letters_[n])) mask |= 1u << n;
    return mask;
}

unsigned SimPlatform::getDriveType(const std::string& rootPath) {
    const int n = letterOfRoot(rootPath);
    if (n < 0 || !letterPresent(letters_[n])) return kDriveNoRootDir;
    return letters_[n].type;
}

Handle SimPlatform::openDevice(const std::string& path) {
    const int n = letterOfDevicePath(path);
    // Absence is checked before refusal, so a refused letter whose drive is gone still reports
    // file not found.
    if (n < 0 || !letterPresent(letters_[n])) {
        setLastError(kErrorFileNotFound);
        return kInvalidHandleValue;
    }
    const Letter& l = letters_[n];
    if (l.refused) {
        setLastError(kErrorAccessDenied);
        return kInvalidHandleValue;
    }
    HandleEntry e;
    e.kind = Kind::Device;
    e.letter = n;
    e.drive = l.drive;
    e.unit = l.unit;
    // The drive's instance at open time is kept and passed with every request on this handle.
    e.instance = l.drive ? l.drive->instance() : emulator::kNoInstance;
    setLastError(kErrorSuccess);
    return newHandle(e);
}

bool SimPlatform::closeHandle(Handle handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return fail(kErrorInvalidHandle);
    handles_.erase(it);
    return true;
}

// The emulator answers the request, and the calling thread waits the command's time on
// the virtual clock.
bool SimPlatform::deviceIoControl(Handle device, std::uint32_t controlCode, void* in, std::uint32_t inSize, void* out,
                                  std::uint32_t outSize, std::uint32_t* bytesReturned) {
    auto it = handles_.find(device);
    if (it == handles_.end() || it->second.kind != Kind::Device) return fail(kErrorInvalidHandle);
    // Copied because the call may wait in servePassThrough while other threads run, and one of
    // them may close the handle.
    const HandleEntry entry = it->second;
    const PortReply r =
        servePassThrough(entry.drive, entry.instance, entry.unit, clock_, controlCode, in, inSize, out, outSize);
    if (!r.ok) return fail(r.error);
    // bytesReturned may be null and is left untouched on failure.
    if (bytesReturned) *bytesReturned = r.bytesReturned;
    setLastError(kErrorSuccess);
    return true;
}

Handle SimPlatform::registerDeviceNotification(WindowHandle window) {
    // Refused when refuseNotification_ is set, when the window is another one, or when no window
    // exists yet.
    if (refuseNotification_ || window != window_ || !window_) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    HandleEntry e;
    e.kind = Kind::Notification;
    // The drive callbacks test this handle to decide whether to post interface events.
    notification_ = newHandle(e);
    return notification_;
}

void SimPlatform::unregisterDeviceNotification(Handle notification) {
    if (notification != notification_) return;
    handles_.erase(notification);
    notification_ = kNoHandle;
}

// --- errors --------------------------------------------------------------------------

Handle SimPlatform::newHandle(const HandleEntry& entry) {
    const Handle h = nextHandle_;
    // Handles step by 4 and are never reused, so a closed handle stays invalid.
    nextHandle_ += 4;
    handles_[h] = entry;
    return h;
}

// Kept per simulated thread. getLastError on a thread that never set a value gives success.
void SimPlatform::setLastError(std::uint32_t code) { lastError_[scheduler_.current()] = code; }

bool SimPlatform::fail(std::uint32_t code) {
    setLastError(code);
    return false;
}

std::uint32_t SimPlatform::getLastError() {
    auto it = lastError_.find(scheduler_.current());
    return it == lastError_.end() ? kErrorSuccess : it->second;
}

std::optional<std::string> SimPlatform::systemErrorText(std::uint32_t code) {
    switch (code) {
        // Each text ends with a carriage return and a line feed; any other code yields no text.
        case kErrorSuccess: return std::string("The operation completed successfully.\r\n");
        case kErrorInvalidFunction: return std::string("Incorrect function.\r\n");
        case kErrorFileNotFound: return std::string("The system cannot find the file specified.\r\n");
        case kErrorAccessDenied: return std::string("Access is denied.\r\n");
        case kErrorInvalidHandle: return std::string("The handle is invalid.\r\n");
        case kErrorGenFailure: return std::string("A device attached to the system is not functioning.\r\n");
        case kErrorInvalidParameter: return std::string("The parameter is incorrect.\r\n");
        case kErrorSemTimeout: return std::string("The semaphore timeout period has expired.\r\n");
        case kErrorDeviceNotConnected: return std::string("The device is not connected.\r\n");
        default: return std::nullopt;
    }
}

// --- window and messages -------------------------------------------------------------

WindowHandle SimPlatform::createWindow(ui::TForm& form, WindowProcedure& procedure) {
    // A second createWindow detaches the previous form if it is still live; a destroyed window was
    // already detached.
    if (form_ && !destroyed_) form_->removeObserver(*this);
    form_ = &form;
    form.addObserver(*this);
    procedure_ = &procedure;
    // The same handle is handed out again and destroyed_ is cleared, so a recreated window
    // receives posts again.
    window_ = kMainWindow;
    destroyed_ = false;
    return window_;
}

void SimPlatform::showWindow(WindowHandle window) {
    if (window == window_) shown_ = true;
}

void SimPlatform::destroyWindow(WindowHandle window) {
    if (window != window_ || destroyed_) return;
    if (form_) form_->removeObserver(*this);
    destroyed_ = true;
    shown_ = false;
    // Timers and pending messages are dropped, but a posted quit survives for getMessage.
    timers_.clear();
    queue_.clear();
}

bool SimPlatform::postMessage(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
    // Unlike post, this reports a bad window through the last error.
    if (!window_ || window != window_ || destroyed_) return fail(kErrorInvalidHandle);
    queue_.push_back(WindowMessage{window, message, wParam, lParam});
    return true;
}

std::optional<std::uint64_t> SimPlatform::earliestTimerUs() const {
    std::optional<std::uint64_t> due;
    for (const Timer& t : timers_) due = due ? std::min(*due, t.dueUs) : t.dueUs;
    return due;
}

bool SimPlatform::messageReady() const {
    // A pending quit or a due timer counts as ready, since nextMessage would return either one.
    if (!queue_.empty() || quitPosted_) return true;
    const auto due = earliestTimerUs();
    return due && *due <= scheduler_.nowUs();
}

// Posted messages first, then the quit message, then a due timer, as the system orders them.
bool SimPlatform::nextMessage(WindowMessage& message) {
    if (!queue_.empty()) {
        message = queue_.front();
        queue_.pop_front();
        return true;
    }
    if (quitPosted_) {
        quitPosted_ = false;
        message = WindowMessage{0, kWmQuit, static_cast<std::uintptr_t>(quitCode_), 0};
        return true;
    }
    Timer* due = nullptr;
    // The earliest due timer fires; on a tie, the one set first wins.
    for (Timer& t : timers_)
        if (t.dueUs <= scheduler_.nowUs() && (!due || t.dueUs < due->dueUs)) due = &t;
    if (!due) return false;
    // Rescheduled from now rather than from its due time, so a late timer fires once: due at 1000
    // ms with an interval of 500, fetched at 1300 ms, it is next due at 1800 ms.
    due->dueUs = scheduler_.nowUs() + due->intervalUs;
    message = WindowMessage{window_, kWmTimer, due->id, 0};
    return true;
}

// Each wait can end at the earliest timer, which lets time advance to it. The loop ends only with
// a message, and false means quit.
bool SimPlatform::getMessage(WindowMessage& message) {
    while (!nextMessage(message)) scheduler_.block([this] { return messageReady(); }, earliestTimerUs());
    return message.message != kWmQuit;
}

bool SimPlatform::peekMessage(WindowMessage& message) { return nextMessage(message); }

void SimPlatform::dispatchMessage(const WindowMessage& message) {
    dispatched_.push_back(DispatchRecord{scheduler_.nowUs() / 1000, message});
    // The user's clicks and close requests do not reach a window that its box disabled.
    if (windowDisabled() && (message.message == kSimButtonClick || message.message == kWmClose)) return;
    // The end-of-session query is answered by askToEndSession instead of going to the procedure
    // directly.
    if (message.message == kWmQueryEndSession) {
        askToEndSession();
        return;
    }
    if (message.message == kSimButtonClick) {
        // Ignored when the index is out of range or the component is not a button. A disabled,
        // hidden or handlerless button swallows the click.
        if (!form_ || message.wParam >= form_->Components().size()) return;
        auto* button = dynamic_cast<ui::TButton*>(form_->Components()[message.wParam]);
        if (button && button->Enabled() && button->Visible() && button->OnClick) button->OnClick();
        return;
    }
    if (procedure_ && message.window == window_ && !destroyed_) procedure_->handleMessage(message);
}

void SimPlatform::waitMessage(std::uint32_t timeoutMs) {
    if (messageReady()) return;
    // Waits until a message is ready, the timeout ends or a timer falls due, with an overdue timer
    // clamped to now. Example: now 10000 ms, timeout 50, timer due at 10020 ms gives a deadline of
    // 10020000 us.
    std::uint64_t deadline = scheduler_.nowUs() + static_cast<std::uint64_t>(timeoutMs) * 1000;
    if (auto due = earliestTimerUs()) deadline = std::min(deadline, std::max(*due, scheduler_.nowUs()));
    scheduler_.block([this] { return messageReady(); }, deadline);
}

void SimPlatform::postQuitMessage(int exitCode) {
    // Only a flag: posting twice leaves one quit, carrying the last exit code.
    quitPosted_ = true;
    quitCode_ = exitCode;
}

void SimPlatform::setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs) {
    if (window != window_ || destroyed_) return;
    const std::uint64_t interval = static_cast<std::uint64_t>(intervalMs) * 1000;
    for (Timer& t : timers_) {
        // Setting an existing id restarts its period from now: an interval of 250 ms set at 3000
        // ms falls due at 3250 ms.
        if (t.id != id) continue;
        t.intervalUs = interval;
        t.dueUs = scheduler_.nowUs() + interval;
        return;
    }
    timers_.push_back(Timer{id, interval, scheduler_.nowUs() + interval});
}

void SimPlatform::killTimer(WindowHandle window, std::uintptr_t id) {
    if (window != window_) return;
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }),
                  timers_.end());
}

// The box is modal: until the user presses OK the window's messages keep being handled,
// and a box owned by the window disables it meanwhile.
int SimPlatform::messageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned flags) {
    // Each box records how many thread handles are open when it appears.
    const auto threads = static_cast<std::size_t>(std::count_if(
        handles_.begin(), handles_.end(), [](const auto& h) { return h.second.kind == Kind::Thread; }));
    boxes_.push_back(MessageBoxRecord{scheduler_.nowUs() / 1000, caption, text, flags, owner, threads});
    const bool owned = owner != 0 && owner == window_ && !destroyed_;
    if (owned) ++ownedBoxesOpen_;
    // The guard lowers the open count on every return path, including the early return on quit.
    struct Enable {
        unsigned& open;
        bool owned;
        ~Enable() {
            if (owned) --open;
        }
    } enable{ownedBoxesOpen_, owned};
    // The box stays open for boxOpenMs_ virtual milliseconds and then counts as OK pressed.
    const std::uint64_t closeAt = scheduler_.nowUs() + boxOpenMs_ * 1000;
    while (scheduler_.nowUs() < closeAt) {
        WindowMessage m;
        while (nextMessage(m)) {
            // A quit closes the box at once and is posted again so the outer loop sees it.
            if (m.message == kWmQuit) {
                postQuitMessage(static_cast<int>(m.wParam));
                return kIdOk;
            }
            dispatchMessage(m);
        }
        std::uint64_t wake = closeAt;
        // Sleeps until the close time or the next timer, and wakes early when a message arrives.
        if (auto due = earliestTimerUs()) wake = std::min(wake, std::max(*due, scheduler_.nowUs()));
        scheduler_.block([this] { return messageReady(); }, wake);
    }
    return kIdOk;
}

// --- threads, mutexes, language ------------------------------------------------------

Handle SimPlatform::createThread(std::function<void()> body) {
    if (refuseThreads_) {
        setLastError(kErrorInvalidParameter);
        return kNoHandle;
    }
    HandleEntry e;
    e.kind = Kind::Thread;
    e.thread = scheduler_.spawn(std::move(body), "worker");
    return newHandle(e);
}

void SimPlatform::waitForThread(Handle thread) {
    auto it = handles_.find(thread);
    if (it == handles_.end() || it->second.kind != Kind::Thread) return;
    scheduler_.join(it->second.thread);
}

void SimPlatform::closeThreadHandle(Handle thread) {
    auto it = handles_.find(thread);
    if (it != handles_.end() && it->second.kind == Kind::Thread) handles_.erase(it);
}

bool SimPlatform::openMutex(const std::string& name) {
    // Succeeds only for a name that some createMutex put in the registry; the handle created here
    // is not returned.
    if (mutexes_->names.count(name) == 0) return fail(kErrorFileNotFound);
    HandleEntry e;
    e.kind = Kind::Mutex;
    newHandle(e);
    return true;
}

Handle SimPlatform::createMutex(const std::string& name, bool) {
    // Always succeeds; the name stays registered even after its handle closes, and the ownership
    // flag is ignored.
    mutexes_->names.insert(name);
    HandleEntry e;
    e.kind = Kind::Mutex;
    return newHandle(e);
}

bool SimPlatform::loadLanguageModule(const std::string& path) {
    // Any existing file selects English for loadString, and the file's contents are not read.
    if (!files_->exists(path)) return fail(kErrorFileNotFound);
    language_ = Language::English;
    return true;
}

std::optional<std::string> SimPlatform::loadString(unsigned id) { return tableText(language_, id); }

// --- the end of the session and sleep ------------------------------------------------

bool SimPlatform::shutdownBlockReasonCreate(WindowHandle window, const std::string& reason) {
    if (window != window_ || !window_ || destroyed_) return fail(kErrorInvalidHandle);
    blockReason_ = reason;
    return true;
}

bool SimPlatform::shutdownBlockReasonDestroy(WindowHandle window) {
    if (window != window_ || !window_ || !blockReason_) return fail(kErrorInvalidParameter);
    blockReason_.reset();
    return true;
}

// Only a continuous state lasts; the rest merely resets the system's idle count once.
std::uint32_t SimPlatform::setThreadExecutionState(std::uint32_t flags) {
    const std::uint32_t previous = executionState_;
    // Flags without kEsContinuous leave the stored state as it was.
    if (flags & kEsContinuous) executionState_ = flags;
    const bool awake = (executionState_ & kEsSystemRequired) != 0;
    // A record is written only when keep-awake flips: hold's continuous system-required call logs
    // keep-awake on once, and release's continuous-only call logs keep-awake off.
    if (awake != keepAwake_) {
        keepAwake_ = awake;
        recordSystem(awake ? "keep-awake on" : "keep-awake off");
    }
    return previous;
}

}  // namespace kvr8::windows::sim
