// A probe of AppKit as GNUstep gives it to us here (and as a Mac would); not the program.
// It proves what the macOS program's AppKit layer relies on, in the Objective-C++ subset
// that both compilers accept (see mac/cocoa/compat.h):
//   - the main bundle of a hand-built bundle: a key of the information dictionary, a
//     resource's path, localised strings (Japanese from a UTF-8 file with a byte order mark);
//   - a window of fixed size built in code: six step labels, a button, a text view, a
//     determinate progress bar and a spinner, with Japanese texts drawn;
//   - a modal session begun for the window and pumped by hand from a loop whose waits end
//     at a one-shot timer, as the update run pumps it between drive commands;
//   - the open panel's sheet ending by its did-end selector;
//   - an application menu built in code; the window's delegate refusing and allowing close;
//   - an application that stops itself from a timer and returns an exit status.
//
//   Probe [--self-test] [--open-panel] [--hold <seconds>] [--expect <key>=<text>]...
//
// Without --self-test the window stays until it is closed; its button runs the session.
// With it the probe runs everything on its own, prints "shown" once the final window is up,
// keeps it for --hold seconds and quits with 0 when every check held, 1 otherwise.
#import "mac/cocoa/compat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ProbeOptions {
    bool selfTest = false;
    bool openPanel = false;
    double hold = 0;
    std::vector<std::pair<std::string, std::string>> expected;  // localisation key, text
};

// GNUstep takes "-Name value" pairs from the command line as user defaults (-NSLanguages,
// -NSFont...); the probe's own options use two dashes and are skipped there harmlessly.
bool parseOptions(int argc, const char** argv, ProbeOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--self-test") {
            options.selfTest = true;
        } else if (arg == "--open-panel") {
            options.openPanel = true;
        } else if (arg == "--hold" && i + 1 < argc) {
            options.hold = std::atof(argv[++i]);
        } else if (arg == "--expect" && i + 1 < argc) {
            const std::string pair = argv[++i];
            const std::size_t equals = pair.find('=');
            if (equals == std::string::npos) return false;
            options.expected.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else if (arg.compare(0, 2, "--") == 0) {
            return false;
        } else if (arg.compare(0, 1, "-") == 0 && i + 1 < argc) {
            ++i;  // a user default and its value
        }
    }
    return true;
}

const char* const kStepKeys[6] = {"step1Msg", "step2Msg", "step3Msg", "step4Msg", "step5Msg", "step6Msg"};

}  // namespace

@interface ProbeController : NSObject <NSApplicationDelegate, NSWindowDelegate> {
    ProbeOptions* options;              // C++ members only through pointers
    std::vector<std::string>* failures;
    NSWindow* window;
    NSTextField* stepLabels[6];
    NSTextField* versionLabel;
    NSButton* runButton;
    NSTextView* statusView;
    NSProgressIndicator* progressBar;
    NSProgressIndicator* spinner;
    BOOL isWaitOver;
    BOOL isPanelEnded;
    BOOL isBusy;
    BOOL isClosed;
    int panelReturnCode;
    double stepInterval;
    int exitStatus;
}
// GCC wants every method declared before its first use, and a selector whose name another
// class declares with other types (initWithOptions: of NSPointerArray) picks the wrong
// signature when sent to an id: hence the probe's own selector names.
- (id)initWithProbeOptions:(const ProbeOptions&)probeOptions;
- (int)exitStatus;
- (void)fail:(NSString*)what;
- (NSString*)text:(const char*)key;
- (void)checkBundle;
- (void)buildWindow;
- (void)buildMenu;
- (void)checkMenu;
- (void)highlightStep:(int)step;
- (void)appendStatus:(NSString*)line;
- (int)pumpSession:(NSModalSession)session for:(double)seconds;
- (void)runSession;
- (void)runOpenPanel;
@end

@implementation ProbeController

- (id)initWithProbeOptions:(const ProbeOptions&)probeOptions {
    self = [super init];
    if (self != nil) {
        options = new ProbeOptions(probeOptions);
        failures = new std::vector<std::string>();
        stepInterval = 0.05;
        exitStatus = 1;
    }
    return self;
}

- (void)dealloc {
    [window release];
    delete failures;
    delete options;
    [super dealloc];
}

- (int)exitStatus {
    return exitStatus;
}

- (void)fail:(NSString*)what {
    failures->push_back([what UTF8String]);
    std::fprintf(stderr, "probe: FAIL %s\n", [what UTF8String]);
}

- (NSString*)text:(const char*)key {
    return [[NSBundle mainBundle] localizedStringForKey:[NSString stringWithUTF8String:key] value:@"" table:nil];
}

// The bundle as the controller reads it: a key of the information dictionary naming a
// resource, a number, and the texts of the current language.
- (void)checkBundle {
    NSBundle* bundle = [NSBundle mainBundle];
    NSDictionary* info = [bundle infoDictionary];
    std::printf("bundle: %s\n", [[bundle bundlePath] UTF8String]);

    id fileName = [info objectForKey:@"ProbeDataFile"];
    if (![fileName isKindOfClass:[NSString class]]) {
        [self fail:@"information dictionary has no string ProbeDataFile"];
    } else {
        NSString* path = [bundle pathForResource:fileName ofType:nil];
        if (path == nil || ![[NSFileManager defaultManager] fileExistsAtPath:path])
            [self fail:[NSString stringWithFormat:@"no resource %@", fileName]];
        else
            std::printf("resource: %s\n", [path UTF8String]);
    }
    if ([bundle pathForResource:@"absent.dat" ofType:nil] != nil) [self fail:@"an absent resource has a path"];

    id interval = [info objectForKey:@"ProbeStepInterval"];
    if (![interval respondsToSelector:@selector(doubleValue)] || [interval doubleValue] <= 0) {
        [self fail:@"information dictionary has no number ProbeStepInterval"];
    } else {
        stepInterval = [interval doubleValue];
    }

    std::printf("language: %s\n", [[self text:"probeLanguage"] UTF8String]);
    for (std::size_t i = 0; i < sizeof kStepKeys / sizeof kStepKeys[0]; ++i) {
        if ([[self text:kStepKeys[i]] length] == 0)
            [self fail:[NSString stringWithFormat:@"no text for %s", kStepKeys[i]]];
    }
    // Both AppKits answer a key that no table has with the key itself when the default
    // value is empty.
    if (![[self text:"noSuchKey"] isEqualToString:@"noSuchKey"]) [self fail:@"a missing key is not answered by itself"];
    for (std::size_t i = 0; i < options->expected.size(); ++i) {
        const std::string& key = options->expected[i].first;
        const std::string actual = [[self text:key.c_str()] UTF8String];
        if (actual != options->expected[i].second)
            [self fail:[NSString stringWithFormat:@"text of %s is \"%s\", expected \"%s\"", key.c_str(),
                                                  actual.c_str(), options->expected[i].second.c_str()]];
    }
}

// Step labels down the left, the spinner beside them, the button, the version line, the
// status text and the bar below. The window keeps its size.
- (void)buildWindow {
    const NSRect frame = NSMakeRect(100, 100, 480, 360);
    window = [[NSWindow alloc] initWithContentRect:frame
                                         styleMask:KVR8WindowStyleFixed
                                           backing:NSBackingStoreBuffered
                                             defer:NO];
    [window setTitle:[self text:"windowTitle"]];
    [window setReleasedWhenClosed:NO];
    [window setDelegate:self];
    [window setContentMinSize:frame.size];
    [window setContentMaxSize:frame.size];
    NSView* content = [window contentView];

    for (int i = 0; i < 6; ++i) {
        stepLabels[i] = KVR8MakeLabel(NSMakeRect(20, 320 - 24 * i, 300, 20), [self text:kStepKeys[i]]);
        [content addSubview:stepLabels[i]];
    }
    spinner = KVR8MakeProgressIndicator(NSMakeRect(330, 320, 20, 20), YES);
    [content addSubview:spinner];

    runButton = KVR8MakePushButton(NSMakeRect(360, 180, 100, 28), [self text:"execBtnTitle"], self,
                                   @selector(runButtonAction:));
    [content addSubview:runButton];

    versionLabel = KVR8MakeLabel(NSMakeRect(20, 180, 330, 20), [self text:"versionTitle"]);
    [content addSubview:versionLabel];

    NSScrollView* scroll = [[[NSScrollView alloc] initWithFrame:NSMakeRect(20, 50, 440, 120)] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setBorderType:NSBezelBorder];
    const NSSize inner = [scroll contentSize];
    statusView = [[[NSTextView alloc] initWithFrame:NSMakeRect(0, 0, inner.width, inner.height)] autorelease];
    [statusView setEditable:NO];
    [statusView setVerticallyResizable:YES];
    [statusView setHorizontallyResizable:NO];
    [statusView setAutoresizingMask:NSViewWidthSizable];
    [[statusView textContainer] setWidthTracksTextView:YES];
    [scroll setDocumentView:statusView];
    [content addSubview:scroll];

    progressBar = KVR8MakeProgressIndicator(NSMakeRect(20, 20, 440, 20), NO);
    [content addSubview:progressBar];

    [self highlightStep:0];
}

- (void)highlightStep:(int)step {
    for (int i = 0; i < 6; ++i)
        [stepLabels[i] setTextColor:(i + 1 == step ? [NSColor controlTextColor] : [NSColor disabledControlTextColor])];
}

- (void)appendStatus:(NSString*)line {
    NSString* current = [statusView string];
    NSString* next = [current length] == 0 ? line : [NSString stringWithFormat:@"%@\n%@", current, line];
    [statusView setString:next];
    [statusView scrollRangeToVisible:NSMakeRange([next length], 0)];
}

// The five items of the application menu with the standard actions of the application.
- (void)buildMenu {
    NSMenu* menu = [[[NSMenu alloc] initWithTitle:@"Probe"] autorelease];
    const char* const keys[5] = {"menuTitleAbout", "menuTitleHideMe", "menuTitleHideOthers", "menuTitleShowAll",
                                 "menuTitleQuit"};
    const SEL actions[5] = {@selector(orderFrontStandardAboutPanel:), @selector(hide:),
                            @selector(hideOtherApplications:), @selector(unhideAllApplications:),
                            @selector(terminate:)};
    NSString* const shortcuts[5] = {@"", @"h", @"", @"", @"q"};
    for (int i = 0; i < 5; ++i) {
        NSMenuItem* item =
            (NSMenuItem*)[menu addItemWithTitle:[self text:keys[i]] action:actions[i] keyEquivalent:shortcuts[i]];
        [item setTarget:NSApp];
    }
    KVR8InstallApplicationMenu(menu);
}

- (void)checkMenu {
    NSMenu* menu = KVR8ApplicationMenu();
    if (menu == nil || [menu numberOfItems] != 5) {
        [self fail:@"the application menu has not the five items"];
        return;
    }
    if (![[[menu itemAtIndex:4] title] isEqualToString:[self text:"menuTitleQuit"]])
        [self fail:@"the last menu item is not titled from menuTitleQuit"];
    for (int i = 0; i < 5; ++i) {
        if (![NSApp respondsToSelector:[[menu itemAtIndex:i] action]])
            [self fail:[NSString stringWithFormat:@"the application does not answer menu item %d", i + 1]];
    }
}

- (void)applicationWillFinishLaunching:(NSNotification*)notification {
    (void)notification;
    [self checkBundle];
    [self buildMenu];
    [self buildWindow];
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    [window center];
    [window makeKeyAndOrderFront:nil];
    if (options->selfTest)
        [NSTimer scheduledTimerWithTimeInterval:0.2 target:self selector:@selector(selfTest:) userInfo:nil repeats:NO];
}

- (void)waitOver:(NSTimer*)timer {
    (void)timer;
    isWaitOver = YES;
}

// One pause of the run: the session is pumped, then the main thread sleeps until the next
// event or the one-shot timer, whichever comes first; it never spins.
- (int)pumpSession:(NSModalSession)session for:(double)seconds {
    isWaitOver = NO;
    // The run loop lets go of a one-shot timer once it has fired, and the timer of its date:
    // both are kept here until the wait is over.
    NSTimer* timer = [[NSTimer scheduledTimerWithTimeInterval:seconds
                                                       target:self
                                                     selector:@selector(waitOver:)
                                                     userInfo:nil
                                                      repeats:NO] retain];
    NSDate* deadline = [[timer fireDate] retain];
    int pumps = 0;
    for (;;) {
        const NSInteger response = [NSApp runModalSession:session];
        ++pumps;
        if (response != KVR8ModalResponseContinue) {
            [self fail:[NSString stringWithFormat:@"modal session answered %ld", static_cast<long>(response)]];
            break;
        }
        if (isWaitOver) break;
        NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
        [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:deadline];
        [pool release];
        if (pumps > 10000) {
            [self fail:@"the pump loop spins"];
            break;
        }
    }
    [timer invalidate];
    [timer release];
    [deadline release];
    return pumps;
}

- (void)runSession {
    [runButton setEnabled:NO];
    [progressBar setDoubleValue:0];
    [statusView setString:[self text:"statusMsgExecutingUpdate"]];
    NSDate* start = [NSDate date];
    NSModalSession session = [NSApp beginModalSessionForWindow:window];
    int pumps = 0;
    for (int step = 1; step <= 6; ++step) {
        [self highlightStep:step];
        NSRect spot = [spinner frame];
        spot.origin.y = [stepLabels[step - 1] frame].origin.y;
        [spinner setFrame:spot];
        [spinner startAnimation:nil];
        pumps += [self pumpSession:session for:stepInterval];
        [spinner stopAnimation:nil];
        [progressBar setDoubleValue:100.0 * step / 6];
        [self appendStatus:[self text:kStepKeys[step - 1]]];
    }
    [NSApp endModalSession:session];
    const double elapsed = -[start timeIntervalSinceNow];
    std::printf("session: %d pumps in %.3f s\n", pumps, elapsed);
    if (elapsed < 6 * stepInterval * 0.9) [self fail:@"the session's waits ended early"];
    if (pumps < 6) [self fail:@"the session was not pumped in every wait"];
    [runButton setEnabled:YES];
}

- (void)runButtonAction:(id)sender {
    (void)sender;
    [self runSession];
}

- (void)openPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)returnCode contextInfo:(void*)contextInfo {
    (void)contextInfo;
    isPanelEnded = YES;
    panelReturnCode = returnCode;
    if (returnCode == KVR8OpenPanelOK) std::printf("panel: chose %s\n", [KVR8OpenPanelPath(panel) UTF8String]);
}

- (void)cancelPanel:(NSTimer*)timer {
    [[timer userInfo] cancel:nil];
    KVR8WakeRunLoop();
}

// The chooser as the service mode opens it, cancelled by a timer as a user would.
- (void)runOpenPanel {
    NSOpenPanel* panel = [NSOpenPanel openPanel];
    NSTimer* cancel = [NSTimer timerWithTimeInterval:0.5
                                              target:self
                                            selector:@selector(cancelPanel:)
                                            userInfo:panel
                                             repeats:NO];
    [[NSRunLoop currentRunLoop] addTimer:cancel forMode:NSDefaultRunLoopMode];
    [[NSRunLoop currentRunLoop] addTimer:cancel forMode:NSModalPanelRunLoopMode];
    isPanelEnded = NO;
    KVR8BeginOpenPanelSheet(panel, nil, nil, [NSArray arrayWithObject:@"dat"], window, self,
                            @selector(openPanelDidEnd:returnCode:contextInfo:), NULL);
    std::printf("panel: sheet call returned %s its end\n", isPanelEnded ? "after" : "before");
    NSDate* limit = [NSDate dateWithTimeIntervalSinceNow:10];
    while (!isPanelEnded && [limit timeIntervalSinceNow] > 0) {
        NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
        [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.1]];
        [pool release];
    }
    if (!isPanelEnded) [self fail:@"the open panel never ended"];
    else if (panelReturnCode == KVR8OpenPanelOK) [self fail:@"the cancelled panel reported a file"];
    else std::printf("panel: cancelled (%d)\n", panelReturnCode);
}

- (void)selfTest:(NSTimer*)timer {
    (void)timer;
    [self checkMenu];
    [self runSession];
    if (options->openPanel) [self runOpenPanel];
    // The final picture shows every kind of control in use: step 6, the spinner turning,
    // the bar half full (filled part and track both visible), the status text at its end.
    [self highlightStep:6];
    [progressBar setDoubleValue:50];
    [spinner startAnimation:nil];
    [self appendStatus:[self text:"probeDone"]];
    [window display];
    std::printf("shown\n");
    std::fflush(stdout);
    [NSTimer scheduledTimerWithTimeInterval:options->hold target:self selector:@selector(finish:) userInfo:nil repeats:NO];
}

// The end goes through the window's close button, as the user ends the program: refused
// while busy (as during an update run), then allowed, which stops the application.
- (void)finish:(NSTimer*)timer {
    (void)timer;
    [spinner stopAnimation:nil];
    isBusy = YES;
    [window performClose:nil];
    if (isClosed || ![window isVisible]) [self fail:@"the window closed although its delegate refused"];
    isBusy = NO;
    [window performClose:nil];
    if (!isClosed) {
        [self fail:@"the window did not close when its delegate allowed it"];
        [self windowWillClose:nil];
    }
}

- (BOOL)windowShouldClose:(id)sender {
    (void)sender;
    return !isBusy;
}

- (void)windowWillClose:(NSNotification*)notification {
    (void)notification;
    if (isClosed) return;
    isClosed = YES;
    exitStatus = failures->empty() ? 0 : 1;
    std::printf("probe: %s\n", exitStatus == 0 ? "ok" : "failed");
    KVR8StopApplication();
}

@end

int main(int argc, const char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ProbeOptions options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: Probe [--self-test] [--open-panel] [--hold <seconds>] [--expect <key>=<text>]...\n");
        return 2;
    }
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    ProbeController* controller = [[ProbeController alloc] initWithProbeOptions:options];
    [NSApp setDelegate:controller];
    [NSApp run];
    const int status = [controller exitStatus];
    [NSApp setDelegate:nil];
    [controller release];
    [pool release];
    return status;
}
