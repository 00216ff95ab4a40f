// The main window as AppKit shows it, built in code:
// the six step labels with the spinner beside them, the two version captions and values,
// the update button, the status text, the progress bar, and the five items of the
// application menu. The controller writes the controls of mac/ui; every change is mirrored
// onto the AppKit control through the control's change hook. The close button and the
// update button go back through the controls (Window::performClose, Button::performClick),
// so the controller's rules decide. Objective-C++ only.
#pragma once

#import "mac/cocoa/compat.h"

#include <functional>
#include <vector>

#include "mac/cocoa/cocoa_platform.h"
#include "mac/ui/main_window.h"

@class KVR8WindowForwarder;

namespace kvr8::mac::cocoa {

class MainWindowView {
public:
    // Builds the window (not yet shown) and the menu; registers the window in `windows`.
    MainWindowView(ui::MainWindow& window, WindowMap& windows);
    ~MainWindowView();
    MainWindowView(const MainWindowView&) = delete;
    MainWindowView& operator=(const MainWindowView&) = delete;

    void show();
    NSWindow* window() const { return window_; }
    NSButton* execButton() const { return execBtn_; }
    NSTextView* statusView() const { return statusMsg_; }
    NSProgressIndicator* spinner() const { return spinningCircle_; }
    NSTextField* stepLabel(int step) const { return step >= 1 && step <= 6 ? stepLabels_[step - 1] : nil; }
    // Every control that shows a text of the program, with the text's own size (what the
    // text needs) checked against the control's frame by the self-driven runs.
    std::vector<NSControl*> textControls() const;
    // Told after each change has reached the AppKit control (a self-driven run watches).
    void setChangeObserver(std::function<void(const ui::Control&)> observer) { observer_ = std::move(observer); }

private:
    void buildWindow();
    void placeFixedControls();
    NSView* makeWindow();
    void addStepLabels(NSView* content);
    void addVersionLabels(NSView* content);
    void addUpdateButton(NSView* content);
    void addStatusText(NSView* content);
    void addProgressBar(NSView* content);
    void addSpinner(NSView* content);
    void mirrorWindowTitle();
    void buildMenu();
    void mirrorTextField(const ui::TextField& field, NSTextField* label);
    void mirrorStatus(const ui::TextView& view);
    void mirrorFrame(const ui::Control& control, NSView* view);
    void watch(ui::Control& control, std::function<void()> mirror);
    void placeSpinnerBesideSteps();

    ui::MainWindow& ui_;
    WindowMap& windows_;
    NSWindow* window_ = nil;  // retained
    KVR8WindowForwarder* windowForwarder_ = nil;
    KVR8Callback* execTarget_ = nil;
    NSTextField* stepLabels_[6] = {nil, nil, nil, nil, nil, nil};
    NSTextField* curVerTitle_ = nil;
    NSTextField* curVerString_ = nil;
    NSTextField* newVerTitle_ = nil;
    NSTextField* newVerString_ = nil;
    NSButton* execBtn_ = nil;
    NSTextView* statusMsg_ = nil;
    NSScrollView* statusScroll_ = nil;
    NSProgressIndicator* progressBar_ = nil;
    NSProgressIndicator* spinningCircle_ = nil;
    NSMenuItem* menuItems_[5] = {nil, nil, nil, nil, nil};
    std::function<void(const ui::Control&)> observer_;
};

}  // namespace kvr8::mac::cocoa
