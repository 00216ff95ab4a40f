// The stand-in I/O Kit: a registry of entries with classes, properties and parents in the
// one "IOService" plane, object names with reference counts, matching notifications
// delivered through notification ports on the run loop, and the drive driver's user
// client, whose command selector the emulated drive answers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "mac/platform/iokit.h"
#include "mac/sim/poster.h"
#include "update/clock.h"

namespace kvr8::mac::sim {

#ifndef kIOReturnNotAttached
constexpr IOReturn kIOReturnNotAttached = static_cast<IOReturn>(0xE00002D9);
#endif
#ifndef kIOReturnTimeout
constexpr IOReturn kIOReturnTimeout = static_cast<IOReturn>(0xE00002D6);
#endif
constexpr char kDriverClass[] = "KVR61SCSIPDT00";

using EntryId = std::uint32_t;
constexpr EntryId kRootEntry = 1;

class SimRegistry : public IOKit {
public:
    // Commands take the drive's time on `clock` (a sleep); notifications go to `mainThread`.
    SimRegistry(update::Clock& clock, emulator::DriveEmulator& drive, MainThreadPoster& mainThread);
    ~SimRegistry() override;

    // --- building the registry ---
    // Registers an entry below `parent`; arrival notifications that match it are delivered
    // on the run loop. `instance` binds a driver entry to one appearance of the drive.
    EntryId addEntry(const std::string& className, EntryId parent, std::map<std::string, PropertyValue> properties,
                     emulator::InstanceId instance = emulator::kNoInstance);
    // Terminates an entry and everything below it (children first).
    void terminateEntry(EntryId entry);
    bool registered(EntryId entry) const;
    // Brings the drive to the clock's time, so that its leaving and arriving reach the
    // registry; every registry call does it first. A real-time host calls it periodically.
    void advanceDrive();
    std::vector<EntryId> entriesOfClass(const std::string& className) const;

    // --- faults of the platform itself ---
    kern_return_t masterPortResult = KERN_SUCCESS;
    bool masterPortNull = false;
    bool matchingFails = false;
    kern_return_t serviceOpenResult = KERN_SUCCESS;
    std::map<std::uint32_t, IOReturn> scalarSelectorResult;  // selector → forced result

    // --- observation ---
    std::size_t liveObjects() const;      // entry references and iterators the program holds
    std::size_t openConnections() const;  // user-client connections not closed
    std::size_t serviceCloses() const { return serviceCloses_; }
    std::vector<std::uint32_t> scalarCalls() const { return scalarCalls_; }
    std::size_t notificationPortsAlive() const { return ports_.size(); }
    // Power assertions held now, by type; the hook hears each one taken and given back.
    struct Assertion {
        std::string type;
        IOPMAssertionLevel level = 0;
        std::string name;
    };
    const std::map<IOPMAssertionID, Assertion>& assertions() const { return assertions_; }
    std::size_t assertionsOfType(const std::string& type) const;
    std::function<void(const Assertion&, bool held)> assertionHook;
    IOReturn assertionResult = kIOReturnSuccess;  // forced IOPMAssertionCreateWithName failure

    // --- IOKit ---
    kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort) override;
    kern_return_t mach_port_deallocate(task_port_t task, mach_port_t port) override;
    task_port_t taskSelf() override { return kTaskPort; }
    std::optional<MatchingDictionary> IOServiceMatching(const char* className) override;
    IONotificationPort* IONotificationPortCreate(mach_port_t masterPort) override;
    RunLoopSource* IONotificationPortGetRunLoopSource(IONotificationPort* port) override;
    void IONotificationPortDestroy(IONotificationPort* port) override;
    void CFRunLoopAddSource(RunLoopSource* source, const char* mode) override;
    kern_return_t IOServiceAddMatchingNotification(IONotificationPort* port, const char* notificationType,
                                                   MatchingDictionary matching, IOServiceMatchingCallback callback,
                                                   void* refCon, io_iterator_t* notification) override;
    kern_return_t IOServiceGetMatchingServices(mach_port_t masterPort, MatchingDictionary matching,
                                               io_iterator_t* existing) override;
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
    IOReturn IOPMAssertionCreateWithName(const char* type, IOPMAssertionLevel level, const char* name,
                                         IOPMAssertionID* id) override;
    IOReturn IOPMAssertionRelease(IOPMAssertionID id) override;

private:
    static constexpr task_port_t kTaskPort = 0x103;
    static constexpr mach_port_t kMasterPort = 0xB03;

    struct Entry {
        std::string className;
        EntryId parent = 0;
        std::map<std::string, PropertyValue> properties;
        emulator::InstanceId instance = emulator::kNoInstance;
        bool registered = true;
    };
    enum class Kind { EntryRef, Iterator, Connection };
    struct Object {
        Kind kind = Kind::EntryRef;
        EntryId entry = 0;
        int refs = 1;
        // Iterator
        std::deque<EntryId> items;
        IONotificationPort* port = nullptr;  // notification iterators
        std::string notificationType;
        MatchingDictionary matching;
        IOServiceMatchingCallback callback = nullptr;
        void* refCon = nullptr;
        bool armed = false;
        // Connection
        emulator::InstanceId instance = emulator::kNoInstance;
        bool driverOpen = false;
    };

    bool matches(const Entry& e, const MatchingDictionary& m) const;
    io_object_t newObject(Object o);
    Object* object(io_object_t name);
    const Object* object(io_object_t name) const;
    void notify(EntryId entry, const char* type);

    update::Clock& clock_;
    emulator::DriveEmulator& drive_;
    MainThreadPoster& mainThread_;
    std::map<EntryId, Entry> entries_;
    std::map<io_object_t, Object> objects_;
    std::map<IONotificationPort*, std::unique_ptr<IONotificationPort>> ports_;  // alive ports
    EntryId nextEntry_ = kRootEntry + 1;
    io_object_t nextObject_ = 0x1003;
    std::size_t serviceCloses_ = 0;
    std::vector<std::uint32_t> scalarCalls_;
    std::map<IOPMAssertionID, Assertion> assertions_;
    IOPMAssertionID nextAssertion_ = 0x2A01;
};

}  // namespace kvr8::mac::sim
