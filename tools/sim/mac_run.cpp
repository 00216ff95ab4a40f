// KVR8UpdateMac on its stand-in, driven by the scenario: the bundle with the program's own
// Info.plist and strings (and the carried update data file, if any), the emulated drive
// behind the stand-in registry, the user's actions delivered by the run loop or, while
// the update runs inside its modal session, by the session's pumps.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "mac/localization_keys.h"
#include "mac/settings_keys.h"
#include "mac/sim/sim_app.h"
#include "mac/sim/sim_mac.h"
#include "mac/status_codes.h"
#include "tools/common/file_kind.h"
#include "tools/sim/load_file.h"
#include "tools/sim/mac_resources.h"
#include "tools/sim/scenario.h"

namespace kvr8::sim {
namespace {

using mac::sim::SimMac;

// The name used for the second USB disk that a mount marked other adds; its volume goes on slice
// "s1".
constexpr char kOtherDiskName[] = "disk3";
// finish gives exit status 0 only when the program's final code equals this one, and 1 for any
// other code.
constexpr std::uint32_t kSuccess = mac::kStatusNoUpdateNeeded;

// Maps the program's code to what it claims to the user: everything written, up to date, a
// failure, or nothing. Codes that runStatusOf does not know, and the I/O and file errors, claim
// nothing.
Claim claimOf(std::uint32_t code) {
    const auto status = mac::runStatusOf(code);
    if (!status) return Claim::None;
    switch (*status) {
        case update::MacRunStatus::AllWritten: return Claim::AllWritten;
        case update::MacRunStatus::NoUpdateNeeded: return Claim::UpToDate;
        case update::MacRunStatus::SwitchFailed:
        case update::MacRunStatus::PutFileStartFailed:
        case update::MacRunStatus::PutFileDataFailed:
        case update::MacRunStatus::PutFileEndFailed:
        case update::MacRunStatus::TransferCheckFailed:
        case update::MacRunStatus::MtdWriteFailed:
        case update::MacRunStatus::WriteWaitFailed:
        case update::MacRunStatus::WriteCheckFailed: return Claim::Failure;
        case update::MacRunStatus::IOError:
        case update::MacRunStatus::FileNotFound:
        case update::MacRunStatus::FileInvalid: return Claim::None;
    }
    return Claim::None;
}

// The chooser as the program sees it; every sheet it opens goes into the timeline.
class RecordingPanel : public mac::OpenPanel {
public:
    RecordingPanel(mac::sim::SimOpenPanel& panel, std::function<void(const std::string&)> opened)
        : panel_(panel), opened_(std::move(opened)) {}
    void beginSheetForDirectory(const std::string& directory, const std::string& file,
                                const std::vector<std::string>& types, mac::ui::Window& window,
                                DidEnd didEnd) override {
        std::string kinds;
        for (const auto& t : types) kinds += (kinds.empty() ? "" : ",") + t;
        opened_(kinds);
        panel_.beginSheetForDirectory(directory, file, types, window, std::move(didEnd));
    }

private:
    mac::sim::SimOpenPanel& panel_;
    std::function<void(const std::string&)> opened_;
};

class ToolMac : public SimMac {
public:
    ToolMac(emulator::DriveConfig config, std::function<void(const std::string&)> sheetOpened)
        : SimMac(std::move(config)), recordingPanel_(panel, std::move(sheetOpened)) {}
    mac::OpenPanel& openPanel() override { return recordingPanel_; }

private:
    RecordingPanel recordingPanel_;
};

class MacRun {
public:
    // Members are built in declaration order: mac_ first, then app_ on top of it, then timeline_
    // and observed_, whose initializers read mac_.drive.
    explicit MacRun(const Scenario& s)
        : s_(s),
          mac_(driveConfig(s, Program::Mac, startsPresent(s), startsWithCard(s)),
               [this](const std::string& kinds) { event(TimelineLine("sheet").bare("kinds", kinds)); }),
          app_(mac_) {}

    RunOutcome run();

private:
    // The number of drive commands so far, stamped on every timeline line next to the time.
    std::size_t commands() const { return mac_.drive.trace().size(); }
    void event(TimelineLine line) { timeline_.add(mac_.clock.nowUs(), commands(), std::move(line)); }
    // What the system saw the program do: in the timeline and in the observation.
    void systemEvent(const std::string& what) {
        timeline_.add(mac_.clock.nowUs(), commands(), "system " + what);
        observed_.system(mac_.clock.nowUs(), what);
    }
    void snapshot();
    std::string keysFrom(const std::string& text, std::size_t pos) const;
    std::string statusKeys(const std::string& text) const;
    void hookWindow();
    std::string validate();
    void perform(const Action& a);
    std::string bundleVdtPath() const;
    // The phases of a run.
    bool loadBundle(std::string& error);
    std::size_t scheduleActions();
    void watchKeepAwake();
    bool runUntilQuiet(std::size_t scheduled);
    RunOutcome finish(bool settled);

    const Scenario& s_;
    ToolMac mac_;
    mac::sim::SimKVR8UpdateMac app_;
    Timeline timeline_{mac_.drive, s_.sink, s_.options.trace, s_.options.untilMs};
    ObservationRecorder observed_{mac_.drive};
    std::string pickedPath_;  // the file the chooser gave, once it gave one
    package::ModuleFileBuffer heldFile_;  // the file the program holds, as last seen
    // snapshot does nothing until run sets this just before launch.
    bool shown_ = false;
    // Set once the default run has queued its single automatic press.
    bool pressed_ = false;
    // Set when an exit line is logged; from then on, pending actions are skipped and runUntilQuiet
    // stops.
    bool terminated_ = false;
    // The second disk is added only once, at its first mount.
    bool otherDiskAdded_ = false;
    // Counts scheduled actions delivered by either route; runUntilQuiet compares it with the
    // scheduled count.
    std::size_t performed_ = 0;
};

// The keys whose texts, joined by line feeds, make up `text` from `pos` on (a text may
// itself hold line feeds); empty when none do.
std::string MacRun::keysFrom(const std::string& text, std::size_t pos) const {
    // Tries each key in turn and backtracks. A key whose text matches at pos must either end the
    // text or be followed by a line feed and keys for the rest. If key k1 has text "A" and k2 has
    // "B", then "A\nB" reads "k1+k2".
    for (const char* k : mac::keys::all) {
        const std::string value = mac_.bundle.localizedStringForKey(k, "", "");
        if (value.empty() || text.compare(pos, value.size(), value) != 0) continue;
        const std::size_t end = pos + value.size();
        if (end == text.size()) return k;
        if (text[end] != '\n') continue;
        const std::string rest = keysFrom(text, end + 1);
        if (!rest.empty()) return std::string(k) + "+" + rest;
    }
    return {};
}

std::string MacRun::statusKeys(const std::string& text) const {
    // "none" for an empty text, and "?" when no chain of keys matches.
    if (text.empty()) return "none";
    const std::string keys = keysFrom(text, 0);
    return keys.empty() ? "?" : keys;
}

void MacRun::snapshot() {
    if (!shown_) return;
    auto& w = app_.window;
    std::string step;
    auto labels = w.stepLabels();
    // A step is listed, counting from 1, when its label has the ControlText colour; the first two
    // steps give "1,2".
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labels[i]->textColor() == mac::ui::TextColor::ControlText)
            step += (step.empty() ? "" : ",") + std::to_string(i + 1);
    // Before the controller exists, the code is taken as 0.
    const std::string status = mac::statusCodeText(app_.controller ? app_.controller->y6Error : 0u);
    char progress[32];
    // %g prints 50 for 50.0 and 12.5 for 12.5.
    std::snprintf(progress, sizeof progress, "%g", w.progressBar.doubleValue());
    const std::string text = w.statusMsg.string();
    const std::uint32_t code = app_.controller ? app_.controller->y6Error : 0u;
    // The held file is recorded only when it differs from the last one seen, so repeated snapshots
    // log each change once.
    if (app_.controller && app_.controller->y6ModuleFile != heldFile_) {
        heldFile_ = app_.controller->y6ModuleFile;
        observed_.file(mac_.clock.nowUs(), heldFile_);
    }
    observed_.claim(mac_.clock.nowUs(), claimOf(code), status);
    timeline_.window(mac_.clock.nowUs(), commands(),
                     TimelineLine("window")
                         .named("status", status)
                         .named("text", statusKeys(text))
                         .named("step", step.empty() ? "none" : step)
                         .named("button", w.execBtn.isEnabled() ? "on" : "off")
                         .named("progress", progress)
                         .named("current", w.curVerString.stringValue())
                         .named("new", w.newVerString.stringValue())
                         .tail("message", text));
}

void MacRun::hookWindow() {
    auto& w = app_.window;
    // A change to any of these controls takes a snapshot, so the timeline follows every visible
    // change.
    auto hook = [this](const mac::ui::Control&) { snapshot(); };
    w.statusMsg.setChangeHook(hook);
    for (auto* label : w.stepLabels()) label->setChangeHook(hook);
    w.progressBar.setChangeHook(hook);
    w.curVerString.setChangeHook(hook);
    w.newVerString.setChangeHook(hook);
    w.execBtn.setChangeHook([this](const mac::ui::Control&) {
        snapshot();
        // Without a script the user presses the button the moment it can be pressed.
        if (s_.defaultRun && !pressed_ && app_.window.execBtn.isEnabled()) {
            pressed_ = true;
            mac_.runLoop.postNow([this] {
                timeline_.userActed();
                Action press;
                press.kind = ActionKind::Press;
                perform(press);
            });
        }
    });
}

// Checks the script before anything runs. Returns the first problem as "line N: ..." or, when
// there is none, an empty string.
std::string MacRun::validate() {
    for (const Action& a : s_.actions) {
        // A missing file is the program's to find; something that is no file at all is not.
        const tools::PathCheck picked = a.kind == ActionKind::Pick ? tools::checkInput(a.argument) : tools::PathCheck{};
        if (picked.kind == tools::PathKind::Other)
            return "line " + std::to_string(a.line) + ": pick " + a.argument + ": " + picked.problem;
        // A locale is accepted only when the bundle holds strings for it; loadBundle loads en and
        // ja.
        if (a.kind == ActionKind::Locale && !mac_.bundle.strings(a.argument))
            return "line " + std::to_string(a.line) + ": the program has no texts for locale '" + a.argument +
                   "' (en, ja)";
    }
    return {};
}

std::string MacRun::bundleVdtPath() const {
    // Uses the file name from Info.plist's KVR8VerupFile when it is a string, and the scenario's
    // file name otherwise, under the bundle's resources folder.
    const auto name = mac_.bundle.infoDictionaryObject("KVR8VerupFile");
    const std::string* resource = std::get_if<std::string>(&name);
    return mac_.bundle.resourcesPath() + "/" + (resource ? *resource : s_.vdtName);
}

void MacRun::perform(const Action& a) {
    observed_.performed(mac_.clock.nowUs(), a);
    auto& w = app_.window;
    // A press on a disabled button is flagged in the timeline and still clicked.
    timeline_.action(mac_.clock.nowUs(), commands(), a, a.kind == ActionKind::Press && !w.execBtn.isEnabled());
    switch (a.kind) {
        case ActionKind::Press: w.execBtn.performClick(); break;
        case ActionKind::Close:
            // An exit is logged only when the close led to a termination, and only once.
            if (w.kvrToolWindow.performClose() && mac_.application.terminations() > 0 && !terminated_) {
                terminated_ = true;
                event(TimelineLine("exit").bare("status", std::int64_t{0}));
            }
            break;
        case ActionKind::Mount:
            if (a.otherDisk && !otherDiskAdded_) {
                mac_.addOtherUsbDisk(0x0781, 0x5567, kOtherDiskName);
                otherDiskAdded_ = true;
            }
            // Mounts on slice s1 of the drive's disk, or of the second disk, giving "disk3s1".
            mac_.volumes.mount(a.argument, std::string(a.otherDisk ? kOtherDiskName : mac_.options().diskName) + "s1");
            break;
        case ActionKind::Unmount: mac_.volumes.unmount(a.argument); break;
        case ActionKind::Locale: mac_.bundle.setLanguage(a.argument); break;
        case ActionKind::Pick: {
            if (SharedBytes bytes = loadSharedFile(a.argument)) {
                mac_.files.put(a.argument, std::move(bytes));
                pickedPath_ = a.argument;
            }
            mac_.panel.choose(a.argument);
            break;
        }
        case ActionKind::Vdt: {
            // Replaces the picked file if there is one, and the bundle's file otherwise. When
            // vdtBytes gives nothing, the file is removed.
            const std::string path = pickedPath_.empty() ? bundleVdtPath() : pickedPath_;
            auto bytes = vdtBytes(s_, a);
            if (bytes) mac_.files.put(path, bytes);
            else mac_.files.remove(path);
            break;
        }
        case ActionKind::Cancel: mac_.panel.cancel(); break;
        case ActionKind::EndSession: {
            const bool ended = mac_.application.endSession();
            systemEvent(std::string("end-session ") + (ended ? "allowed" : "refused"));
            if (ended && !terminated_) {
                terminated_ = true;
                event(TimelineLine("exit").bare("status", std::int64_t{0}));
            }
            break;
        }
        default: break;  // drive events are the drive's own
    }
}

// Exit status 2 with the reason, for a scenario that cannot be run at all.
RunOutcome refused(std::string error) {
    RunOutcome out;
    out.exitStatus = 2;
    out.error = std::move(error);
    return out;
}

bool MacRun::loadBundle(std::string& error) {
    // Loads Info.plist, then the en and ja strings. The chain stops at the first failure, whose
    // message is left in error.
    return mac_.bundle.loadInfoPlist(kMacInfoPlist, &error) && mac_.bundle.loadStrings("en", kMacStringsEn, &error) &&
           mac_.bundle.loadStrings("ja", kMacStringsJa, &error);
}

// Actions at 0 that set the scene happen before the program starts; every other one is
// delivered by whichever runs first at its time: the run loop, or a modal session's pump.
// How many were scheduled.
std::size_t MacRun::scheduleActions() {
    std::size_t scheduled = 0;
    for (const Action& a : s_.actions) {
        if (isDriveEvent(a.kind)) continue;
        // Only locale actions at time 0 are performed immediately, before launch.
        if (a.atMs == 0 && a.kind == ActionKind::Locale) {
            perform(a);
            continue;
        }
        ++scheduled;
        // One shared flag makes the action run once, although it is queued twice: on the run loop
        // and for any modal session.
        auto done = std::make_shared<bool>(false);
        auto act = [this, action = &a, done] {
            if (*done || terminated_) return;
            *done = true;
            ++performed_;
            timeline_.userActed();
            perform(*action);
        };
        // Milliseconds become microseconds, so an action at 1500 ms is posted at 1500000.
        mac_.runLoop.post(a.atMs * 1000, act);
        mac_.application.queueModalAction(a.atMs * 1000, act);
    }
    return scheduled;
}

void MacRun::watchKeepAwake() {
    // Only the assertion that prevents idle sleep is reported, as keep-awake on or off.
    mac_.registry.assertionHook = [this](const mac::sim::SimRegistry::Assertion& a, bool held) {
        if (a.type == mac::kAssertionTypePreventUserIdleSystemSleep)
            systemEvent(std::string("keep-awake ") + (held ? "on" : "off"));
    };
}

// Runs until the program ends, the time limit, or (without one) until nothing is left to
// happen and nothing has happened for a while; whether it settled that way.
bool MacRun::runUntilQuiet(std::size_t scheduled) {
    const std::uint64_t limitUs = s_.options.untilMs.value_or(kDefaultLimitMs) * 1000;
    std::uint64_t lastActivityUs = 0;
    std::size_t seen = 0;
    while (!terminated_ && mac_.clock.nowUs() < limitUs) {
        // Advances at most one second at a time, so quiet is checked every simulated second.
        mac_.runLoop.runUntil(std::min(limitUs, mac_.clock.nowUs() + 1000000));
        // Activity is any growth in drive commands, timeline events or performed actions; any
        // growth changes the sum.
        const std::size_t now = commands() + timeline_.eventCount() + performed_;
        if (now != seen) {
            seen = now;
            lastActivityUs = mac_.clock.nowUs();
        }
        const bool actionsLeft = performed_ < scheduled;
        // Settling needs no --until limit, every scheduled action delivered, no timers, no pending
        // drive event, and kQuietUs without activity. With --until the loop runs to the limit and
        // returns false.
        if (!s_.options.untilMs && !actionsLeft && mac_.runLoop.timerCount() == 0 && !mac_.drive.nextEventUs() &&
            mac_.clock.nowUs() - lastActivityUs >= kQuietUs) {
            return true;
        }
    }
    return false;
}

RunOutcome MacRun::finish(bool settled) {
    RunOutcome out;
    const std::uint32_t status = app_.controller ? app_.controller->y6Error : 0;
    out.exitStatus = status == kSuccess ? 0 : 1;
    const std::string statusText = mac::statusCodeText(status);
    // A click runs the whole update inside it: the timeline leaves out what came after --until.
    timeline_.close(mac_.clock.nowUs(), out.exitStatus == 0, "status", statusText);
    out.lines = timeline_.lines();
    out.driveLines = driveSummary(mac_.drive);
    // The observation counts as complete when the run settled, the program exited, or an --until
    // limit was given.
    out.observed = observed_.finish(settled || terminated_ || s_.options.untilMs.has_value(), terminated_);
    return out;
}

RunOutcome MacRun::run() {
    // Errors are reported in order: bundle errors first, then the drive setup's, then the
    // script's.
    const std::string error = setUpDrive(s_, Program::Mac, mac_.drive);
    std::string bundleError;
    if (!loadBundle(bundleError)) return refused("the built-in bundle resources: " + bundleError);
    // Service mode is switched on through the Info.plist setting before launch.
    if (s_.options.serviceMode)
        mac_.bundle.info()[mac::settings::kServiceModeKey] = std::string(mac::settings::kServiceModeValue);
    const std::string invalid = error.empty() ? validate() : error;
    if (!invalid.empty()) return refused(invalid);

    timeline_.begin(s_.actions, s_.options.faults);
    // The carried update data file under the name the bundle gives it.
    if (!s_.vdtName.empty()) mac_.files.put(bundleVdtPath(), s_.vdt);
    observed_.begin();
    // Actions, window hooks and the keep-awake watch are all in place before launch, so whatever
    // launch changes is recorded.
    const std::size_t scheduled = scheduleActions();
    hookWindow();
    watchKeepAwake();
    shown_ = true;
    app_.launch();
    return finish(runUntilQuiet(scheduled));
}

}  // namespace

RunOutcome runMac(const Scenario& scenario) {
    MacRun run(scenario);
    return run.run();
}

}  // namespace kvr8::sim
