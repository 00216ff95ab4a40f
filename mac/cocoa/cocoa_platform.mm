#import "mac/cocoa/cocoa_platform.h"

#include <cstring>
#include <utility>

@implementation KVR8Callback
- (id)initWithCallback:(void*)adopted {
    self = [super init];
    if (self != nil) callback = adopted;
    else delete static_cast<kvr8::mac::cocoa::Callback*>(adopted);
    return self;
}
- (void)dealloc {
    delete static_cast<kvr8::mac::cocoa::Callback*>(callback);
    [super dealloc];
}
- (void)kvr8Invoke:(id)sender {
    (void)sender;
    auto* c = static_cast<kvr8::mac::cocoa::Callback*>(callback);
    if (c != nullptr && c->function) c->function();
}
@end

// One observer's handler for one notification name of the default centre.
@interface KVR8NotificationForwarder : NSObject {
    void* handler;  // kvr8::mac::cocoa::NotificationHandler, owned
}
// Takes a `new NotificationHandler` and owns it.
- (id)initWithNotificationHandler:(void*)adopted;
- (void)kvr8Deliver:(NSNotification*)notification;
@end

@implementation KVR8NotificationForwarder
- (id)initWithNotificationHandler:(void*)adopted {
    self = [super init];
    if (self != nil) handler = adopted;
    else delete static_cast<kvr8::mac::cocoa::NotificationHandler*>(adopted);
    return self;
}
- (void)dealloc {
    delete static_cast<kvr8::mac::cocoa::NotificationHandler*>(handler);
    [super dealloc];
}
- (void)kvr8Deliver:(NSNotification*)notification {
    kvr8::mac::Notification n;
    n.name = kvr8::mac::cocoa::toStdString([notification name]);
    NSDictionary* info = [notification userInfo];
    NSArray* keys = info != nil ? [info allKeys] : nil;
    for (NSUInteger i = 0; i < [keys count]; ++i) {
        id key = [keys objectAtIndex:i];
        id value = [info objectForKey:key];
        if (![key isKindOfClass:[NSString class]]) continue;
        if ([value isKindOfClass:[NSString class]])
            n.userInfo[kvr8::mac::cocoa::toStdString(key)] = kvr8::mac::cocoa::toStdString(value);
        else if ([value isKindOfClass:[NSURL class]] && [value isFileURL])
            n.userInfo[kvr8::mac::cocoa::toStdString(key)] = kvr8::mac::cocoa::toStdString([value path]);
    }
    // A volume notification that names its volume only by URL: the URL's path is the
    // device path the program reads.
    if (n.userInfo.count(kvr8::mac::kNSDevicePath) == 0 && n.userInfo.count(kvr8::mac::cocoa::kVolumeURLKey) != 0)
        n.userInfo[kvr8::mac::kNSDevicePath] = n.userInfo[kvr8::mac::cocoa::kVolumeURLKey];
    auto* h = static_cast<kvr8::mac::cocoa::NotificationHandler*>(handler);
    if (h != nullptr && h->function) h->function(n);
}
@end

// The open panel's did-end selector, handing the outcome to the controller. It keeps
// itself alive until the panel has ended.
@interface KVR8OpenPanelForwarder : NSObject {
    void* didEnd;  // kvr8::mac::cocoa::PanelDidEnd, owned
}
// Takes a `new PanelDidEnd` and owns it.
- (id)initWithDidEnd:(void*)adopted;
- (void)openPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)returnCode contextInfo:(void*)contextInfo;
@end

@implementation KVR8OpenPanelForwarder
- (id)initWithDidEnd:(void*)adopted {
    self = [super init];
    if (self != nil) didEnd = adopted;
    else delete static_cast<kvr8::mac::cocoa::PanelDidEnd*>(adopted);
    return self;
}
- (void)dealloc {
    delete static_cast<kvr8::mac::cocoa::PanelDidEnd*>(didEnd);
    [super dealloc];
}
- (void)openPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)returnCode contextInfo:(void*)contextInfo {
    (void)contextInfo;
    const bool chosen = returnCode == KVR8OpenPanelOK;
    const std::string path = chosen ? kvr8::mac::cocoa::toStdString(KVR8OpenPanelPath(panel)) : std::string();
    auto* d = static_cast<kvr8::mac::cocoa::PanelDidEnd*>(didEnd);
    if (d != nullptr && d->function) d->function(chosen ? kvr8::mac::NSOKButton : kvr8::mac::NSCancelButton, path);
    [self autorelease];  // retained when the sheet began
}
@end

@implementation KVR8ApplicationForwarder
- (void)dealloc {
    delete static_cast<kvr8::mac::cocoa::Callback*>(didFinishLaunching);
    delete static_cast<kvr8::mac::cocoa::Callback*>(willTerminate);
    [super dealloc];
}
- (void)setWillTerminate:(void*)adopted {
    delete static_cast<kvr8::mac::cocoa::Callback*>(willTerminate);
    willTerminate = adopted;
}
- (void)setForwardedDelegate:(void*)delegate {
    forwardedDelegate = delegate;
}
- (void)setDidFinishLaunching:(void*)adopted {
    delete static_cast<kvr8::mac::cocoa::Callback*>(didFinishLaunching);
    didFinishLaunching = adopted;
}
- (void)applicationWillFinishLaunching:(NSNotification*)notification {
    (void)notification;
    auto* delegate = static_cast<kvr8::mac::ApplicationDelegate*>(forwardedDelegate);
    if (delegate != nullptr) delegate->applicationWillFinishLaunching();
}
- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    auto* hook = static_cast<kvr8::mac::cocoa::Callback*>(didFinishLaunching);
    if (hook != nullptr && hook->function) hook->function();
}
// The menu's Quit and the system's log-out, restart or shut-down all ask here: the
// controller refuses while an update runs (the system then tells the user that this
// application stopped the log-out) and agrees at any other time.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
    (void)sender;
    auto* delegate = static_cast<kvr8::mac::ApplicationDelegate*>(forwardedDelegate);
    if (delegate != nullptr && !delegate->applicationShouldTerminate()) return NSTerminateCancel;
    return NSTerminateNow;
}
- (void)applicationWillTerminate:(NSNotification*)notification {
    (void)notification;
    auto* hook = static_cast<kvr8::mac::cocoa::Callback*>(willTerminate);
    if (hook != nullptr && hook->function) hook->function();
}
@end

namespace kvr8::mac::cocoa {

KVR8Callback* newCallbackTarget(std::function<void()> function) {
    return [[KVR8Callback alloc] initWithCallback:new Callback{std::move(function)}];
}

NSString* toNSString(const std::string& text) {
    NSString* s = [NSString stringWithUTF8String:text.c_str()];
    return s != nil ? s : @"";
}

std::string toStdString(NSString* text) {
    if (text == nil) return std::string();
    const char* utf8 = [text UTF8String];
    return utf8 != nullptr ? std::string(utf8) : std::string();
}

// --- bundle ---

PropertyValue CocoaBundle::infoDictionaryObject(const std::string& key) const {
    id value = [[[NSBundle mainBundle] infoDictionary] objectForKey:toNSString(key)];
    if (value == nil) return std::monostate{};
    if ([value isKindOfClass:[NSString class]]) return toStdString(value);
    if ([value isKindOfClass:[NSNumber class]]) {
        const char* type = [value objCType];
        if (std::strcmp(type, @encode(double)) == 0 || std::strcmp(type, @encode(float)) == 0)
            return [value doubleValue];
        if (std::strcmp(type, @encode(BOOL)) == 0 || std::strcmp(type, @encode(bool)) == 0)
            return static_cast<bool>([value boolValue]);
        return static_cast<std::int64_t>([value longLongValue]);
    }
    // Arrays, dictionaries, data and dates: present, but nothing the controller reads.
    return std::string();
}

std::optional<std::string> CocoaBundle::pathForResource(const std::string& name, const std::string& type) const {
    NSString* path = [[NSBundle mainBundle] pathForResource:toNSString(name) ofType:(type.empty() ? nil : toNSString(type))];
    if (path == nil) return std::nullopt;
    return toStdString(path);
}

std::string CocoaBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                               const std::string& table) const {
    return toStdString([[NSBundle mainBundle] localizedStringForKey:toNSString(key)
                                                              value:toNSString(value)
                                                              table:(table.empty() ? nil : toNSString(table))]);
}

// --- application ---

CocoaApplication::CocoaApplication(const WindowMap& windows)
    : windows_(windows), forwarder_([[KVR8ApplicationForwarder alloc] init]) {}

CocoaApplication::~CocoaApplication() {
    if ([NSApp delegate] == forwarder_) [NSApp setDelegate:nil];
    [forwarder_ release];
}

void CocoaApplication::setDelegate(ApplicationDelegate* delegate) {
    [forwarder_ setForwardedDelegate:static_cast<void*>(delegate)];
    [NSApp setDelegate:(delegate != nullptr ? forwarder_ : nil)];
}

void CocoaApplication::terminate() {
    ++terminations_;
    KVR8StopApplication();
}

void CocoaApplication::stopModal() { [NSApp stopModal]; }

ModalSession CocoaApplication::beginModalSessionForWindow(ui::Window& window) {
    NSWindow* nsWindow = windows_.find(window);
    if (nsWindow == nil) return 0;
    const ModalSession session = nextSession_++;
    sessions_[session] = [NSApp beginModalSessionForWindow:nsWindow];
    sessionWindows_[session] = nsWindow;
    return session;
}

int CocoaApplication::runModalSession(ModalSession session) {
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return NSRunStoppedResponse;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    const NSInteger response = [NSApp runModalSession:it->second];
    // What the run changed since the last pump reaches the screen now: the run blocks the
    // main thread again as soon as this returns.
    [sessionWindows_[session] displayIfNeeded];
    [pool release];
    return response == KVR8ModalResponseContinue ? NSRunContinuesResponse : static_cast<int>(response);
}

void CocoaApplication::endModalSession(ModalSession session) {
    auto it = sessions_.find(session);
    if (it == sessions_.end()) return;
    [NSApp endModalSession:it->second];
    sessions_.erase(it);
    sessionWindows_.erase(session);
}

// --- run loop ---

CocoaRunLoop::~CocoaRunLoop() {
    for (auto& [ref, timer] : timers_) {
        (void)ref;
        [timer invalidate];
        [timer release];
    }
}

TimerRef CocoaRunLoop::scheduledTimer(double seconds, std::function<void()> fire) {
    const TimerRef ref = nextTimer_++;
    work_[ref] = std::move(fire);
    KVR8Callback* target = [newCallbackTarget([=] { fired(ref); }) autorelease];
    NSTimer* timer = [NSTimer timerWithTimeInterval:(seconds > 0 ? seconds : 0)
                                             target:target
                                           selector:@selector(kvr8Invoke:)
                                           userInfo:nil
                                            repeats:NO];
    [[NSRunLoop currentRunLoop] addTimer:timer forMode:NSDefaultRunLoopMode];
    timers_[ref] = [timer retain];
    return ref;
}

void CocoaRunLoop::invalidate(TimerRef timer) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    [it->second invalidate];
    [it->second release];
    timers_.erase(it);
    work_.erase(timer);
}

void CocoaRunLoop::fired(TimerRef timer) {
    auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    // One shot: gone before it runs, so the callback may schedule or invalidate freely.
    std::function<void()> work = std::move(work_[timer]);
    work_.erase(timer);
    [it->second autorelease];  // the run loop is still inside this timer's firing
    timers_.erase(it);
    if (work) work();
    KVR8WakeRunLoop();
}

void CocoaRunLoop::postNow(std::function<void()> work) {
    posted_.push_back(std::move(work));
    if (drainTimer_ == 0) drainTimer_ = scheduledTimer(0, [this] { drainPosted(); });
}

void CocoaRunLoop::drainPosted() {
    drainTimer_ = 0;
    // Work posted while draining waits for the next round, as on a real run loop.
    std::deque<std::function<void()>> due;
    due.swap(posted_);
    while (!due.empty()) {
        std::function<void()> work = std::move(due.front());
        due.pop_front();
        work();
    }
}

// --- notification centres ---

CocoaNotificationCenter::CocoaNotificationCenter(NSNotificationCenter* center)
    : center_([(center != nil ? center : [NSNotificationCenter defaultCenter]) retain]) {}

CocoaNotificationCenter::~CocoaNotificationCenter() {
    for (auto& [observer, forwarder] : forwarders_) {
        (void)observer;
        [center_ removeObserver:forwarder];
        [forwarder release];
    }
    [center_ release];
}

void CocoaNotificationCenter::addObserver(const void* observer, std::function<void(const Notification&)> selector,
                                          const std::string& name) {
    KVR8NotificationForwarder* forwarder =
        [[KVR8NotificationForwarder alloc] initWithNotificationHandler:new NotificationHandler{std::move(selector)}];
    [center_ addObserver:forwarder selector:@selector(kvr8Deliver:) name:toNSString(name) object:nil];
    forwarders_.emplace(observer, forwarder);
}

void CocoaNotificationCenter::removeObserver(const void* observer) {
    auto range = forwarders_.equal_range(observer);
    for (auto it = range.first; it != range.second; ++it) {
        [center_ removeObserver:it->second];
        [it->second release];
    }
    forwarders_.erase(range.first, range.second);
}

// --- workspace ---

CocoaWorkspace::CocoaWorkspace() : center_([[NSWorkspace sharedWorkspace] notificationCenter]) {}

std::vector<std::string> CocoaWorkspace::mountedRemovableMedia() {
    KVR8_COCOA_DEPRECATED_BEGIN
    NSArray* paths = [[NSWorkspace sharedWorkspace] mountedRemovableMedia];
    KVR8_COCOA_DEPRECATED_END
    std::vector<std::string> out;
    for (NSUInteger i = 0; i < [paths count]; ++i) {
        id path = [paths objectAtIndex:i];
        if ([path isKindOfClass:[NSString class]]) out.push_back(toStdString(path));
    }
    return out;
}

// --- open panel ---

void CocoaOpenPanel::beginSheetForDirectory(const std::string& directory, const std::string& file,
                                            const std::vector<std::string>& types, ui::Window& window,
                                            DidEnd didEnd) {
    NSMutableArray* fileTypes = [NSMutableArray arrayWithCapacity:types.size()];
    for (std::size_t i = 0; i < types.size(); ++i) [fileTypes addObject:toNSString(types[i])];
    KVR8OpenPanelForwarder* forwarder = [[KVR8OpenPanelForwarder alloc] initWithDidEnd:new PanelDidEnd{std::move(didEnd)}];
    // On a Mac this returns at once; GNUstep runs the panel and calls the forwarder first.
    KVR8BeginOpenPanelSheet([NSOpenPanel openPanel], directory.empty() ? nil : toNSString(directory),
                            file.empty() ? nil : toNSString(file), fileTypes, windows_.find(window), forwarder,
                            @selector(openPanelDidEnd:returnCode:contextInfo:), NULL);
}

}  // namespace kvr8::mac::cocoa
