// Everything of the platform the macOS program reaches, in one place. The controller,
// discovery and drive access are written against these interfaces only:
//
//   Cocoa         the main bundle, the application (delegate, terminate, modal sessions),
//                 one-shot timers, the workspace's mount notifications and removable
//                 media, the default notification centre, the open panel (mac/platform/cocoa.h)
//   IOKit         matching, notifications through a notification port on the run loop,
//                 registry iteration and properties, user-client connections and calls
//                 (mac/platform/iokit.h)
//   CoreServices  a path's volume and that volume's device name (mac/platform/core_services.h)
//   fileSystem    the update data file, read whole through it
//   clock         every pause and deadline; the program never reads the system's time
//
// The stand-in (mac/sim/) implements all of them on virtual time. On a Mac the AppKit layer
// (mac/cocoa/) implements Cocoa and the system backends (mac/darwin/) IOKit and
// CoreServices; the demo program keeps the stand-in's IOKit and CoreServices with the
// emulated drive. The controls the controller writes are plain data with change hooks
// (mac/ui/).
#pragma once

#include "mac/platform/cocoa.h"
#include "mac/platform/core_services.h"
#include "mac/platform/iokit.h"
#include "package/file_access.h"
#include "update/clock.h"

namespace kvr8::mac {

struct Platform {
    Cocoa& cocoa;
    IOKit& iokit;
    CoreServices& coreServices;
    package::FileSystem& fileSystem;
    update::Clock& clock;
};

}  // namespace kvr8::mac
