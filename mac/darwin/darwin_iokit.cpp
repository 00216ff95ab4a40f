/*
 * Forwards the program's I/O Kit, Mach and power-assertion seam to the system calls, converting
 * between the program's own types and Core Foundation at the edges. The program's
 * MatchingDictionary (a class name plus properties) becomes a CF matching dictionary only at the
 * call that consumes it, and registry properties come back as PropertyValue. IONotificationPort
 * and RunLoopSource are the system's refs, cast both ways with reinterpret_cast. Owned releases
 * each CF object made here unless it is handed on to a consuming call.
 */
#include "mac/darwin/darwin_iokit.h"

#include <cstring>
#include <utility>
#include <vector>

#include "mac/darwin/system_api.h"

namespace kvr8::mac::darwin {

namespace {

// A CF object this file made or was handed, released once when it goes.
template <typename Ref>
class Owned {
public:
    // Takes over one reference, which may be null.
    explicit Owned(Ref ref) : ref_(ref) {}
    ~Owned() {
        // CFRelease must not be given null, hence the check.
        if (ref_) ::CFRelease(ref_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Ref get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    // Hands the object on to a call that consumes it.
    Ref release() { return std::exchange(ref_, nullptr); }

private:
    Ref ref_;
};

CFStringRef createString(const char* text) {
    // Gives null when text is not valid UTF-8; every caller checks for that.
    return ::CFStringCreateWithCString(::kCFAllocatorDefault, text, ::kCFStringEncodingUTF8);
}

// The program's text of a CFString; none when it does not convert.
std::optional<std::string> textOf(CFStringRef string) {
    // The worst-case byte count for UTF-8, plus one for the terminating null.
    const CFIndex size = ::CFStringGetMaximumSizeForEncoding(::CFStringGetLength(string), ::kCFStringEncodingUTF8) + 1;
    // CFStringGetMaximumSizeForEncoding answers kCFNotFound on overflow, which the +1 turns into
    // 0.
    if (size <= 0) return std::nullopt;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    if (!::CFStringGetCString(string, buffer.data(), size, ::kCFStringEncodingUTF8)) return std::nullopt;
    // Copies up to the first null byte.
    return std::string(buffer.data());
}

// Numbers, strings and booleans as the program's values; anything else reads as absent.
PropertyValue valueOf(CFTypeRef object) {
    const CFTypeID type = ::CFGetTypeID(object);
    if (type == ::CFBooleanGetTypeID()) return static_cast<bool>(::CFBooleanGetValue(static_cast<CFBooleanRef>(object)));
    if (type == ::CFNumberGetTypeID()) {
        const auto number = static_cast<CFNumberRef>(object);
        std::int64_t whole = 0;
        // Floating numbers skip the integer read, so 2.5 is not cut to 2. An integer that does not
        // fit in 64 bits makes CFNumberGetValue fail and falls through to double.
        if (!::CFNumberIsFloatType(number) && ::CFNumberGetValue(number, ::kCFNumberSInt64Type, &whole)) return whole;
        double real = 0;
        if (::CFNumberGetValue(number, ::kCFNumberDoubleType, &real)) return real;
        return std::monostate{};
    }
    if (type == ::CFStringGetTypeID()) {
        std::optional<std::string> text = textOf(static_cast<CFStringRef>(object));
        // A string that will not convert falls through to absent.
        if (text) return std::move(*text);
    }
    return std::monostate{};
}

// A new CF object for a value of the program (null for an absent one). Booleans are the
// two shared constants, which are never released; everything else is the caller's.
CFTypeRef createValue(const PropertyValue& v, bool* owned) {
    *owned = true;
    // Booleans map to the shared constants, so *owned is cleared and the caller must not release
    // them.
    if (const auto* b = std::get_if<bool>(&v)) {
        *owned = false;
        return *b ? ::kCFBooleanTrue : ::kCFBooleanFalse;
    }
    // CFNumberCreate reads the value through the pointer given.
    if (const auto* i = std::get_if<std::int64_t>(&v)) return ::CFNumberCreate(::kCFAllocatorDefault, ::kCFNumberSInt64Type, i);
    if (const auto* d = std::get_if<double>(&v)) return ::CFNumberCreate(::kCFAllocatorDefault, ::kCFNumberDoubleType, d);
    if (const auto* s = std::get_if<std::string>(&v)) return createString(s->c_str());
    *owned = false;
    return nullptr;
}

// The system's matching dictionary for the program's (one reference, for the call that
// consumes it); null when it cannot be made whole.
CFMutableDictionaryRef createMatching(const MatchingDictionary& matching) {
    // The new dictionary already carries the class name. Owned releases it on every early return
    // below.
    Owned<CFMutableDictionaryRef> dictionary(::IOServiceMatching(matching.className.c_str()));
    if (!dictionary) return nullptr;
    for (const auto& [key, value] : matching.properties) {
        Owned<CFStringRef> cfKey(createString(key.c_str()));
        bool owned = false;
        const CFTypeRef cfValue = createValue(value, &owned);
        // Drops this pass's own reference once the value is stored, or on the return just below.
        // Boolean constants are not wrapped.
        const Owned<CFTypeRef> ownedValue(owned ? cfValue : nullptr);
        // One property that cannot be converted discards the whole dictionary, rather than
        // matching on fewer properties and so on more services.
        if (!cfKey || !cfValue) return nullptr;
        ::CFDictionarySetValue(dictionary.get(), cfKey.get(), cfValue);
    }
    // Hands the single reference to the caller for the consuming call.
    return dictionary.release();
}

IONotificationPortRef systemPort(IONotificationPort* port) { return reinterpret_cast<IONotificationPortRef>(port); }

}  // namespace

kern_return_t DarwinIOKit::IOMasterPort(mach_port_t bootstrapPort, mach_port_t* masterPort) {
    return ::IOMasterPort(bootstrapPort, masterPort);
}

kern_return_t DarwinIOKit::mach_port_deallocate(task_port_t task, mach_port_t port) {
    return ::mach_port_deallocate(task, port);
}

task_port_t DarwinIOKit::taskSelf() { return ::mach_task_self(); }

std::optional<MatchingDictionary> DarwinIOKit::IOServiceMatching(const char* className) {
    if (!className) return std::nullopt;
    // The system makes the dictionary when a call consumes it; asking now tells whether
    // it can be made at all.
    Owned<CFMutableDictionaryRef> probe(::IOServiceMatching(className));
    // A class name the system cannot turn into a matching dictionary is reported here, before any
    // notification is set up.
    if (!probe) return std::nullopt;
    // Only the name is kept; properties are added by the caller and converted later in
    // createMatching.
    return MatchingDictionary{className, {}};
}

IONotificationPort* DarwinIOKit::IONotificationPortCreate(mach_port_t masterPort) {
    return reinterpret_cast<IONotificationPort*>(::IONotificationPortCreate(masterPort));
}

RunLoopSource* DarwinIOKit::IONotificationPortGetRunLoopSource(IONotificationPort* port) {
    if (!port) return nullptr;
    return reinterpret_cast<RunLoopSource*>(::IONotificationPortGetRunLoopSource(systemPort(port)));
}

void DarwinIOKit::IONotificationPortDestroy(IONotificationPort* port) {
    if (port) ::IONotificationPortDestroy(systemPort(port));
}

void DarwinIOKit::CFRunLoopAddSource(RunLoopSource* source, const char* mode) {
    if (!source || !mode) return;
    const auto systemSource = reinterpret_cast<CFRunLoopSourceRef>(source);
    // The program's default-mode name maps to the system's own constant. Any other name is made
    // into a CFString for the call.
    if (std::strcmp(mode, kvr8::mac::kCFRunLoopDefaultMode) == 0) {
        ::CFRunLoopAddSource(::CFRunLoopGetCurrent(), systemSource, ::kCFRunLoopDefaultMode);
        return;
    }
    Owned<CFStringRef> named(createString(mode));
    if (named) ::CFRunLoopAddSource(::CFRunLoopGetCurrent(), systemSource, named.get());
}

kern_return_t DarwinIOKit::IOServiceAddMatchingNotification(IONotificationPort* port, const char* notificationType,
                                                            MatchingDictionary matching,
                                                            IOServiceMatchingCallback callback, void* refCon,
                                                            io_iterator_t* notification) {
    if (!port || !notificationType || !notification) return kIOReturnBadArgument;
    CFMutableDictionaryRef dictionary = createMatching(matching);
    // A failed conversion is reported as kIOReturnNoMemory, also when a string was not valid
    // UTF-8.
    if (!dictionary) return kIOReturnNoMemory;
    // The call consumes the dictionary.
    return ::IOServiceAddMatchingNotification(systemPort(port), notificationType, dictionary, callback, refCon,
                                              notification);
}

kern_return_t DarwinIOKit::IOServiceGetMatchingServices(mach_port_t masterPort, MatchingDictionary matching,
                                                        io_iterator_t* existing) {
    if (!existing) return kIOReturnBadArgument;
    CFMutableDictionaryRef dictionary = createMatching(matching);
    if (!dictionary) return kIOReturnNoMemory;
    return ::IOServiceGetMatchingServices(masterPort, dictionary, existing);  // consumes it
}

io_object_t DarwinIOKit::IOIteratorNext(io_iterator_t iterator) { return ::IOIteratorNext(iterator); }

kern_return_t DarwinIOKit::IOObjectRetain(io_object_t object) { return ::IOObjectRetain(object); }

kern_return_t DarwinIOKit::IOObjectRelease(io_object_t object) { return ::IOObjectRelease(object); }

std::string DarwinIOKit::IOObjectGetClass(io_object_t object) {
    io_name_t name = {};
    // An empty name stands for failure.
    if (::IOObjectGetClass(object, name) != KERN_SUCCESS) return {};
    // Forces a terminator in case the name filled the array.
    name[sizeof name - 1] = '\0';
    return name;
}

kern_return_t DarwinIOKit::IORegistryEntryCreateIterator(io_registry_entry_t entry, const char* plane,
                                                         std::uint32_t options, io_iterator_t* iterator) {
    if (!plane || !iterator) return kIOReturnBadArgument;
    return ::IORegistryEntryCreateIterator(entry, plane, options, iterator);
}

PropertyValue DarwinIOKit::IORegistryEntryCreateCFProperty(io_registry_entry_t entry, const char* key) {
    if (!key) return std::monostate{};
    Owned<CFStringRef> cfKey(createString(key));
    if (!cfKey) return std::monostate{};
    // Create returns a reference of ours, which Owned releases after valueOf has copied the value
    // out.
    Owned<CFTypeRef> property(::IORegistryEntryCreateCFProperty(entry, cfKey.get(), ::kCFAllocatorDefault, 0));
    if (!property) return std::monostate{};
    return valueOf(property.get());
}

kern_return_t DarwinIOKit::IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type,
                                         io_connect_t* connect) {
    return ::IOServiceOpen(service, owningTask, type, connect);
}

kern_return_t DarwinIOKit::IOServiceClose(io_connect_t connect) { return ::IOServiceClose(connect); }

kern_return_t DarwinIOKit::IOConnectCallScalarMethod(io_connect_t connection, std::uint32_t selector,
                                                     const std::uint64_t* input, std::uint32_t inputCount,
                                                     std::uint64_t* output, std::uint32_t* outputCount) {
    return ::IOConnectCallScalarMethod(connection, selector, input, inputCount, output, outputCount);
}

kern_return_t DarwinIOKit::IOConnectCallStructMethod(io_connect_t connection, std::uint32_t selector,
                                                     const void* inputStruct, std::size_t inputStructCnt,
                                                     void* outputStruct, std::size_t* outputStructCnt) {
    return ::IOConnectCallStructMethod(connection, selector, inputStruct, inputStructCnt, outputStruct,
                                       outputStructCnt);
}

IOReturn DarwinIOKit::IOPMAssertionCreateWithName(const char* type, IOPMAssertionLevel level, const char* name,
                                                  IOPMAssertionID* id) {
    // Nulls are refused before any CFString is made.
    if (!type || !name || !id) return kIOReturnBadArgument;
    Owned<CFStringRef> cfType(createString(type));
    Owned<CFStringRef> cfName(createString(name));
    // If only one string was made, Owned still releases it on this return.
    if (!cfType || !cfName) return kIOReturnNoMemory;
    return ::IOPMAssertionCreateWithName(cfType.get(), level, cfName.get(), id);
}

IOReturn DarwinIOKit::IOPMAssertionRelease(IOPMAssertionID id) { return ::IOPMAssertionRelease(id); }

}  // namespace kvr8::mac::darwin
