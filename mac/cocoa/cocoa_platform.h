// The Cocoa part of the platform seam over real AppKit and Foundation: the main bundle,
// the application with its delegate and modal sessions, the run loop's one-shot timers
// (which also carry the work the stand-in devices post to the main thread), the default
// notification centre and the open panel's sheet. The workspace is handed in: the drive's
// card volumes are the stand-in's, whose mount notifications it announces itself (a real
// workspace on Linux never reports them). Objective-C++ only.
#pragma once

#import "mac/cocoa/compat.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mac/platform/cocoa.h"
#include "mac/sim/poster.h"

namespace kvr8::mac::cocoa {

// Where newer systems name a mounted volume in the workspace's notifications (as a URL).
constexpr char kVolumeURLKey[] = "NSWorkspaceVolumeURLKey";

// UTF-8 text both ways; text that is not UTF-8 comes out empty rather than nil.
NSString* toNSString(const std::string& text);
std::string toStdString(NSString* text);

// Which AppKit window shows which window of the controller.
class WindowMap {
public:
    void add(ui::Window& window, NSWindow* nsWindow) { windows_[&window] = nsWindow; }
    void remove(ui::Window& window) { windows_.erase(&window); }
    NSWindow* find(ui::Window& window) const {
        auto it = windows_.find(&window);
        return it == windows_.end() ? nil : it->second;
    }

private:
    std::map<ui::Window*, NSWindow*> windows_;
};

class CocoaBundle : public Bundle {
public:
    PropertyValue infoDictionaryObject(const std::string& key) const override;
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const override;
    std::string localizedStringForKey(const std::string& key, const std::string& value,
                                      const std::string& table) const override;
};

}  // namespace kvr8::mac::cocoa

namespace kvr8::mac::cocoa {
// C++ functions held by Objective-C objects. Those keep C++ objects only through pointers,
// and as void*: GCC encodes the type of every instance variable and method argument,
// following pointers into the class, and has no encoding for a function type (one inside a
// std::function is enough), so a typed pointer to most C++ classes does not compile.
struct Callback {
    std::function<void()> function;
};
struct NotificationHandler {
    std::function<void(const Notification&)> function;
};
struct PanelDidEnd {
    OpenPanel::DidEnd function;
};
}  // namespace kvr8::mac::cocoa

// A C++ function as the target of a timer or a control: -kvr8Invoke: calls it.
@interface KVR8Callback : NSObject {
    void* callback;  // kvr8::mac::cocoa::Callback, owned
}
// Takes a `new Callback` and owns it.
- (id)initWithCallback:(void*)adopted;
- (void)kvr8Invoke:(id)sender;
@end

// The application's delegate: forwards to the controller, and tells the host when launching
// has finished and when the application is about to end.
@interface KVR8ApplicationForwarder : NSObject <NSApplicationDelegate> {
    void* forwardedDelegate;   // kvr8::mac::ApplicationDelegate, not owned
    void* didFinishLaunching;  // kvr8::mac::cocoa::Callback, owned
    void* willTerminate;       // kvr8::mac::cocoa::Callback, owned
}
- (void)setForwardedDelegate:(void*)delegate;
// Each takes a `new Callback` and owns it.
- (void)setDidFinishLaunching:(void*)adopted;
- (void)setWillTerminate:(void*)adopted;
@end

namespace kvr8::mac::cocoa {

// A target whose -kvr8Invoke: calls `function`. Retained (+1).
KVR8Callback* newCallbackTarget(std::function<void()> function);

class CocoaApplication : public Application {
public:
    explicit CocoaApplication(const WindowMap& windows);
    ~CocoaApplication() override;

    void setDelegate(ApplicationDelegate* delegate) override;
    // Leaves the application's run loop, so that main releases the controller before the
    // process ends (the menu's Quit goes the same way, see setQuitRequested).
    void terminate() override;
    void stopModal() override;
    ModalSession beginModalSessionForWindow(ui::Window& window) override;
    int runModalSession(ModalSession session) override;
    void endModalSession(ModalSession session) override;

    // Run once launching has finished (a self-driven run).
    void setDidFinishLaunching(std::function<void()> hook) {
        [forwarder_ setDidFinishLaunching:new Callback{std::move(hook)}];
    }
    // Run when the application ends by terminate: (the menu's Quit, a log-out, a shut-down)
    // once the controller has agreed: the last moment to release what the host owns, since
    // the process ends without returning from the application's run.
    void setWillTerminate(std::function<void()> hook) { [forwarder_ setWillTerminate:new Callback{std::move(hook)}]; }
    int terminations() const { return terminations_; }

private:
    const WindowMap& windows_;
    KVR8ApplicationForwarder* forwarder_;
    std::map<ModalSession, NSModalSession> sessions_;
    std::map<ModalSession, NSWindow*> sessionWindows_;
    ModalSession nextSession_ = 1;
    int terminations_ = 0;
};

// One-shot timers on the current run loop in the default mode, and the queue of work the
// stand-in devices (registry notifications, workspace notifications) hand to the main
// thread, delivered in order from a timer due at once.
class CocoaRunLoop : public RunLoop, public sim::MainThreadPoster {
public:
    CocoaRunLoop() = default;
    ~CocoaRunLoop() override;
    CocoaRunLoop(const CocoaRunLoop&) = delete;
    CocoaRunLoop& operator=(const CocoaRunLoop&) = delete;

    TimerRef scheduledTimer(double seconds, std::function<void()> fire) override;
    void invalidate(TimerRef timer) override;
    void postNow(std::function<void()> work) override;

    std::size_t timerCount() const { return timers_.size(); }

private:
    void fired(TimerRef timer);
    void drainPosted();

    std::map<TimerRef, NSTimer*> timers_;  // retained until fired or invalidated
    std::map<TimerRef, std::function<void()>> work_;
    TimerRef nextTimer_ = 1;
    std::deque<std::function<void()>> posted_;
    TimerRef drainTimer_ = 0;
};

// A notification centre of AppKit (the default centre unless another is given); each
// observer's handlers are small forwarding objects registered in its place.
class CocoaNotificationCenter : public NotificationCenter {
public:
    explicit CocoaNotificationCenter(NSNotificationCenter* center = nil);
    ~CocoaNotificationCenter() override;
    void addObserver(const void* observer, std::function<void(const Notification&)> selector,
                     const std::string& name) override;
    void removeObserver(const void* observer) override;

private:
    NSNotificationCenter* center_;  // retained
    std::multimap<const void*, id> forwarders_;  // retained
};

// The system's workspace: its own notification centre, where the volume mount and unmount
// notifications arrive (their device path under NSDevicePath, or taken from the volume's
// URL where a system gives only that), and the mounted removable volumes.
class CocoaWorkspace : public Workspace {
public:
    CocoaWorkspace();
    NotificationCenter& notificationCenter() override { return center_; }
    std::vector<std::string> mountedRemovableMedia() override;

private:
    CocoaNotificationCenter center_;
};

class CocoaOpenPanel : public OpenPanel {
public:
    explicit CocoaOpenPanel(const WindowMap& windows) : windows_(windows) {}
    void beginSheetForDirectory(const std::string& directory, const std::string& file,
                                const std::vector<std::string>& types, ui::Window& window, DidEnd didEnd) override;

private:
    const WindowMap& windows_;
};

class CocoaPlatform : public Cocoa {
public:
    CocoaPlatform(CocoaRunLoop& runLoop, Workspace& workspace)
        : runLoop_(runLoop), application_(windows), panel_(windows), workspace_(workspace) {}

    Bundle& mainBundle() override { return bundle_; }
    Application& sharedApplication() override { return application_; }
    RunLoop& currentRunLoop() override { return runLoop_; }
    Workspace& sharedWorkspace() override { return workspace_; }
    NotificationCenter& defaultCenter() override { return center_; }
    OpenPanel& openPanel() override { return panel_; }

    CocoaApplication& application() { return application_; }
    WindowMap windows;

private:
    CocoaRunLoop& runLoop_;
    CocoaBundle bundle_;
    CocoaApplication application_;
    CocoaNotificationCenter center_;
    CocoaOpenPanel panel_;
    Workspace& workspace_;
};

}  // namespace kvr8::mac::cocoa
