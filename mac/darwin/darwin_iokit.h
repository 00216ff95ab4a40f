// The I/O Kit side of the seam over the system: IOKitLib, CoreFoundation, IOPMLib and
// Mach, called as their reference documentation describes. Every CF object it makes or is
// handed is released exactly once before the entry returns, except the matching
// dictionaries, which the registration and lookup calls consume. Main thread only.
#pragma once

#include "mac/platform/iokit.h"

namespace kvr8::mac::darwin {

class DarwinIOKit : public IOKit {
public:
    // Callers treat the port as usable only when the result is KERN_SUCCESS and the port is not
    // MACH_PORT_NULL, and they give the right back through MachPortRight, which pairs
    // mach_port_deallocate with taskSelf.
    kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort) override;
    kern_return_t mach_port_deallocate(task_port_t task, mach_port_t port) override;
    task_port_t taskSelf() override;
    std::optional<MatchingDictionary> IOServiceMatching(const char* className) override;
    IONotificationPort* IONotificationPortCreate(mach_port_t masterPort) override;
    RunLoopSource* IONotificationPortGetRunLoopSource(IONotificationPort* port) override;
    void IONotificationPortDestroy(IONotificationPort* port) override;
    void CFRunLoopAddSource(RunLoopSource* source, const char* mode) override;
    // The matching dictionary is taken by value and consumed. A caller that registers for two
    // notification types passes a copy the first time and moves it the second, as
    // addY6DriveNotificationEvent does.
    kern_return_t IOServiceAddMatchingNotification(IONotificationPort* port, const char* notificationType,
                                                   MatchingDictionary matching, IOServiceMatchingCallback callback,
                                                   void* refCon, io_iterator_t* notification) override;
    // This call also consumes its dictionary. The discovery code passes kIOMasterPortDefault,
    // which it defines as MACH_PORT_NULL.
    kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, MatchingDictionary matching,
                                               io_iterator_t* existing) override;
    // Each object returned is a reference the caller must release. 0 marks the end, and that is
    // what ends the IOObjectRef loops in the discovery code.
    io_object_t IOIteratorNext(io_iterator_t iterator) override;
    kern_return_t IOObjectRetain(io_object_t object) override;
    kern_return_t IOObjectRelease(io_object_t object) override;
    std::string IOObjectGetClass(io_object_t object) override;
    kern_return_t IORegistryEntryCreateIterator(io_registry_entry_t entry, const char* plane, std::uint32_t options,
                                                io_iterator_t* iterator) override;
    PropertyValue IORegistryEntryCreateCFProperty(io_registry_entry_t entry, const char* key) override;
    kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type,
                                io_connect_t* connect) override;
    kern_return_t IOServiceClose(io_connect_t connect) override;
    kern_return_t IOConnectCallScalarMethod(io_connect_t connection, std::uint32_t selector,
                                            const std::uint64_t* input, std::uint32_t inputCount,
                                            std::uint64_t* output, std::uint32_t* outputCount) override;
    kern_return_t IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector, const void* inputStruct,
                                            std::size_t inputStructCnt, void* outputStruct,
                                            std::size_t* outputStructCnt) override;
    // The assertion lasts until IOPMAssertionRelease is called with the id written here.
    IOReturn IOPMAssertionCreateWithName(const char* type, IOPMAssertionLevel level, const char* name,
                                         IOPMAssertionID* id) override;
    IOReturn IOPMAssertionRelease(IOPMAssertionID id) override;
};

}  // namespace kvr8::mac::darwin
