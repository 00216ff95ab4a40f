// The system interfaces the backends are written against. On a Mac they are the SDK's own
// headers. Elsewhere the test build puts its declarations of exactly the functions and
// types the backends use on the include path (tests/macos_backend/declarations/), so that
// the same code compiles and runs against the API-level stand-in; nothing else may.
#pragma once

#if defined(__APPLE__)
#include <CoreFoundation/CoreFoundation.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/pwr_mgt/IOPMLib.h>
#include <mach/mach.h>
#include <sys/mount.h>
#include <sys/param.h>
#elif __has_include(<kvr8_darwin_system.h>)
#include <kvr8_darwin_system.h>
#else
#error "the macOS system backends build on a Mac, or in the test build with its declarations"
#endif
