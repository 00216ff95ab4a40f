// The self-driven run: with the emulated drive attached and holding older firmware, press
// the update button once it is enabled, watch the run through its modal session (the
// spinner beside the step being written, the bar part-filled, the close button refused),
// check that it ends at step 6 with 0x5936D102 and the texts that go with it, then close
// the window as the user would. It prints a line for each stage, which the test runner
// takes screenshots at: "mid-run" (held by the run's own write wait) and "finished"
// (held for `holdSeconds`).
//
// The service mode's variant: the chooser that opens while the application finishes
// launching is cancelled once it has been up for `holdSeconds` (it prints "chooser open"
// when it is), as the user would; the window must then say
// that there is no update data file, with the button disabled.
//
// The workspace's variant: with the system's workspace in place of the stand-in's, the
// card's volume is announced the way the system does, by mount and unmount notifications
// posted to the workspace's own notification centre (by device path, then by volume URL);
// the window must go to the card-present row and back to the ready row each time.
// Objective-C++ only.
#pragma once

#import "mac/cocoa/compat.h"

#include <functional>
#include <string>
#include <vector>

#include "mac/cocoa/cocoa_platform.h"
#include "mac/cocoa/main_window_view.h"
#include "mac/update_controller.h"

namespace kvr8::mac::cocoa {

class SelfDrive {
public:
    SelfDrive(MainWindowView& view, ui::MainWindow& window, UpdateController& controller, CocoaRunLoop& runLoop,
              CocoaApplication& application, double holdSeconds);

    // Once launching has finished.
    void start();
    // Before the application runs: a timer, due in the modal panel mode too, that cancels
    // the open panel once it is the modal window.
    void armChooserCancel();
    // Once launching has finished, the chooser having ended.
    void checkCancelledChooser();
    // Once launching has finished: the workspace's notifications. `cardVolume` mounts
    // (true) or unmounts the card's volume where the stand-in's volumes answer for it,
    // without announcing it; `path` is its mount path.
    void checkPostedMounts(std::function<void(bool mounted)> cardVolume, const std::string& path);
    // 0 when every check held and the application ended by its window's close.
    int exitStatus() const;

private:
    void waitForButton(int triesLeft);
    void pressButton();
    void controlChanged(const ui::Control& control);
    void checkEnd();
    void closeWindow();
    void check(bool condition, const std::string& what);
    void cancelChooser(int triesLeft);
    void postVolume(bool mounted, bool byURL, const std::string& path);
    void checkTextsFit(const std::string& when);
    void postedMountStep(int step, int triesLeft);
    void finish();
    int highlightedStep() const;
    std::string text(const char* key) const;

    MainWindowView& view_;
    ui::MainWindow& window_;
    UpdateController& controller_;
    CocoaRunLoop& runLoop_;
    CocoaApplication& application_;
    double holdSeconds_;
    bool pressed_ = false;
    bool midRunShown_ = false;
    bool closeRefused_ = false;
    bool finished_ = false;
    bool chooserSeen_ = false;
    bool chooserCancelled_ = false;
    std::vector<int> spinnerSteps_;  // where the spinner turned, in order
    std::function<void(bool mounted)> cardVolume_;
    std::string cardPath_;
    std::vector<std::string> failures_;
};

}  // namespace kvr8::mac::cocoa
