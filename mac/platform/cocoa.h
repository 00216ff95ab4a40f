// The Cocoa services the controller uses, in its own terms: the main bundle, the
// application (delegate, modal sessions, termination), the run loop's one-shot timers,
// the workspace's mount notifications and removable media, and the open panel.
// The AppKit layer implements this over the real classes; the stand-in on virtual time.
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

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() = 0;
};

class Bundle {
public:
    virtual ~Bundle() = default;
    // objectForKey: on the information dictionary; absent when there is no such key.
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
    virtual void setDelegate(ApplicationDelegate* delegate) = 0;
    virtual void terminate() = 0;
    virtual void stopModal() = 0;
    virtual ModalSession beginModalSessionForWindow(ui::Window& window) = 0;
    // Handles the events pending for the session, without waiting for new ones.
    virtual int runModalSession(ModalSession session) = 0;
    virtual void endModalSession(ModalSession session) = 0;
};

class RunLoop {
public:
    virtual ~RunLoop() = default;
    // A one-shot timer on the current run loop in the default mode.
    virtual TimerRef scheduledTimer(double seconds, std::function<void()> fire) = 0;
    virtual void invalidate(TimerRef timer) = 0;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    virtual void addObserver(const void* observer, std::function<void(const Notification&)> selector,
                             const std::string& name) = 0;
    virtual void removeObserver(const void* observer) = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual NotificationCenter& notificationCenter() = 0;
    // Mount paths of the mounted removable volumes, in the system's order.
    virtual std::vector<std::string> mountedRemovableMedia() = 0;
};

class OpenPanel {
public:
    virtual ~OpenPanel() = default;
    using DidEnd = std::function<void(int returnCode, const std::string& filename)>;
    // A sheet on `window`; an empty directory or file means the default / none. Only
    // files whose extension is one of `types` can be chosen.
    virtual void beginSheetForDirectory(const std::string& directory, const std::string& file,
                                        const std::vector<std::string>& types, ui::Window& window,
                                        DidEnd didEnd) = 0;
};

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
