// I/O Kit, its power management and Mach, as far as the backends use them, served by the
// stand-in registry: the same object names, notification ports and user client, with the
// CoreFoundation values on this side turned into the registry's and back.
#include <kvr8_darwin_system.h>

#include <cstring>

#include "tests/macos_backend/standin/cf_object.h"
#include "tests/macos_backend/standin/system_standin.h"

using kvr8::mac::standin::CFKind;
using kvr8::mac::standin::CFObject;
using kvr8::mac::standin::SystemStandIn;

namespace {



// Every function enters here, so a call is counted under its name before any argument check, even
// one that then fails; tests read the counts back through calls().
SystemStandIn& sys(const char* function) {
    SystemStandIn& s = SystemStandIn::current();
    s.called(function);
    return s;
}

// IONotificationPortCreate hands out the registry's port pointer cast to the opaque ref, so
// turning it back is the same cast reversed.
kvr8::mac::IONotificationPort* registryPort(IONotificationPortRef port) {
    return reinterpret_cast<kvr8::mac::IONotificationPort*>(port);
}

// Callers test only for null: it comes back when alive() yields no object, and when a live object
// is not a string, in which case the misuse is recorded as well.
const CFObject* stringObject(SystemStandIn& s, CFStringRef ref, const char* function) {
    const CFObject* o = s.alive(ref, function);
    if (o && o->kind != CFKind::String) {
        s.misuse(std::string(function) + ": not a string");
        return nullptr;
    }
    return o;
}

// Takes the caller's reference to a matching dictionary, as the consuming calls do.
bool consumeMatching(SystemStandIn& s, CFDictionaryRef matching, const char* function,
                     kvr8::mac::MatchingDictionary* out) {
    const CFObject* d = s.alive(matching, function);
    // A dictionary that is not alive is returned from here without the release below.
    if (!d) return false;
    const bool ok = kvr8::mac::standin::toMatching(*d, out);
    if (!ok) s.misuse(std::string(function) + ": not a matching dictionary the registry can match");
    // The release happens whether or not the conversion worked, so the caller's reference is
    // consumed either way and the object stops counting as live.
    CFRelease(matching);
    return ok;
}

}  // namespace

mach_port_t mach_task_self() {
    // These Mach calls pass straight to the registry, which supplies both the port values and the
    // result codes.
    return sys("mach_task_self").registry.taskSelf();
}

kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name) {
    return sys("mach_port_deallocate").registry.mach_port_deallocate(task, name);
}

kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* mainPort) {
    return sys("IOMasterPort").registry.IOMasterPort(bootstrapPort, mainPort);
}

CFMutableDictionaryRef IOServiceMatching(const char* name) {
    SystemStandIn& s = sys("IOServiceMatching");
    // The registry says whether it can be made (a platform fault a test may inject).
    if (!name || !s.registry.IOServiceMatching(name)) return nullptr;
    // The dictionary holds only the class name; make() records it, so it counts as live until a
    // consuming call releases it.
    auto o = std::make_unique<CFObject>();
    o->kind = CFKind::Dictionary;
    o->className = name;
    return reinterpret_cast<CFMutableDictionaryRef>(s.make(std::move(o)));
}

IONotificationPortRef IONotificationPortCreate(mach_port_t mainPort) {
    // The registry's port pointer goes back to the caller as the opaque IONotificationPortRef.
    return reinterpret_cast<IONotificationPortRef>(sys("IONotificationPortCreate").registry.IONotificationPortCreate(mainPort));
}

CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify) {
    return reinterpret_cast<CFRunLoopSourceRef>(
        sys("IONotificationPortGetRunLoopSource").registry.IONotificationPortGetRunLoopSource(registryPort(notify)));
}

void IONotificationPortDestroy(IONotificationPortRef notify) {
    sys("IONotificationPortDestroy").registry.IONotificationPortDestroy(registryPort(notify));
}

kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const io_name_t notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification) {
    SystemStandIn& s = sys("IOServiceAddMatchingNotification");
    kvr8::mac::MatchingDictionary m;
    // On a failed conversion the registry is not called at all, although consumeMatching has
    // already released the dictionary.
    if (!consumeMatching(s, matching, "IOServiceAddMatchingNotification", &m)) return kvr8::mac::kIOReturnBadArgument;
    return s.registry.IOServiceAddMatchingNotification(registryPort(notifyPort), notificationType, std::move(m),
                                                       callback, refCon, notification);
}

kern_return_t IOServiceGetMatchingServices(mach_port_t mainPort, CFDictionaryRef matching, io_iterator_t* existing) {
    SystemStandIn& s = sys("IOServiceGetMatchingServices");
    kvr8::mac::MatchingDictionary m;
    if (!consumeMatching(s, matching, "IOServiceGetMatchingServices", &m)) return kvr8::mac::kIOReturnBadArgument;
    return s.registry.IOServiceGetMatchingServices(mainPort, std::move(m), existing);
}

// Iterator, retain and class lookups go to the registry, whose result is returned as it is.
io_object_t IOIteratorNext(io_iterator_t iterator) { return sys("IOIteratorNext").registry.IOIteratorNext(iterator); }

kern_return_t IOObjectRetain(io_object_t object) { return sys("IOObjectRetain").registry.IOObjectRetain(object); }

kern_return_t IOObjectRelease(io_object_t object) {
    SystemStandIn& s = sys("IOObjectRelease");
    const kern_return_t r = s.registry.IOObjectRelease(object);
    // A failed release is both returned and recorded as a misuse; IOObjectRetain returns its
    // failures without recording them.
    if (r != kvr8::mac::KERN_SUCCESS) s.misuse("IOObjectRelease: an object that is not alive");
    return r;
}

kern_return_t IOObjectGetClass(io_object_t object, io_name_t className) {
    const std::string name = sys("IOObjectGetClass").registry.IOObjectGetClass(object);
    // The registry signals an unknown object with an empty class name, which becomes
    // kIOReturnBadArgument.
    if (name.empty()) return kvr8::mac::kIOReturnBadArgument;
    // strncpy does not terminate a name that fills the limit, so the last byte is set explicitly;
    // a longer name is cut to sizeof(io_name_t) - 1 characters.
    std::strncpy(className, name.c_str(), sizeof(io_name_t) - 1);
    className[sizeof(io_name_t) - 1] = '\0';
    return kvr8::mac::KERN_SUCCESS;
}

kern_return_t IORegistryEntryCreateIterator(io_registry_entry_t entry, const io_name_t plane, IOOptionBits options,
                                            io_iterator_t* iterator) {
    return sys("IORegistryEntryCreateIterator").registry.IORegistryEntryCreateIterator(entry, plane, options, iterator);
}

CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key, CFAllocatorRef, IOOptionBits) {
    SystemStandIn& s = sys("IORegistryEntryCreateCFProperty");
    // The key must be a live string object; its text is the property name asked of the registry.
    const CFObject* k = stringObject(s, key, "IORegistryEntryCreateCFProperty");
    if (!k) return nullptr;
    const kvr8::mac::PropertyValue v = s.registry.IORegistryEntryCreateCFProperty(entry, k->text.c_str());
    // An absent property yields null, and no object is made.
    if (!kvr8::mac::isPresent(v)) return nullptr;
    // A new object the caller releases, whatever its kind.
    auto o = std::make_unique<CFObject>();
    // Strings, booleans and doubles map to their own kinds, a double as a Number with isFloat set;
    // the last branch reads the value with std::get<std::int64_t>.
    if (const auto* text = std::get_if<std::string>(&v)) {
        o->kind = CFKind::String;
        o->text = *text;
    } else if (const auto* b = std::get_if<bool>(&v)) {
        o->kind = CFKind::Boolean;
        o->boolean = *b;
    } else if (const auto* d = std::get_if<double>(&v)) {
        o->kind = CFKind::Number;
        o->isFloat = true;
        o->real = *d;
    } else {
        o->kind = CFKind::Number;
        o->whole = std::get<std::int64_t>(v);
    }
    return s.make(std::move(o));
}

kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type, io_connect_t* connect) {
    return sys("IOServiceOpen").registry.IOServiceOpen(service, owningTask, type, connect);
}

kern_return_t IOServiceClose(io_connect_t connect) { return sys("IOServiceClose").registry.IOServiceClose(connect); }

kern_return_t IOConnectCallScalarMethod(mach_port_t connection, std::uint32_t selector, const std::uint64_t* input,
                                        std::uint32_t inputCnt, std::uint64_t* output, std::uint32_t* outputCnt) {
    return sys("IOConnectCallScalarMethod")
        .registry.IOConnectCallScalarMethod(connection, selector, input, inputCnt, output, outputCnt);
}

kern_return_t IOConnectCallStructMethod(mach_port_t connection, std::uint32_t selector, const void* inputStruct,
                                        std::size_t inputStructCnt, void* outputStruct, std::size_t* outputStructCnt) {
    return sys("IOConnectCallStructMethod")
        .registry.IOConnectCallStructMethod(connection, selector, inputStruct, inputStructCnt, outputStruct,
                                            outputStructCnt);
}

IOReturn IOPMAssertionCreateWithName(CFStringRef AssertionType, IOPMAssertionLevel AssertionLevel,
                                     CFStringRef AssertionName, IOPMAssertionID* AssertionID) {
    SystemStandIn& s = sys("IOPMAssertionCreateWithName");
    // Both strings are resolved before the check, so each one of the wrong kind records its own
    // misuse.
    const CFObject* type = stringObject(s, AssertionType, "IOPMAssertionCreateWithName");
    const CFObject* name = stringObject(s, AssertionName, "IOPMAssertionCreateWithName");
    // Any failure here, including a null AssertionID, answers kIOReturnBadArgument without
    // reaching the registry.
    if (!type || !name || !AssertionID) return kvr8::mac::kIOReturnBadArgument;
    return s.registry.IOPMAssertionCreateWithName(type->text.c_str(), AssertionLevel, name->text.c_str(), AssertionID);
}

IOReturn IOPMAssertionRelease(IOPMAssertionID AssertionID) {
    return sys("IOPMAssertionRelease").registry.IOPMAssertionRelease(AssertionID);
}

// statfs(2) over the stand-in volumes: the volume a path lies on, mounted from its disk's
// device node, or from a server for a volume without a disk.
int statfs(const char* path, struct statfs* buf) {
    SystemStandIn& s = sys("statfs");
    if (!path || !buf) return -1;
    const kvr8::mac::sim::Volume* v = s.volumes.volumeAt(path);
    if (!v) return -1;
    // A volume at /Volumes/X on device disk4s1 gives "/dev/disk4s1"; the same volume without a
    // device name gives "//guest@fileserver/Volumes/X".
    const std::string from = v->deviceName.empty() ? "//guest@fileserver" + v->path : "/dev/" + v->deviceName;
    // Zeroing first leaves every other field 0, and because each copy stops one byte short, the
    // memset also supplies the terminating NUL.
    std::memset(buf, 0, sizeof *buf);
    std::strncpy(buf->f_mntonname, v->path.c_str(), sizeof buf->f_mntonname - 1);
    std::strncpy(buf->f_mntfromname, from.c_str(), sizeof buf->f_mntfromname - 1);
    return 0;
}
