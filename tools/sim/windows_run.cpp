// KVR8Update on its stand-in, driven by the scenario: the program's working folder with
// its package info file and the carried update data file in memory, the emulated drive
// behind removable letter E: (its second unit behind F:), the user's actions played by
// the scheduler's first thread, and the window watched through the platform seam.
#include <cstdlib>
#include <map>
#include <memory>

#include "package/memory_file_system.h"
#include "tools/sim/scenario.h"
#include "windows/main_form.h"
#include "windows/program.h"
#include "windows/sim/scheduler.h"
#include "windows/sim/sim_platform.h"
#include "windows/string_table.h"

namespace kvr8::sim {
namespace {

using windows::WindowHandle;
using windows::WindowMessage;

// The program's working folder: the current directory, the module path, the info file, the
// resource file and the data file are all placed under it, so run and vdtPath must agree on it.
constexpr char kDirectory[] = "C:\\KVR8Update";
constexpr char kDefaultVdtName[] = "KVR8Update.vdt";
// The run's exit status is 0 only when the last window message reads exactly this one id; a
// combined reading such as "A+B" counts as failure.
constexpr unsigned kSuccessMessage = windows::sid::kAlreadyUpdated;

// What a message claims, by its first id ("162+167" is a failure).
Claim claimOf(const std::string& ids) {
    // strtoul stops at the first non-digit, so "162+167" yields 162 and the claim follows the
    // first text only; "none" and "?" yield 0.
    const unsigned first = static_cast<unsigned>(std::strtoul(ids.c_str(), nullptr, 10));
    switch (first) {
        case windows::sid::kAllUpdated: return Claim::AllWritten;
        case windows::sid::kAlreadyUpdated: return Claim::UpToDate;
        case windows::sid::kVerupError:
        case windows::sid::kTransferFailed:
        case windows::sid::kWriteFailed: return Claim::Failure;
        default: return Claim::None;
    }
}

// The stand-in platform with the few calls the tool watches: the window coming and going,
// message boxes, and the program waiting for its next message.
class WatchedPlatform : public windows::sim::SimPlatform {
public:
    // The callbacks the platform makes about the window and boxes; WindowsRun implements them
    // privately and hands itself over as `*this`.
    struct Watcher {
        virtual ~Watcher() = default;
        virtual void windowShown(windows::ui::TForm& form) = 0;
        virtual void windowGoing(windows::ui::TForm& form) = 0;
        virtual void boxOpening(const std::string& caption, const std::string& text) = 0;
    };

    WatchedPlatform(windows::sim::Scheduler& scheduler, Watcher& watcher) : SimPlatform(scheduler), w_(watcher) {}
    bool waitingForMessage() const { return waiting_; }

    // Only one form is remembered; a later createWindow replaces it, and show and destroy report
    // whichever form was created last.
    WindowHandle createWindow(windows::ui::TForm& form, windows::WindowProcedure& procedure) override {
        form_ = &form;
        return SimPlatform::createWindow(form, procedure);
    }
    // The watcher is told after the base call returns, so the snapshot it takes sees the window
    // already shown.
    void showWindow(WindowHandle window) override {
        SimPlatform::showWindow(window);
        if (form_) w_.windowShown(*form_);
    }
    // The watcher hears of the going before the base destroys the window, so it can still detach
    // from the form; form_ is then cleared so a later show reports nothing.
    void destroyWindow(WindowHandle window) override {
        if (form_) w_.windowGoing(*form_);
        form_ = nullptr;
        SimPlatform::destroyWindow(window);
    }
    // waiting_ is true only while the program thread sits inside the base getMessage; idle() reads
    // it to tell that the program has nothing to do but wait.
    bool getMessage(WindowMessage& message) override {
        waiting_ = true;
        const bool got = SimPlatform::getMessage(message);
        waiting_ = false;
        return got;
    }
    // The box is recorded before the base call, so its line comes ahead of anything logged while
    // the base call runs.
    int messageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned flags) override {
        w_.boxOpening(caption, text);
        return SimPlatform::messageBox(owner, text, caption, flags);
    }

private:
    Watcher& w_;
    windows::ui::TForm* form_ = nullptr;
    bool waiting_ = false;
};

// "ja", "en", "zh" or a number (decimal or 0x hex) up to 0xFFFF.
bool parseLcid(const std::string& text, std::uint16_t& lcid) {
    if (text == "ja") lcid = windows::kLocaleJapanese;
    else if (text == "en") lcid = windows::kLocaleEnglishUs;
    else if (text == "zh") lcid = windows::kLocaleChinesePrc;
    else {
        char* end = nullptr;
        // Base 0 lets strtoul take decimal and 0x hex (and a leading-0 octal): "0x411" gives 1041,
        // "1041" gives the same.
        const unsigned long value = std::strtoul(text.c_str(), &end, 0);
        // Refused: empty text, a leading minus (strtoul would otherwise wrap it to a huge value),
        // trailing characters such as "12x", and anything above 0xFFFF.
        if (text.empty() || text[0] == '-' || end != text.c_str() + text.size() || value > 0xFFFF) return false;
        lcid = static_cast<std::uint16_t>(value);
    }
    return true;
}

// One run of the Windows program: it owns the in-memory files, the drive, the scheduler and the
// platform, and watches both the platform and the form's components so that every window change
// becomes a snapshot.
class WindowsRun : private WatchedPlatform::Watcher, private windows::ui::ChangeObserver {
public:
    // Only the drive's configuration is built here; its contents are set up in run(), which can
    // still refuse the scenario.
    explicit WindowsRun(const Scenario& s)
        : s_(s), drive_(driveConfig(s, Program::Windows, startsPresent(s), startsWithCard(s))) {}
    // Members are destroyed in reverse declaration order, so platform_ goes before scheduler_;
    // shutting the scheduler down first keeps the program thread from touching a platform that is
    // gone.
    ~WindowsRun() override {
        scheduler_.shutdown();  // the program's threads end before the platform goes
    }

    RunOutcome run();

private:
    // The drive's trace length serves as the command count; every timeline call passes it so each
    // event is placed between the right drive commands.
    std::size_t commands() const { return drive_.trace().size(); }
    std::uint64_t nowUs() const { return scheduler_.nowUs(); }
    std::string ids(const std::string& text) const;
    void snapshot();
    bool idle() const;
    std::string validate();
    void perform(const Action& a);
    std::string vdtPath() const;

    // Watcher
    void windowShown(windows::ui::TForm& form) override {
        // A form that is not a TForm_Main leaves form_ null, and snapshot then records nothing.
        form_ = dynamic_cast<windows::TForm_Main*>(&form);
        form.addObserver(*this);
        snapshot();
    }
    void windowGoing(windows::ui::TForm& form) override {
        form.removeObserver(*this);
        form_ = nullptr;
    }
    void boxOpening(const std::string& caption, const std::string& text) override {
        // Caption and text are turned into string-table ids, so the box line reads the same in any
        // language.
        timeline_.add(nowUs(), commands(), TimelineLine("box").named("caption", ids(caption)).named("text", ids(text)));
    }
    // ChangeObserver
    void changed(windows::ui::Component&, windows::ui::Property) override { snapshot(); }

    const Scenario& s_;
    package::MemoryFileSystem files_;
    emulator::DriveEmulator drive_;
    windows::sim::Scheduler scheduler_;
    // Declared after scheduler_ so it is built from an existing scheduler, and destroyed before
    // it.
    WatchedPlatform platform_{scheduler_, *this};
    windows::sim::Scheduler::ThreadId program_ = 0;
    int exitCode_ = 0;
    windows::TForm_Main* form_ = nullptr;
    Timeline timeline_{drive_, s_.sink, s_.options.trace, s_.options.untilMs};
    ObservationRecorder observed_{drive_};
    // The ids of the last snapshot's message; they decide both the exit status and the closing
    // result line.
    std::string lastMessageIds_;
    // pressDue_ is set by snapshot in a default run when the button turns on and cleared by run's
    // loop; pressed_ keeps that default press to one.
    bool pressDue_ = false;
    bool pressed_ = false;
};

// Matches by linear search over every table id in the platform's current language: "none" for
// empty text, the id when the whole text is one entry, "A+B" when it splits at a CRLF into two
// entries, otherwise "?".
std::string WindowsRun::ids(const std::string& text) const {
    if (text.empty()) return "none";
    std::size_t count = 0;
    const unsigned* all = windows::tableIds(&count);
    const windows::Language language = platform_.language();
    auto idOf = [&](const std::string& piece) -> std::string {
        for (std::size_t i = 0; i < count; ++i)
            if (windows::tableText(language, all[i]) == piece) return std::to_string(all[i]);
        return {};
    };
    const std::string whole = idOf(text);
    if (!whole.empty()) return whole;
    // Two texts joined by a line break.
    for (std::size_t pos = text.find("\r\n"); pos != std::string::npos; pos = text.find("\r\n", pos + 1)) {
        const std::string first = idOf(text.substr(0, pos)), second = idOf(text.substr(pos + 2));
        if (!first.empty() && !second.empty()) return first + "+" + second;
    }
    return "?";
}

void WindowsRun::snapshot() {
    // Nothing is recorded before a main form exists or while its step labels are not all present.
    if (!form_ || form_->StepLabels.size() != windows::kStepCount) return;
    windows::TForm_Main& f = *form_;
    // step is the 1-based index of the last label that is both enabled and bold: labels 1 to 3
    // enabled with only 2 bold give "2"; none bold gives "all-grey", none enabled "all-disabled".
    std::string step = "all-grey";
    bool anyEnabled = false;
    for (std::size_t i = 0; i < f.StepLabels.size(); ++i) {
        anyEnabled = anyEnabled || f.StepLabels[i]->Enabled();
        if (f.StepLabels[i]->Enabled() && f.StepLabels[i]->Font().bold) step = std::to_string(i + 1);
    }
    if (!anyEnabled) step = "all-disabled";
    const std::string message = f.MemoVerupMessage.Text();
    lastMessageIds_ = ids(message);
    // The claim is recorded on every snapshot, even when the timeline later drops the window line
    // as a repeat.
    observed_.claim(nowUs(), claimOf(lastMessageIds_), lastMessageIds_);
    timeline_.window(nowUs(), commands(),
                     TimelineLine("window")
                         .named("msg", lastMessageIds_)
                         .named("color", f.MemoVerupMessage.Font().color == windows::ui::clRed ? "red" : "text")
                         .named("step", step)
                         .named("button", f.ButtonVerup_Exec.Enabled() ? "on" : "off")
                         .named("current", f.LabelCurrentVersion.Caption())
                         .named("update", f.LabelUpdateVersion.Caption())
                         .tail("message", message));
    // Without a script the user presses the button the moment it can be pressed.
    if (s_.defaultRun && !pressed_ && f.ButtonVerup_Exec.Enabled()) pressDue_ = true;
}

// Idle means the program waits in getMessage with no message queued and no drive event scheduled,
// and, with a form, none of its three timers runs and no version-up thread handle is held.
bool WindowsRun::idle() const {
    if (!platform_.waitingForMessage() || platform_.pendingMessages() != 0 || drive_.nextEventUs()) return false;
    if (!form_) return true;
    return !form_->TimerUsbDeviceTreeChange.Enabled() && !form_->TimerFormShow.Enabled() &&
           !form_->TimerRestartTimeout.Enabled() && form_->m_hVersionupThread == windows::kNoHandle;
}

// Checks the script before anything runs; the first problem found is returned with its script
// line, and an empty string means the script is usable.
std::string WindowsRun::validate() {
    for (const Action& a : s_.actions) {
        const std::string where = "line " + std::to_string(a.line) + ": ";
        switch (a.kind) {
            case ActionKind::Mount:
            case ActionKind::Unmount:
            case ActionKind::Pick:
            case ActionKind::Cancel:
                // These four kinds are refused outright rather than skipped.
                return where + actionName(a.kind) + " is a macOS action; the windows program has no use for it";
            case ActionKind::Locale: {
                std::uint16_t lcid = 0;
                // A locale is parsed here already, so perform can pass over a parse failure
                // silently later.
                if (!parseLcid(a.argument, lcid)) return where + "bad locale '" + a.argument + "' (an LCID, or ja, en, zh)";
                break;
            }
            default: break;
        }
    }
    return {};
}

std::string WindowsRun::vdtPath() const {
    // For example, with no data file name given: "C:\KVR8Update\KVR8Update.vdt".
    return std::string(kDirectory) + "\\" + (s_.vdtName.empty() ? kDefaultVdtName : s_.vdtName);
}

void WindowsRun::perform(const Action& a) {
    // The action is recorded before it is carried out, at the current time and command count, so
    // its line comes ahead of everything it causes.
    observed_.performed(nowUs(), a);
    timeline_.action(nowUs(), commands(), a,
                     a.kind == ActionKind::Press && !(form_ && form_->ButtonVerup_Exec.Enabled()));
    switch (a.kind) {
        case ActionKind::Press: platform_.click("ButtonVerup_Exec"); break;
        case ActionKind::Close: platform_.requestClose(); break;
        case ActionKind::EndSession: platform_.endSession(); break;
        case ActionKind::Locale: {
            std::uint16_t lcid = 0;
            if (parseLcid(a.argument, lcid)) platform_.setLocale(lcid);
            break;
        }
        case ActionKind::Vdt: {
            auto bytes = vdtBytes(s_, a);
            // A data file action with bytes replaces the file, one without removes it; the
            // observer is given the same bytes afterwards.
            if (bytes) files_.put(vdtPath(), bytes);
            else files_.remove(vdtPath());
            observed_.file(nowUs(), std::move(bytes));
            break;
        }
        default: break;  // drive events are the drive's own
    }
}

RunOutcome WindowsRun::run() {
    RunOutcome out;
    // A setup or script error ends the run with status 2 before any timeline line is written or
    // the program thread is started.
    std::string error = setUpDrive(s_, Program::Windows, drive_);
    if (error.empty()) error = validate();
    if (!error.empty()) {
        out.exitStatus = 2;
        out.error = error;
        return out;
    }
    // Called after setUpDrive, so the flash kept as it was is the set-up state that the written
    // slots are compared against.
    timeline_.begin(s_.actions, s_.options.faults);

    observed_.begin();
    // The program's working folder.
    platform_.useFileSystem(files_);
    platform_.setCurrentDirectory(kDirectory);
    platform_.setModuleFileName(std::string(kDirectory) + "\\KVR8Update.exe");
    const std::string vdtName = s_.vdtName.empty() ? kDefaultVdtName : s_.vdtName;
    // Without the info file the program is not told the data file's name, which is why the
    // observer is then given no data at all.
    if (!s_.options.noIfo) files_.put(std::string(kDirectory) + "\\filename.ifo", "[DATA]\r\nFileName=" + vdtName + "\r\n");
    if (!s_.vdtName.empty()) files_.put(vdtPath(), s_.vdt);
    // The observer gets the data only when the program can find it: a name is given and the info
    // file exists.
    observed_.file(0, s_.vdtName.empty() || s_.options.noIfo
                          ? nullptr
                          : s_.vdt);
    // The English resource module ships beside the program; the stand-in only looks for it.
    files_.put(std::string(kDirectory) + "\\KVR8Update.ENU", std::string());
    // One emulated drive serves both letters: unit 0 at E: and, with unit2, unit 1 at F:.
    platform_.attachDrive(drive_, 'E', 0);
    if (s_.options.unit2) platform_.attachDrive(drive_, 'F', 1);

    // Pointers into s_.actions in script order; drive events are skipped here because the drive
    // plays them on its own.
    std::vector<const Action*> later;
    for (const Action& a : s_.actions) {
        if (isDriveEvent(a.kind)) continue;
        // A locale set at time 0 is applied before the program thread exists, so the program
        // starts in that locale.
        if (a.atMs == 0 && a.kind == ActionKind::Locale) perform(a);  // the system as the program finds it
        else later.push_back(&a);
    }

    // What the system did: "system end-session refused|allowed", "system keep-awake on|off".
    platform_.onSystemEvent([this](const windows::sim::SystemRecord& r) {
        timeline_.add(nowUs(), commands(), "system " + r.what);
        observed_.system(nowUs(), r.what);
    });
    // The program's main runs on its own scheduler thread; its return value is kept for the "exit"
    // line.
    program_ = scheduler_.spawn([this] { exitCode_ = windows::KVR8UpdateMain(platform_); }, "program");
    // The limit in microseconds: untilMs 5000 gives 5,000,000; without untilMs the default limit
    // applies.
    const std::uint64_t limitUs = s_.options.untilMs.value_or(kDefaultLimitMs) * 1000;
    std::size_t next = 0;
    bool ended = false;
    bool settled = false;
    for (;;) {
        // With no action left, the next wake-up is the limit itself.
        const std::uint64_t actionUs = next < later.size() ? later[next]->atMs * 1000 : limitUs;
        const std::uint64_t deadline = std::min(actionUs, limitUs);
        const bool actionsLeft = next < later.size();
        // Simulated time runs until the program ends, a default press is due, or, with no actions
        // left and no limit given, the program goes idle; otherwise until the deadline.
        scheduler_.block(
            [&] {
                return scheduler_.finished(program_) || pressDue_ ||
                       (!actionsLeft && !s_.options.untilMs && idle());
            },
            deadline);
        if (scheduler_.finished(program_)) {
            ended = true;
            break;
        }
        // The default press is handled before the limit and action checks, so it happens at the
        // instant the button turned on.
        if (pressDue_) {
            pressDue_ = false;
            pressed_ = true;
            // Seals the window state shown so far, so it is kept even if a new one follows at the
            // same instant.
            timeline_.userActed();
            Action press;
            press.kind = ActionKind::Press;
            perform(press);
            continue;
        }
        // Reaching the limit stops the run with the program possibly still running; ended and
        // settled both stay false.
        if (nowUs() >= limitUs) break;
        if (actionsLeft && nowUs() >= actionUs) {
            timeline_.userActed();
            perform(*later[next++]);
            continue;
        }
        // With untilMs given, the block never wakes on idleness and the loop ends at the limit
        // instead, so settled is reached only without a limit.
        if (!actionsLeft && idle()) {
            settled = true;
            break;
        }
    }
    // The exit line is written only when the program's main actually returned.
    if (ended) timeline_.add(nowUs(), commands(), TimelineLine("exit").bare("status", std::int64_t{exitCode_}));

    // The status rests on the last window message alone, not on the program's own exit code.
    out.exitStatus = lastMessageIds_ == std::to_string(kSuccessMessage) ? 0 : 1;
    timeline_.close(nowUs(), out.exitStatus == 0, "msg", lastMessageIds_.empty() ? "none" : lastMessageIds_);
    out.lines = timeline_.lines();
    out.driveLines = driveSummary(drive_);
    // finish is told whether the run came to rest (settled, ended, or ran to a given limit) and
    // whether the program itself returned.
    out.observed = observed_.finish(settled || ended || s_.options.untilMs.has_value(), ended);
    return out;
}

}  // namespace

// Each call builds a fresh run, with its own files, drive, scheduler and platform.
RunOutcome runWindows(const Scenario& scenario) {
    WindowsRun run(scenario);
    return run.run();
}

}  // namespace kvr8::sim
