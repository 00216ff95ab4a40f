// Everything of the platform the macOS program reaches, in one place: Cocoa, I/O Kit,
// the File Manager, files (the update data file is read whole through it), and time (pauses and deadlines go through the clock, never the system).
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
