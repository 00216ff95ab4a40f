// KVR8UpdateMac on a Mac: the application, the main window and its controls, the
// controller as the application's delegate, with the system's I/O Kit, volumes and
// workspace (mac/darwin/, CocoaWorkspace), the files of the bundle and the system's clock.
// No emulated drive and no stand-in: the drive is the one on the USB bus, reached
// through its kernel driver's user client.
#import "mac/cocoa/compat.h"

#include "mac/cocoa/cocoa_platform.h"
#include "mac/cocoa/launched_program.h"
#include "mac/cocoa/steady_clock.h"
#include "mac/darwin/darwin_core_services.h"
#include "mac/darwin/darwin_iokit.h"
#include "package/file_access.h"

int main(int argc, const char** argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    {
        kvr8::mac::cocoa::SteadyClock clock;
        kvr8::mac::cocoa::CocoaRunLoop runLoop;
        kvr8::mac::cocoa::CocoaWorkspace workspace;
        kvr8::mac::darwin::DarwinIOKit iokit;
        kvr8::mac::darwin::DarwinCoreServices volumes;
        kvr8::package::HostFileSystem files;
        kvr8::mac::cocoa::CocoaPlatform cocoa(runLoop, workspace);
        kvr8::mac::cocoa::LaunchedProgram program(cocoa, iokit, volumes, files, clock);
        program.run();
    }
    [pool release];
    return 0;
}
