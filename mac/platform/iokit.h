// The I/O Kit, CoreFoundation run-loop and Mach calls the program makes, declared in the
// program's own terms. A Mac implements them over the real framework; the stand-in over
// its registry and the emulated drive. Handles are 32-bit object names; 0 is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mac/platform/property.h"

namespace kvr8::mac {

// Where the system's own headers are also included (the AppKit layer on a Mac), the
// names they define as macros keep the system's definitions, which have the same values.
using kern_return_t = std::int32_t;
using IOReturn = kern_return_t;
using mach_port_t = std::uint32_t;
using io_object_t = std::uint32_t;
using io_service_t = io_object_t;
using io_iterator_t = io_object_t;
using io_registry_entry_t = io_object_t;
using io_connect_t = io_object_t;
using task_port_t = mach_port_t;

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

// Registry iteration options.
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
constexpr char kCFRunLoopDefaultMode[] = "kCFRunLoopDefaultMode";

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
struct RunLoopSource;       // opaque

using IOServiceMatchingCallback = void (*)(void* refcon, io_iterator_t iterator);

class IOKit {
public:
    virtual ~IOKit() = default;

    virtual kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort) = 0;
    virtual kern_return_t mach_port_deallocate(task_port_t task, mach_port_t port) = 0;
    virtual task_port_t mach_task_self() = 0;

    // None when the class name is unusable.
    virtual std::optional<MatchingDictionary> IOServiceMatching(const char* className) = 0;

    virtual IONotificationPort* IONotificationPortCreate(mach_port_t masterPort) = 0;
    virtual RunLoopSource* IONotificationPortGetRunLoopSource(IONotificationPort* port) = 0;
    // Also removes the port's run-loop source.
    virtual void IONotificationPortDestroy(IONotificationPort* port) = 0;
    // Adds a source to the current thread's run loop in the given mode.
    virtual void CFRunLoopAddSource(RunLoopSource* source, const char* mode) = 0;

    // Consumes the dictionary. The iterator must be drained once to arm the notification.
    virtual kern_return_t IOServiceAddMatchingNotification(IONotificationPort* port, const char* notificationType,
                                                           MatchingDictionary matching,
                                                           IOServiceMatchingCallback callback, void* refCon,
                                                           io_iterator_t* notification) = 0;
    virtual kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, MatchingDictionary matching,
                                                       io_iterator_t* existing) = 0;

    // Each object returned is a new reference for the caller to release; 0 at the end.
    virtual io_object_t IOIteratorNext(io_iterator_t iterator) = 0;
    virtual kern_return_t IOObjectRetain(io_object_t object) = 0;
    virtual kern_return_t IOObjectRelease(io_object_t object) = 0;
    virtual std::string IOObjectGetClass(io_object_t object) = 0;

    virtual kern_return_t IORegistryEntryCreateIterator(io_registry_entry_t entry, const char* plane,
                                                        std::uint32_t options, io_iterator_t* iterator) = 0;
    // Absent when the entry has no such property.
    virtual PropertyValue IORegistryEntryCreateCFProperty(io_registry_entry_t entry, const char* key) = 0;

    virtual kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type,
                                        io_connect_t* connect) = 0;
    virtual kern_return_t IOServiceClose(io_connect_t connect) = 0;
    virtual kern_return_t IOConnectCallScalarMethod(io_connect_t connection, std::uint32_t selector,
                                                    const std::uint64_t* input, std::uint32_t inputCount,
                                                    std::uint64_t* output, std::uint32_t* outputCount) = 0;
    virtual kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector,
                                                    const void* inputStruct, std::size_t inputStructCnt,
                                                    void* outputStruct, std::size_t* outputStructCnt) = 0;
};

}  // namespace kvr8::mac
