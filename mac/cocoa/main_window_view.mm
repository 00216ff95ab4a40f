#import "mac/cocoa/main_window_view.h"

#include <array>
#include <string>

// The window's delegate: its close button goes through the controller's close rules.
@interface KVR8WindowForwarder : NSObject <NSWindowDelegate> {
    void* uiWindow;  // kvr8::mac::ui::Window (see cocoa_platform.h for the void*)
}
- (id)initWithControllerWindow:(void*)window;
@end

@implementation KVR8WindowForwarder
- (id)initWithControllerWindow:(void*)window {
    self = [super init];
    if (self != nil) uiWindow = window;
    return self;
}
// Asks windowShouldClose and, when it agrees, tells windowWillClose, in that order.
- (BOOL)windowShouldClose:(id)sender {
    (void)sender;
    return static_cast<kvr8::mac::ui::Window*>(uiWindow)->performClose() ? YES : NO;
}
// The controller has heard of the close already, in windowShouldClose: above.
- (void)windowWillClose:(NSNotification*)notification {
    (void)notification;
}
@end

namespace kvr8::mac::cocoa {

namespace {

constexpr double kContentWidth = 500;
constexpr double kContentHeight = 440;
constexpr double kSpinnerGap = 8;  // between the longest step text and the spinner

NSRect toNSRect(const ui::Rect& r) { return NSMakeRect(r.x, r.y, r.width, r.height); }

bool isEmpty(const ui::Rect& r) { return r.width == 0 && r.height == 0; }

// Gives a control its fixed place, unless the controller has placed it already.
void place(ui::Control& control, ui::Rect frame) {
    if (isEmpty(control.frame())) control.setFrame(frame);
}

NSColor* colorOf(ui::TextColor color) {
    return color == ui::TextColor::ControlText ? [NSColor controlTextColor] : [NSColor disabledControlTextColor];
}

}  // namespace

MainWindowView::MainWindowView(ui::MainWindow& window, WindowMap& windows) : ui_(window), windows_(windows) {
    buildWindow();
    buildMenu();
    windows_.add(ui_.kvrToolWindow, window_);
}

MainWindowView::~MainWindowView() {
    windows_.remove(ui_.kvrToolWindow);
    ui::Control* controls[] = {&ui_.kvrToolWindow, &ui_.menuItemAbout, &ui_.menuItemHideMe, &ui_.menuItemHideOthers,
                               &ui_.menuItemShowAll, &ui_.menuItemQuit, &ui_.step1Msg, &ui_.step2Msg,
                               &ui_.step3Msg, &ui_.step4Msg, &ui_.step5Msg, &ui_.step6Msg, &ui_.curVerTitle,
                               &ui_.curVerString, &ui_.newVerTitle, &ui_.newVerString, &ui_.execBtn,
                               &ui_.statusMsg, &ui_.progressBar, &ui_.spinningCircle};
    for (ui::Control* control : controls) control->setChangeHook(nullptr);
    [window_ setDelegate:nil];
    [execBtn_ setTarget:nil];
    [window_ orderOut:nil];
    [window_ release];
    [windowForwarder_ release];
    [execTarget_ release];
}

void MainWindowView::show() {
    [window_ center];
    [window_ makeKeyAndOrderFront:nil];
}

void MainWindowView::watch(ui::Control& control, std::function<void()> mirror) {
    mirror();
    control.setChangeHook([=](const ui::Control& changed) {
        mirror();
        if (observer_) observer_(changed);
    });
}

void MainWindowView::mirrorFrame(const ui::Control& control, NSView* view) {
    const NSRect frame = toNSRect(control.frame());
    if (!NSEqualRects([view frame], frame)) {
        [[view superview] setNeedsDisplayInRect:[view frame]];  // where it was
        [view setFrame:frame];
        [view setNeedsDisplay:YES];
    }
}

void MainWindowView::mirrorTextField(const ui::TextField& field, NSTextField* label) {
    mirrorFrame(field, label);
    NSString* text = toNSString(field.stringValue());
    if (![[label stringValue] isEqualToString:text]) [label setStringValue:text];
    [label setTextColor:colorOf(field.textColor())];
}

void MainWindowView::mirrorStatus(const ui::TextView& view) {
    const std::string& text = view.string();
    NSString* all = toNSString(text);
    if (![[statusMsg_ string] isEqualToString:all]) [statusMsg_ setString:all];
    // The controller counts in UTF-8 bytes, AppKit in UTF-16 units.
    const std::size_t end = view.visibleEnd() < text.size() ? view.visibleEnd() : text.size();
    const NSUInteger location = end == text.size() ? [all length] : [toNSString(text.substr(0, end)) length];
    [statusMsg_ scrollRangeToVisible:NSMakeRange(location, 0)];
}

std::vector<NSControl*> MainWindowView::textControls() const {
    std::vector<NSControl*> out(stepLabels_, stepLabels_ + 6);
    out.insert(out.end(), {curVerTitle_, curVerString_, newVerTitle_, newVerString_, execBtn_});
    return out;
}

// The spinner keeps to the right of the step labels' texts, however long they are in the
// current language: the controller moves it only up and down, to the current step.
void MainWindowView::placeSpinnerBesideSteps() {
    if (spinningCircle_ == nil) return;
    double textEnd = 0;
    for (NSTextField* label : stepLabels_) {
        const double end = [label frame].origin.x + [[label cell] cellSize].width;
        if (end > textEnd) textEnd = end;
    }
    ui::Rect frame = ui_.spinningCircle.frame();
    const double x = textEnd + kSpinnerGap;
    if (frame.x != x) {
        frame.x = x;
        ui_.spinningCircle.setFrame(frame);
    }
}

// The window in the order it is put together; each control is mirrored from the
// controller's from the moment it exists.
void MainWindowView::buildWindow() {
    placeFixedControls();
    NSView* content = makeWindow();
    addStepLabels(content);
    addVersionLabels(content);
    addUpdateButton(content);
    addStatusText(content);
    addProgressBar(content);
    addSpinner(content);
    mirrorWindowTitle();
}

// The layout of what the controller does not place itself: versions at the top with the
// button beside them, the steps below (their frames are the controls' own), then the
// status text and the bar.
void MainWindowView::placeFixedControls() {
    place(ui_.curVerTitle, {20, 396, 170, 20});
    place(ui_.curVerString, {195, 396, 120, 20});
    place(ui_.newVerTitle, {20, 370, 170, 20});
    place(ui_.newVerString, {195, 370, 120, 20});
    place(ui_.execBtn, {340, 376, 140, 32});
    place(ui_.statusMsg, {20, 60, 460, 100});
    place(ui_.progressBar, {20, 24, 460, 20});
}

// A window of fixed size whose close button asks the controller; its content view.
NSView* MainWindowView::makeWindow() {
    window_ = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, kContentWidth, kContentHeight)
                                          styleMask:KVR8WindowStyleFixed
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
    [window_ setReleasedWhenClosed:NO];
    [window_ setContentMinSize:NSMakeSize(kContentWidth, kContentHeight)];
    [window_ setContentMaxSize:NSMakeSize(kContentWidth, kContentHeight)];
    windowForwarder_ = [[KVR8WindowForwarder alloc] initWithControllerWindow:static_cast<void*>(&ui_.kvrToolWindow)];
    [window_ setDelegate:windowForwarder_];
    return [window_ contentView];
}

void MainWindowView::addStepLabels(NSView* content) {
    std::array<ui::TextField*, 6> steps = ui_.stepLabels();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        NSTextField* label = KVR8MakeLabel(toNSRect(steps[i]->frame()), nil);
        stepLabels_[i] = label;
        [content addSubview:label];
        ui::TextField* field = steps[i];
        watch(*field, [=] {
            mirrorTextField(*field, label);
            placeSpinnerBesideSteps();
        });
    }
}

void MainWindowView::addVersionLabels(NSView* content) {
    struct Pair {
        ui::TextField* field;
        NSTextField** label;
    };
    const Pair versions[] = {{&ui_.curVerTitle, &curVerTitle_},
                             {&ui_.curVerString, &curVerString_},
                             {&ui_.newVerTitle, &newVerTitle_},
                             {&ui_.newVerString, &newVerString_}};
    for (const Pair& pair : versions) {
        NSTextField* label = KVR8MakeLabel(toNSRect(pair.field->frame()), nil);
        *pair.label = label;
        [content addSubview:label];
        ui::TextField* field = pair.field;
        watch(*field, [=] { mirrorTextField(*field, label); });
    }
}

// A click goes through the controller's button, so its rules decide.
void MainWindowView::addUpdateButton(NSView* content) {
    ui::Button* exec = &ui_.execBtn;
    execTarget_ = newCallbackTarget([exec] { exec->performClick(); });
    execBtn_ = KVR8MakePushButton(toNSRect(exec->frame()), nil, execTarget_, @selector(kvr8Invoke:));
    [content addSubview:execBtn_];
    watch(*exec, [=] {
        mirrorFrame(*exec, execBtn_);
        NSString* title = toNSString(exec->title());
        if (![[execBtn_ title] isEqualToString:title]) [execBtn_ setTitle:title];
        [execBtn_ setEnabled:(exec->isEnabled() ? YES : NO)];
    });
}

// A read-only text view in a scroll view, wrapping at the view's width.
void MainWindowView::addStatusText(NSView* content) {
    statusScroll_ = [[[NSScrollView alloc] initWithFrame:toNSRect(ui_.statusMsg.frame())] autorelease];
    [statusScroll_ setHasVerticalScroller:YES];
    [statusScroll_ setBorderType:NSBezelBorder];
    const NSSize inner = [statusScroll_ contentSize];
    statusMsg_ = [[[NSTextView alloc] initWithFrame:NSMakeRect(0, 0, inner.width, inner.height)] autorelease];
    [statusMsg_ setEditable:NO];
    [statusMsg_ setVerticallyResizable:YES];
    [statusMsg_ setHorizontallyResizable:NO];
    [statusMsg_ setAutoresizingMask:NSViewWidthSizable];
    [[statusMsg_ textContainer] setWidthTracksTextView:YES];
    [statusScroll_ setDocumentView:statusMsg_];
    [content addSubview:statusScroll_];
    ui::TextView* status = &ui_.statusMsg;
    watch(*status, [=] {
        mirrorFrame(*status, statusScroll_);
        mirrorStatus(*status);
    });
}

void MainWindowView::addProgressBar(NSView* content) {
    progressBar_ = KVR8MakeProgressIndicator(toNSRect(ui_.progressBar.frame()), NO);
    [content addSubview:progressBar_];
    ui::ProgressBar* bar = &ui_.progressBar;
    watch(*bar, [=] {
        mirrorFrame(*bar, progressBar_);
        [progressBar_ setDoubleValue:bar->doubleValue()];
    });
}

void MainWindowView::addSpinner(NSView* content) {
    spinningCircle_ = KVR8MakeProgressIndicator(toNSRect(ui_.spinningCircle.frame()), YES);
    [content addSubview:spinningCircle_];
    placeSpinnerBesideSteps();
    ui::ProgressIndicator* spinner = &ui_.spinningCircle;
    watch(*spinner, [=] {
        mirrorFrame(*spinner, spinningCircle_);
        if (spinner->isAnimating()) [spinningCircle_ startAnimation:nil];
        else [spinningCircle_ stopAnimation:nil];
        [spinningCircle_ setNeedsDisplay:YES];
    });
}

void MainWindowView::mirrorWindowTitle() {
    ui::Window* window = &ui_.kvrToolWindow;
    watch(*window, [=] {
        NSString* title = toNSString(window->title());
        if (![[window_ title] isEqualToString:title]) [window_ setTitle:title];
    });
}

// The five items of the application menu, with the application's standard actions.
void MainWindowView::buildMenu() {
    NSMenu* menu = [[[NSMenu alloc] initWithTitle:@"KVR8UpdateMac"] autorelease];
    ui::MenuItem* items[5] = {&ui_.menuItemAbout, &ui_.menuItemHideMe, &ui_.menuItemHideOthers,
                              &ui_.menuItemShowAll, &ui_.menuItemQuit};
    const SEL actions[5] = {@selector(orderFrontStandardAboutPanel:), @selector(hide:),
                            @selector(hideOtherApplications:), @selector(unhideAllApplications:),
                            @selector(terminate:)};
    NSString* const shortcuts[5] = {@"", @"h", @"", @"", @"q"};
    for (int i = 0; i < 5; ++i) {
        // GNUstep declares the result as id<NSMenuItem>, a Mac as NSMenuItem*.
        NSMenuItem* item = (NSMenuItem*)[menu addItemWithTitle:@"" action:actions[i] keyEquivalent:shortcuts[i]];
        [item setTarget:NSApp];
        menuItems_[i] = item;
        ui::MenuItem* uiItem = items[i];
        watch(*uiItem, [=] { [item setTitle:toNSString(uiItem->title())]; });
    }
    KVR8InstallApplicationMenu(menu);
}

}  // namespace kvr8::mac::cocoa
