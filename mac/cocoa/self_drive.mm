#import "mac/cocoa/self_drive.h"

#include <algorithm>
#include <cstdio>

#include "mac/localization_keys.h"
#include "mac/status_codes.h"

namespace kvr8::mac::cocoa {

namespace {

constexpr double kPollSeconds = 0.1;
constexpr int kButtonTries = 50;  // 5 s for the drive to be read at launch

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

SelfDrive::SelfDrive(MainWindowView& view, ui::MainWindow& window, UpdateController& controller,
                     CocoaRunLoop& runLoop, CocoaApplication& application, double holdSeconds)
    : view_(view),
      window_(window),
      controller_(controller),
      runLoop_(runLoop),
      application_(application),
      holdSeconds_(holdSeconds) {}

void SelfDrive::check(bool condition, const std::string& what) {
    if (condition) return;
    failures_.push_back(what);
    std::fprintf(stderr, "self-drive: FAIL %s\n", what.c_str());
}

std::string SelfDrive::text(const char* key) const { return controller_.localized(key); }

int SelfDrive::highlightedStep() const {
    int step = 0;
    auto labels = window_.stepLabels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i]->textColor() != ui::TextColor::ControlText) continue;
        if (step != 0) return -1;
        step = static_cast<int>(i) + 1;
    }
    return step;
}

// Every text of the window fits its control: the text's own size (font, descenders and
// the cell's margins included) within the control's frame.
void SelfDrive::checkTextsFit(const std::string& when) {
    for (NSControl* control : view_.textControls()) {
        const NSSize needed = [[control cell] cellSize];
        const NSRect frame = [control frame];
        const std::string text = toStdString([control stringValue]);
        check(needed.width <= frame.size.width + 0.5 && needed.height <= frame.size.height + 0.5,
              when + ": \"" + text + "\" needs " + std::to_string(static_cast<int>(needed.width)) + "x" +
                  std::to_string(static_cast<int>(needed.height)) + ", its control is " +
                  std::to_string(static_cast<int>(frame.size.width)) + "x" +
                  std::to_string(static_cast<int>(frame.size.height)));
    }
}

void SelfDrive::start() {
    say("launched: " + window_.statusMsg.string());
    checkTextsFit("at launch");
    view_.setChangeObserver([this](const ui::Control& control) { controlChanged(control); });
    waitForButton(kButtonTries);
}

void SelfDrive::waitForButton(int triesLeft) {
    if (window_.execBtn.isEnabled()) {
        say("ready: current " + window_.curVerString.stringValue() + ", update " + window_.newVerString.stringValue());
        // A moment for the ready window to be seen, then the press.
        runLoop_.scheduledTimer(0.3, [this] { pressButton(); });
        return;
    }
    if (triesLeft <= 0) {
        check(false, "the update button never became enabled; status: " + window_.statusMsg.string());
        closeWindow();
        return;
    }
    runLoop_.scheduledTimer(kPollSeconds, [=] { waitForButton(triesLeft - 1); });
}

void SelfDrive::pressButton() {
    pressed_ = true;
    say("pressing the update button");
    // The whole run happens inside this click, in the modal session the controller pumps.
    [view_.execButton() performClick:nil];
    checkEnd();
}

void SelfDrive::controlChanged(const ui::Control& control) {
    if (&control != &window_.spinningCircle || !window_.spinningCircle.isAnimating()) return;
    const int step = highlightedStep();
    spinnerSteps_.push_back(step);
    const double bar = window_.progressBar.doubleValue();
    say("spinner at step " + std::to_string(step) + ", bar " + std::to_string(static_cast<int>(bar)));
    if (midRunShown_ || bar <= 0 || bar >= 100) return;
    midRunShown_ = true;

    // The user tries to close the window while the drive writes: refused.
    NSWindow* window = view_.window();
    [window performClose:nil];
    closeRefused_ = [window isVisible] && window_.kvrToolWindow.isOpen();
    check(closeRefused_, "the window closed during the run");
    // And the application asked to end (the menu's Quit, or a log-out): refused too.
    check([[NSApp delegate] applicationShouldTerminate:NSApp] == NSTerminateCancel,
          "the application would end during the run");
    [NSApp terminate:nil];
    check([window isVisible] && window_.kvrToolWindow.isOpen(), "Quit closed the window during the run");
    check(application_.terminations() == 0, "the application was asked to quit during the run");

    // The spinner must sit level with the label of the step being written, just right of
    // the longest step text.
    check(step >= 2 && step <= 4, "the spinner turns while no module step is highlighted");
    if (step >= 2 && step <= 4) {
        const ui::Rect label = window_.stepLabels()[static_cast<std::size_t>(step - 1)]->frame();
        check(window_.spinningCircle.frame().y == label.y, "the spinner is not beside the current step");
        double textEnd = 0;
        for (int s = 1; s <= 6; ++s) {
            NSTextField* l = view_.stepLabel(s);
            textEnd = std::max(textEnd, static_cast<double>([l frame].origin.x + [[l cell] cellSize].width));
        }
        const NSRect spinner = [view_.spinner() frame];
        check(spinner.origin.x >= textEnd && spinner.origin.x <= textEnd + 16,
              "the spinner is not just right of the step texts");
    }
    [window display];
    say("mid-run: step " + std::to_string(step) + ", bar " + std::to_string(static_cast<int>(bar)));
}

void SelfDrive::checkEnd() {
    const std::string code = mac::statusCodeText(controller_.y6Error);
    say(std::string("run ended: ") + code + ", step " + std::to_string(highlightedStep()) + ", current " +
        window_.curVerString.stringValue());
    check(controller_.y6Error == kStatusNoUpdateNeeded, std::string("the run ended with ") + code);
    check(highlightedStep() == 6, "step 6 is not the one highlighted");
    check([[NSApp delegate] applicationShouldTerminate:NSApp] == NSTerminateNow,
          "the application would refuse to end after the run");
    check(!window_.execBtn.isEnabled() && ![view_.execButton() isEnabled], "the update button is enabled");
    const std::string expected = text(keys::alertTitleNoNeedUpdate) + "\n" + text(keys::statusMsgNoNeedUpdate);
    check(window_.statusMsg.string() == expected, "the status text is \"" + window_.statusMsg.string() + "\"");
    check(window_.curVerString.stringValue() == window_.newVerString.stringValue(),
          "the drive reports " + window_.curVerString.stringValue() + " after the run");
    check(midRunShown_, "the spinner never turned while the bar was part-filled");
    checkTextsFit("after the run");
    bool sawModuleSteps = false;
    for (int step : spinnerSteps_) sawModuleSteps = sawModuleSteps || step == 3 || step == 4;
    check(sawModuleSteps, "the spinner never stood beside step 3 or 4");
    check([view_.window() isVisible], "the window is gone after the run");
    // What the window shows is what the controller set.
    check(toStdString([view_.statusView() string]) == window_.statusMsg.string(), "the status view differs");
    check([[view_.stepLabel(6) textColor] isEqual:[NSColor controlTextColor]] &&
              [[view_.stepLabel(4) textColor] isEqual:[NSColor disabledControlTextColor]],
          "the step labels' colours differ from the controller's highlight");
    check(toStdString([view_.window() title]) == text(keys::windowTitle), "the window title is not windowTitle's");
    finished_ = true;
    [view_.window() display];
    say(std::string("finished: ") + (failures_.empty() ? "ok" : "failed"));
    runLoop_.scheduledTimer(holdSeconds_, [this] { closeWindow(); });
}

// The end goes through the window's close button, as the user ends the program; it quits
// the application. (The menu's Quit would end the process on the spot, without the
// checks below.)
void SelfDrive::closeWindow() {
    view_.setChangeObserver(nullptr);
    NSMenu* menu = KVR8ApplicationMenu();
    const bool menuHasQuit = menu != nil && [menu numberOfItems] == 5 &&
                             toStdString([[menu itemAtIndex:4] title]) == text(keys::menuTitleQuit) &&
                             [NSStringFromSelector([[menu itemAtIndex:4] action]) isEqualToString:@"terminate:"];
    check(menuHasQuit, "the application menu's fifth item is not Quit");
    [view_.window() performClose:nil];
    check(!window_.kvrToolWindow.isOpen(), "the window did not close after the run");
    check(application_.terminations() == 1, "closing the window did not quit the application");
    if (application_.terminations() == 0) KVR8StopApplication();
}

void SelfDrive::armChooserCancel() { cancelChooser(kButtonTries); }

// The controller's own timers run in the default mode only; this one must fire while the
// panel runs modally, so it is an NSTimer of its own in both modes.
void SelfDrive::cancelChooser(int triesLeft) {
    NSWindow* modal = [NSApp modalWindow];
    double next = kPollSeconds;
    if (modal != nil && [modal isKindOfClass:[NSOpenPanel class]]) {
        NSOpenPanel* panel = (NSOpenPanel*)modal;
        if (chooserSeen_) {
            chooserCancelled_ = true;
            [panel cancel:nil];
            KVR8WakeRunLoop();
            return;
        }
        chooserSeen_ = true;
        NSArray* types = [panel allowedFileTypes];
        check(types != nil && [types count] == 1 && [[types objectAtIndex:0] isEqualToString:@"vdt"],
              "the chooser offers other files than vdt");
        [panel display];
        say("chooser open");
        next = holdSeconds_;  // the chooser stays up a moment to be seen
    } else if (triesLeft <= 0) {
        return;
    }
    KVR8Callback* target = [newCallbackTarget([=] { cancelChooser(triesLeft - 1); }) autorelease];
    NSTimer* timer = [NSTimer timerWithTimeInterval:next
                                             target:target
                                           selector:@selector(kvr8Invoke:)
                                           userInfo:nil
                                            repeats:NO];
    [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSDefaultRunLoopMode];
    [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSModalPanelRunLoopMode];
    KVR8WakeRunLoop();  // so that the sleeping loop takes the new timer into account
}

void SelfDrive::checkCancelledChooser() {
    say("launched: " + window_.statusMsg.string());
    pressed_ = true;  // nothing to press: the chooser was the user's one step
    check(chooserCancelled_, "the chooser never opened");
    check(controller_.y6Error == kStatusFileNotFound, "the cancelled chooser did not leave 0x5936D000");
    check(window_.statusMsg.string() == text(keys::statusMsgVerupFileNotFound),
          "the status text is \"" + window_.statusMsg.string() + "\"");
    check(!window_.execBtn.isEnabled() && ![view_.execButton() isEnabled], "the update button is enabled");
    check(highlightedStep() == 0, "a step is highlighted");
    finish();
}

void SelfDrive::finish() {
    finished_ = true;
    [view_.window() display];
    say(std::string("finished: ") + (failures_.empty() ? "ok" : "failed"));
    runLoop_.scheduledTimer(holdSeconds_, [this] { closeWindow(); });
}

void SelfDrive::postVolume(bool mounted, bool byURL, const std::string& path) {
    NSString* name = mounted ? ::NSWorkspaceDidMountNotification : ::NSWorkspaceDidUnmountNotification;
    id value = byURL ? static_cast<id>([NSURL fileURLWithPath:toNSString(path)]) : static_cast<id>(toNSString(path));
    NSString* key = byURL ? toNSString(kVolumeURLKey) : toNSString(kNSDevicePath);
    NSWorkspace* workspace = [NSWorkspace sharedWorkspace];
    [[workspace notificationCenter] postNotificationName:name
                                                  object:workspace
                                                userInfo:[NSDictionary dictionaryWithObject:value forKey:key]];
}

void SelfDrive::checkPostedMounts(std::function<void(bool mounted)> cardVolume, const std::string& path) {
    say("launched: " + window_.statusMsg.string());
    pressed_ = true;  // nothing to press: the volumes are the user's steps
    check(window_.execBtn.isEnabled(), "the window is not ready at launch; status: " + window_.statusMsg.string());
    cardVolume_ = std::move(cardVolume);
    cardPath_ = path;
    postedMountStep(0, kButtonTries);
}

// Steps 0 to 3: mount and unmount announced by device path, then by volume URL. Each is
// posted once, then the window is watched until it shows the row that must follow (the
// workspace's centre may deliver later than the post returns).
void SelfDrive::postedMountStep(int step, int triesLeft) {
    if (step == 4) {
        finish();
        return;
    }
    const bool mounted = step % 2 == 0;
    const bool byURL = step >= 2;
    const std::string how = byURL ? "by volume URL" : "by device path";
    if (triesLeft == kButtonTries) {
        cardVolume_(mounted);
        postVolume(mounted, byURL, cardPath_);
    }
    const bool shown = mounted ? controller_.isCardPresent && window_.statusMsg.string() == text(keys::statusMsgCardPresent) &&
                                     !window_.execBtn.isEnabled() && ![view_.execButton() isEnabled]
                               : !controller_.isCardPresent && window_.statusMsg.string() == text(keys::statusMsgDeviceReady) &&
                                     window_.execBtn.isEnabled() && [view_.execButton() isEnabled];
    if (!shown && triesLeft > 0) {
        runLoop_.scheduledTimer(kPollSeconds, [=] { postedMountStep(step, triesLeft - 1); });
        return;
    }
    check(shown, std::string(mounted ? "a card volume's mount" : "a card volume's unmount") + " announced " + how +
                     " did not show the " + (mounted ? "card-present" : "ready") + " row");
    if (mounted) {
        [view_.window() display];
        say("card mounted " + how + ": " + window_.statusMsg.string());
    }
    // A moment for the picture, then the next step.
    runLoop_.scheduledTimer(mounted ? holdSeconds_ : 0, [=] { postedMountStep(step + 1, kButtonTries); });
}

int SelfDrive::exitStatus() const { return pressed_ && finished_ && failures_.empty() ? 0 : 1; }

}  // namespace kvr8::mac::cocoa
