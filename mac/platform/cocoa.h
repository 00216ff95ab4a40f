// The Cocoa services the controller uses, in its own terms: the main bundle, the
// application (delegate, modal sessions, termination), the run loop's one-shot timers,
// the workspace's mount notifications and removable media, and the open panel.
// The AppKit layer implements this over the real classes (mac/cocoa/); the stand-in on
// virtual time (mac/sim/).
//
// Every entry is called on the main thread and calls back on it, from the main run loop
// (never from inside the call that asks for the callback, except where an entry says so).
// Text is UTF-8 both ways. Objects handed to an entry stay the caller's; what an entry
// hands out lives as long as the Cocoa object that handed it out. No entry throws.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mac/platform/property.h"
#include "mac/ui/controls.h"

namespace kvr8::mac {

constexpr char NSWorkspaceDidMountNotification[] = "NSWorkspaceDidMountNotification";
constexpr char NSWorkspaceDidUnmountNotification[] = "NSWorkspaceDidUnmountNotification";
constexpr char kNSDevicePath[] = "NSDevicePath";

struct Notification {
    std::string name;
    std::map<std::string, std::string> userInfo;
};

// One-shot timer and modal session handles; 0 is none.
using TimerRef = std::uint64_t;
using ModalSession = std::uint64_t;
// What the open panel's sheet reports when it ends.
constexpr int NSOKButton = 1;
constexpr int NSCancelButton = 0;
// What runModalSession answers while the session goes on.
constexpr int NSRunContinuesResponse = -1002;
constexpr int NSRunStoppedResponse = -1000;

// The application's delegate, as the controller is.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Once, before the first event is handled.
    virtual void applicationWillFinishLaunching() = 0;
    // The application is asked to end (the menu's Quit, or the system's: a log-out, a
    // restart, a shut-down). False refuses, and the application and the session go on.
    virtual bool applicationShouldTerminate() = 0;
};

// The main bundle: its information dictionary (Info.plist) and resources.
class Bundle {
public:
    virtual ~Bundle() = default;
    // The information dictionary's value for `key`; absent when there is no such key.
    virtual PropertyValue infoDictionaryObject(const std::string& key) const = 0;
    // The path of a resource of the bundle; none when it does not exist. An empty type
    // takes the name as the whole file name.
    virtual std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const = 0;
    // The text for a key in the current localisation; `value` when the table has none.
    virtual std::string localizedStringForKey(const std::string& key, const std::string& value,
                                              const std::string& table) const = 0;
};

class Application {
public:
    virtual ~Application() = default;
    // setDelegate: the delegate (borrowed; null for none) hears the application's events.
    virtual void setDelegate(ApplicationDelegate* delegate) = 0;
    // terminate: ends the application once control is back in its run loop.
    virtual void terminate() = 0;
    // stopModal: ends the current modal run (not a modal session).
    virtual void stopModal() = 0;
    // beginModalSessionForWindow: makes `window` modal until endModalSession; 0 when the
    // window is not on screen.
    virtual ModalSession beginModalSessionForWindow(ui::Window& window) = 0;
    // runModalSession: handles the events pending for the session (user actions on its
    // window among them), without waiting for new ones; NSRunContinuesResponse while the
    // session goes on, NSRunStoppedResponse for a session that is not running.
    virtual int runModalSession(ModalSession session) = 0;
    virtual void endModalSession(ModalSession session) = 0;
};

class RunLoop {
public:
    virtual ~RunLoop() = default;
    // A one-shot timer on the current run loop in the default mode; `fire` runs once,
    // `seconds` from now (not during a modal session's pumping). The handle is valid until
    // it fires or is invalidated.
    virtual TimerRef scheduledTimer(double seconds, std::function<void()> fire) = 0;
    // invalidate: the timer never fires; an unknown or spent handle is ignored.
    virtual void invalidate(TimerRef timer) = 0;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // Calls `selector` for every notification of `name`, from any sender; `observer` only
    // identifies the registration (it is not retained) for removeObserver.
    virtual void addObserver(const void* observer, std::function<void(const Notification&)> selector,
                             const std::string& name) = 0;
    // removeObserver: every registration of `observer` ends; none is delivered after it.
    virtual void removeObserver(const void* observer) = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    // The workspace's own notification centre: NSWorkspaceDidMountNotification and
    // NSWorkspaceDidUnmountNotification, each with the volume's mount path under
    // kNSDevicePath in its user information.
    virtual NotificationCenter& notificationCenter() = 0;
    // mountedRemovableMedia: mount paths of the mounted removable volumes, in the
    // system's order.
    virtual std::vector<std::string> mountedRemovableMedia() = 0;
};

class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    using DidEnd = std::function<void(int returnCode, const std::string& filename)>;
    // The chooser as a sheet on `window`; an empty directory or file means the default /
    // none. Only files whose extension is one of `types` can be chosen. `didEnd` runs once
    // when the sheet ends: NSOKButton and the chosen path, or NSCancelButton and "". On a
    // Mac it runs later from the run loop; under GNUstep before this returns: callers
    // accept both.
    virtual void beginSheetForDirectory(const std::string& directory, const std::string& file,
                                        const std::vector<std::string>& types, ui::Window& window,
                                        DidEnd didEnd) = 0;
};

// The shared objects, each living as long as the Cocoa object.
class Cocoa {
public:
    virtual ~Cocoa() = default;
    virtual Bundle& mainBundle() = 0;
    virtual Application& sharedApplication() = 0;
    virtual RunLoop& currentRunLoop() = 0;
    virtual Workspace& sharedWorkspace() = 0;
    virtual NotificationCenter& defaultCenter() = 0;
    virtual OpenPanel& openPanel() = 0;
};

}  // namespace kvr8::mac
