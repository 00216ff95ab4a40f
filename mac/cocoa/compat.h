// The few places where GNUstep's AppKit and a Mac's spell the same thing differently, in
// one header, so the AppKit layer reads the same on both. Everything here stays inside the
// subset both compilers accept: manual retain/release, no blocks, no object literals,
// NSAutoreleasePool instead of @autoreleasepool, no fast enumeration, explicit ivars.
//
// Two limits of GCC's Objective-C++ (the Mac's clang has neither), kept to on both:
//   - a lambda with more than one capture ([this, x]) parses as a message expression and
//     compiles to something else; capture one name, or [=] / [&];
//   - the type encoding of an instance variable or a method argument follows pointers into
//     C++ classes and fails (-Werror) on a function type, e.g. inside a std::function: such
//     pointers are held and passed as void* (see cocoa_platform.h).
//
// GNUstep (0.29 here) keeps the pre-10.12 constant names and has no label or block-based
// panel helpers; newer Mac SDKs deprecate the old names. The Mac side picks the new names
// only when the SDK has them, so an old SDK (i386 builds) compiles too.
#pragma once

#import <AppKit/AppKit.h>

#if defined(GNUSTEP)
#define KVR8_COCOA_GNUSTEP 1
#else
#define KVR8_COCOA_GNUSTEP 0
#endif

#if !KVR8_COCOA_GNUSTEP && defined(MAC_OS_X_VERSION_10_12) && MAC_OS_X_VERSION_MAX_ALLOWED >= MAC_OS_X_VERSION_10_12
#define KVR8_COCOA_SDK_10_12 1
#else
#define KVR8_COCOA_SDK_10_12 0
#endif

#if !KVR8_COCOA_GNUSTEP && defined(MAC_OS_X_VERSION_10_14) && MAC_OS_X_VERSION_MAX_ALLOWED >= MAC_OS_X_VERSION_10_14
#define KVR8_COCOA_SDK_10_14 1
#else
#define KVR8_COCOA_SDK_10_14 0
#endif

// Progress indicator styles and the push button's bezel.
#if KVR8_COCOA_SDK_10_14
#define KVR8ProgressIndicatorBarStyle NSProgressIndicatorStyleBar
#define KVR8ProgressIndicatorSpinningStyle NSProgressIndicatorStyleSpinning
#define KVR8BezelStyleRounded NSBezelStyleRounded
#else
#define KVR8ProgressIndicatorBarStyle NSProgressIndicatorBarStyle
#define KVR8ProgressIndicatorSpinningStyle NSProgressIndicatorSpinningStyle
#define KVR8BezelStyleRounded NSRoundedBezelStyle
#endif

// Event types and masks, window style masks (a window of fixed size: no resize control),
// the push button's type.
#if KVR8_COCOA_SDK_10_12
#define KVR8EventTypeApplicationDefined NSEventTypeApplicationDefined
#define KVR8EventMaskAny NSEventMaskAny
#define KVR8WindowStyleFixed (NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable)
#define KVR8ButtonTypeMomentaryPushIn NSButtonTypeMomentaryPushIn
#else
#define KVR8EventTypeApplicationDefined NSApplicationDefined
#define KVR8EventMaskAny NSAnyEventMask
#define KVR8WindowStyleFixed (NSTitledWindowMask | NSClosableWindowMask | NSMiniaturizableWindowMask)
#define KVR8ButtonTypeMomentaryPushIn NSMomentaryPushInButton
#endif

// What runModalSession: answers while the session goes on (both spell it the old way;
// newer Mac SDKs deprecate that spelling).
#if !KVR8_COCOA_GNUSTEP && defined(MAC_OS_X_VERSION_10_9) && MAC_OS_X_VERSION_MAX_ALLOWED >= MAC_OS_X_VERSION_10_9
#define KVR8ModalResponseContinue NSModalResponseContinue
#else
#define KVR8ModalResponseContinue NSRunContinuesResponse
#endif

// What the open panel's sheet hands its did-end selector when a file was chosen.
#define KVR8OpenPanelOK 1

// The deprecated Mac calls below are the ones that take a delegate and a selector instead
// of a block; their warnings are silenced only around them.
#if KVR8_COCOA_GNUSTEP
#define KVR8_COCOA_DEPRECATED_BEGIN
#define KVR8_COCOA_DEPRECATED_END
#else
#define KVR8_COCOA_DEPRECATED_BEGIN \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wdeprecated-declarations\"")
#define KVR8_COCOA_DEPRECATED_END _Pragma("clang diagnostic pop")
#endif

// A static text: not editable, not selectable, no bezel, no background (what the Mac's
// labelWithString: makes; GNUstep has no such constructor). Autoreleased.
static inline NSTextField* KVR8MakeLabel(NSRect frame, NSString* text) {
    NSTextField* label = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [label setStringValue:(text != nil ? text : @"")];
    [label setEditable:NO];
    [label setSelectable:NO];
    [label setBezeled:NO];
    [label setBordered:NO];
    [label setDrawsBackground:NO];
    return label;
}

// A push button with the rounded bezel, sending `action` to `target`. Autoreleased.
static inline NSButton* KVR8MakePushButton(NSRect frame, NSString* title, id target, SEL action) {
    NSButton* button = [[[NSButton alloc] initWithFrame:frame] autorelease];
    [button setButtonType:KVR8ButtonTypeMomentaryPushIn];
    [button setBezelStyle:KVR8BezelStyleRounded];
    [button setTitle:(title != nil ? title : @"")];
    [button setTarget:target];
    [button setAction:action];
    return button;
}

// A progress indicator of the given style; the bar runs 0 to 100. Autoreleased.
static inline NSProgressIndicator* KVR8MakeProgressIndicator(NSRect frame, BOOL spinning) {
    NSProgressIndicator* indicator = [[[NSProgressIndicator alloc] initWithFrame:frame] autorelease];
    [indicator setStyle:(spinning ? KVR8ProgressIndicatorSpinningStyle : KVR8ProgressIndicatorBarStyle)];
    [indicator setIndeterminate:spinning];
    if (spinning) {
        [indicator setDisplayedWhenStopped:NO];
    } else {
        [indicator setMinValue:0.0];
        [indicator setMaxValue:100.0];
        [indicator setDoubleValue:0.0];
    }
    return indicator;
}

// The open panel as a sheet on `window`, with a did-end selector of the form
// openPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)code contextInfo:(void*)info.
// On a Mac the sheet returns at once and the selector runs later; GNUstep runs the panel
// modally and calls the selector before this returns. Callers must accept both.
static inline void KVR8BeginOpenPanelSheet(NSOpenPanel* panel, NSString* directory, NSString* file,
                                           NSArray* types, NSWindow* window, id delegate,
                                           SEL didEndSelector, void* contextInfo) {
    KVR8_COCOA_DEPRECATED_BEGIN
    [panel beginSheetForDirectory:directory
                             file:file
                            types:types
                   modalForWindow:window
                    modalDelegate:delegate
                   didEndSelector:didEndSelector
                      contextInfo:contextInfo];
    KVR8_COCOA_DEPRECATED_END
}

// The chosen file's path once the panel has ended with KVR8OpenPanelOK.
static inline NSString* KVR8OpenPanelPath(NSOpenPanel* panel) {
    NSArray* urls = [panel URLs];
    if (urls != nil && [urls count] > 0) return [[urls objectAtIndex:0] path];
    KVR8_COCOA_DEPRECATED_BEGIN
    NSString* path = [panel filename];
    KVR8_COCOA_DEPRECATED_END
    return path;
}

// Makes `applicationMenu` the application menu (About, Hide, Quit...). On a Mac it is the
// first submenu of a new main menu, and a program that builds its menus in code also sends
// setAppleMenu, which the SDKs no longer declare. GNUstep shows the main menu as a window
// of its own, where the application's items belong at the top level; its setAppleMenu
// would replace the main menu anyway. KVR8ApplicationMenu() finds the menu again on both.
static inline void KVR8InstallApplicationMenu(NSMenu* applicationMenu) {
#if KVR8_COCOA_GNUSTEP
    [NSApp setMainMenu:applicationMenu];
#else
    NSMenu* mainMenu = [[[NSMenu alloc] initWithTitle:@""] autorelease];
    NSMenuItem* holder = [[[NSMenuItem alloc] initWithTitle:[applicationMenu title]
                                                     action:NULL
                                              keyEquivalent:@""] autorelease];
    [holder setSubmenu:applicationMenu];
    [mainMenu addItem:holder];
    [NSApp setMainMenu:mainMenu];
    SEL setAppleMenu = NSSelectorFromString(@"setAppleMenu:");
    if ([NSApp respondsToSelector:setAppleMenu]) [NSApp performSelector:setAppleMenu withObject:applicationMenu];
#endif
}

static inline NSMenu* KVR8ApplicationMenu(void) {
    NSMenu* mainMenu = [NSApp mainMenu];
#if KVR8_COCOA_GNUSTEP
    return mainMenu;
#else
    return [mainMenu numberOfItems] > 0 ? [[mainMenu itemAtIndex:0] submenu] : nil;
#endif
}

// Makes a sleeping run loop go round once more. A timer's callback does not end GNUstep's
// wait for the next event, so whatever the callback asked for (stop:, stopModal, a flag the
// pump loop checks) is seen only when something else arrives: a do-nothing timer due at once
// is that something. It is due in the default mode and in the modal panel mode (where modal
// windows and the open panel run). Its selector takes one argument, as a timer's does, and
// has no effect.
static inline void KVR8WakeRunLoop(void) {
    NSTimer* nudge = [NSTimer timerWithTimeInterval:0.001
                                             target:[NSNull null]
                                           selector:@selector(isEqual:)
                                           userInfo:nil
                                            repeats:NO];
    NSRunLoop* loop = [NSRunLoop currentRunLoop];
    [loop addTimer:nudge forMode:NSDefaultRunLoopMode];
    [loop addTimer:nudge forMode:NSModalPanelRunLoopMode];
}

// Ends [NSApp run] from anywhere, a timer's callback included. A Mac sees the stop once
// the posted event arrives; GNUstep also needs the run loop woken.
static inline void KVR8StopApplication(void) {
    [NSApp stop:nil];
    NSEvent* wake = [NSEvent otherEventWithType:KVR8EventTypeApplicationDefined
                                       location:NSMakePoint(0, 0)
                                  modifierFlags:0
                                      timestamp:0
                                   windowNumber:0
                                        context:nil
                                        subtype:0
                                          data1:0
                                          data2:0];
    [NSApp postEvent:wake atStart:NO];
    KVR8WakeRunLoop();
}
