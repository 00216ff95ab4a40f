// The I/O Kit, CoreFoundation run-loop, power-management and Mach calls the program
// makes, declared in the program's own terms. Three sides implement them: the system
// backend over the real frameworks (mac/darwin/), the stand-in over its registry and the
// emulated drive (mac/sim/), and nothing else.
//
// Conventions for every entry:
//   - Handles (objects, iterators, connections, ports) are 32-bit Mach names; 0 is none.
//     An object handed out is a new reference that the caller releases once
//     (IOObjectRelease); what the program hands in stays the caller's unless the entry
//     says that it consumes it.
//   - Results are kern_return_t / IOReturn codes: KERN_SUCCESS (0) or a system code; no
//     entry throws and none crashes on a handle that is no longer valid: it answers a code.
//   - Threads: the main thread only. Notifications are delivered by the main run loop in
//     the default mode, never from inside the call that arms them.
//   - Text goes in and out as UTF-8; the backend turns it into and out of CFString.
//
// Names: the entries keep the system functions' names, as members of IOKit, so they never
// meet the system's own declarations. The one system name that is a macro in the system
// headers, mach_task_self(), is spelled taskSelf() here; constants that the system headers
// define as macros are defined here only where they are not (#ifndef), with the same values,
// and the program's own constants carry names of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mac/platform/property.h"

namespace kvr8::mac {

using kern_return_t = std::int32_t;
using IOReturn = kern_return_t;
using mach_port_t = std::uint32_t;
using io_object_t = mach_port_t;
using io_service_t = io_object_t;
using io_iterator_t = io_object_t;
using io_registry_entry_t = io_object_t;
using io_connect_t = io_object_t;
using task_port_t = mach_port_t;
using IOPMAssertionID = std::uint32_t;
using IOPMAssertionLevel = std::uint32_t;

#ifndef KERN_SUCCESS
constexpr kern_return_t KERN_SUCCESS = 0;
#endif
#ifndef KERN_FAILURE
constexpr kern_return_t KERN_FAILURE = 5;
#endif
#ifndef KERN_ABORTED
constexpr kern_return_t KERN_ABORTED = 14;
#endif
#ifndef kIOReturnSuccess
constexpr IOReturn kIOReturnSuccess = 0;
#endif
#ifndef kIOReturnError
constexpr IOReturn kIOReturnError = static_cast<IOReturn>(0xE00002BC);
#endif
#ifndef kIOReturnNoMemory
constexpr IOReturn kIOReturnNoMemory = static_cast<IOReturn>(0xE00002BD);
#endif
#ifndef kIOReturnBadArgument
constexpr IOReturn kIOReturnBadArgument = static_cast<IOReturn>(0xE00002C2);
#endif
#ifndef kIOReturnNotOpen
constexpr IOReturn kIOReturnNotOpen = static_cast<IOReturn>(0xE00002CD);
#endif
#ifndef kIOReturnNoDevice
constexpr IOReturn kIOReturnNoDevice = static_cast<IOReturn>(0xE00002C0);
#endif
#ifndef kIOReturnUnsupported
constexpr IOReturn kIOReturnUnsupported = static_cast<IOReturn>(0xE00002C7);
#endif
#ifndef MACH_PORT_NULL
constexpr mach_port_t MACH_PORT_NULL = 0;
#endif

// Registry iteration options (IORegistryEntryCreateIterator).
constexpr std::uint32_t kIORegistryIterateRecursively = 1;
constexpr std::uint32_t kIORegistryIterateParents = 2;

#ifndef kIOServicePlane
constexpr char kIOServicePlane[] = "IOService";
#endif
#ifndef kIOFirstMatchNotification
constexpr char kIOFirstMatchNotification[] = "IOServiceFirstMatch";
#endif
#ifndef kIOTerminatedNotification
constexpr char kIOTerminatedNotification[] = "IOServiceTerminate";
#endif
// The run loop's default mode, by the name the system gives it.
constexpr char kCFRunLoopDefaultMode[] = "kCFRunLoopDefaultMode";

// Power assertions: the type that keeps the system from sleeping while the user is idle
// (the display may still sleep), and the level that turns an assertion on.
constexpr char kAssertionTypePreventUserIdleSystemSleep[] = "PreventUserIdleSystemSleep";
constexpr IOPMAssertionLevel kAssertionLevelOn = 255;

// A matching dictionary: the class to match and further properties to match on.
struct MatchingDictionary {
    std::string className;
    std::vector<std::pair<std::string, PropertyValue>> properties;

    void setValue(const std::string& key, PropertyValue v) {  // CFDictionarySetValue
        for (auto& p : properties)
            if (p.first == key) {
                p.second = std::move(v);
                return;
            }
        properties.emplace_back(key, std::move(v));
    }
};

struct IONotificationPort;  // opaque, owned by the implementation
struct RunLoopSource;       // opaque, owned by its notification port

using IOServiceMatchingCallback = void (*)(void* refcon, io_iterator_t iterator);

class IOKit {
public:
    virtual ~IOKit() = default;

    // --- Mach ports ---
    // IOMasterPort: the port through which I/O Kit is reached; `bootstrapPort` is
    // MACH_PORT_NULL (the default). The caller gives the port back with mach_port_deallocate.
    // A failure leaves *masterPort MACH_PORT_NULL or answers a code.
    virtual kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort) = 0;
    // mach_port_deallocate: drops the caller's right to `port` in `task` (taskSelf()).
    virtual kern_return_t mach_port_deallocate(task_port_t task, mach_port_t port) = 0;
    // mach_task_self(): the calling task's own port; not to be deallocated.
    virtual task_port_t taskSelf() = 0;

    // --- matching ---
    // IOServiceMatching: a dictionary that matches services of `className` and its
    // subclasses, owned by the caller; none when the name is unusable or memory is short.
    virtual std::optional<MatchingDictionary> IOServiceMatching(const char* className) = 0;

    // --- notifications on the run loop ---
    // IONotificationPortCreate: a port on which matching notifications arrive; the caller
    // destroys it with IONotificationPortDestroy. Null when it cannot be made.
    virtual IONotificationPort* IONotificationPortCreate(mach_port_t masterPort) = 0;
    // IONotificationPortGetRunLoopSource: the port's run-loop source, owned by the port
    // (never released by the caller); null for a port that is not alive.
    virtual RunLoopSource* IONotificationPortGetRunLoopSource(IONotificationPort* port) = 0;
    // IONotificationPortDestroy: ends the port and takes its source off every run loop;
    // its notification iterators stay valid until released, but hear nothing more.
    virtual void IONotificationPortDestroy(IONotificationPort* port) = 0;
    // CFRunLoopAddSource with the current thread's run loop: the source's callbacks run on
    // that run loop in `mode` (kCFRunLoopDefaultMode) from now on.
    virtual void CFRunLoopAddSource(RunLoopSource* source, const char* mode) = 0;

    // IOServiceAddMatchingNotification: calls `callback(refCon, iterator)` on the port's
    // run loop when services matching `matching` first match (kIOFirstMatchNotification)
    // or terminate (kIOTerminatedNotification). Consumes the dictionary, whatever the
    // result. The iterator (*notification, the caller's to release) lists what matched so
    // far; it must be drained once (IOIteratorNext to 0) to arm the notification, and
    // again in each callback to re-arm it.
    virtual kern_return_t IOServiceAddMatchingNotification(IONotificationPort* port, const char* notificationType,
                                                           MatchingDictionary matching,
                                                           IOServiceMatchingCallback callback, void* refCon,
                                                           io_iterator_t* notification) = 0;
    // IOServiceGetMatchingServices: an iterator over the registered services that match
    // now (the caller's to release). Consumes the dictionary, whatever the result.
    virtual kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, MatchingDictionary matching,
                                                       io_iterator_t* existing) = 0;

    // --- objects and the registry ---
    // IOIteratorNext: the next object (a new reference for the caller to release); 0 at
    // the end or for a handle that is no iterator.
    virtual io_object_t IOIteratorNext(io_iterator_t iterator) = 0;
    // IOObjectRetain / IOObjectRelease: one reference more / less; a code for a handle
    // that is not alive.
    virtual kern_return_t IOObjectRetain(io_object_t object) = 0;
    virtual kern_return_t IOObjectRelease(io_object_t object) = 0;
    // IOObjectGetClass: the object's class name; empty when it cannot be had.
    virtual std::string IOObjectGetClass(io_object_t object) = 0;

    // IORegistryEntryCreateIterator: an iterator (the caller's to release) over the
    // entry's children, or with kIORegistryIterateParents its parents, in `plane`;
    // recursively with kIORegistryIterateRecursively.
    virtual kern_return_t IORegistryEntryCreateIterator(io_registry_entry_t entry, const char* plane,
                                                        std::uint32_t options, io_iterator_t* iterator) = 0;
    // IORegistryEntryCreateCFProperty: the entry's property `key` as a value of the
    // program (numbers, strings and booleans); absent when the entry has no such property
    // or it is of another kind. Nothing for the caller to release.
    virtual PropertyValue IORegistryEntryCreateCFProperty(io_registry_entry_t entry, const char* key) = 0;

    // --- the driver's user client ---
    // IOServiceOpen: a connection of `type` to the service's user client for `owningTask`
    // (taskSelf()); the caller ends it with IOServiceClose.
    virtual kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type,
                                        io_connect_t* connect) = 0;
    virtual kern_return_t IOServiceClose(io_connect_t connect) = 0;
    // IOConnectCallScalarMethod / IOConnectCallStructMethod: one call of the user client's
    // `selector`, synchronous (the driver's own time-out bounds it). The struct form writes
    // at most *outputStructCnt bytes and sets it to the number written.
    virtual kern_return_t IOConnectCallScalarMethod(io_connect_t connection, std::uint32_t selector,
                                                    const std::uint64_t* input, std::uint32_t inputCount,
                                                    std::uint64_t* output, std::uint32_t* outputCount) = 0;
    virtual kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector,
                                                    const void* inputStruct, std::size_t inputStructCnt,
                                                    void* outputStruct, std::size_t* outputStructCnt) = 0;

    // --- power management ---
    // IOPMAssertionCreateWithName: an assertion of `type` at `level`, named `name` for the
    // user (what the system lists as holding it up); *id is the caller's to release with
    // IOPMAssertionRelease. While it is held the system does not sleep for idleness.
    virtual IOReturn IOPMAssertionCreateWithName(const char* type, IOPMAssertionLevel level, const char* name,
                                                 IOPMAssertionID* id) = 0;
    virtual IOReturn IOPMAssertionRelease(IOPMAssertionID id) = 0;
};

}  // namespace kvr8::mac
