// Test-only: our own declarations of exactly the system functions, types and constants
// that the macOS backends (mac/darwin/) use, written from the public documentation with
// the documented prototypes (Apple's reference pages for CoreFoundation, IOKitLib and
// IOPMLib, the statfs(2) and mach_port_deallocate manual pages). They let the backends
// compile on Linux and run against the API-level stand-in (tests/macos_backend/standin/).
// Never shipped; a Mac build takes the SDK's headers instead (mac/darwin/system_api.h).
//
// Declared with C++ linkage, so that no name here can bind to a library of this host
// (glibc has a statfs of its own, with another structure). Only the members the backends
// read are declared for struct statfs.
#pragma once

#include <cstddef>
#include <cstdint>

// --- Mach ---
typedef int kern_return_t;
typedef unsigned int mach_port_t;
typedef mach_port_t mach_port_name_t;
typedef mach_port_t ipc_space_t;
mach_port_t mach_task_self();
kern_return_t mach_port_deallocate(ipc_space_t task, mach_port_name_t name);

// --- CoreFoundation ---
typedef unsigned char Boolean;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef std::uint32_t CFStringEncoding;
typedef const void* CFTypeRef;
typedef const struct CFAllocatorObject* CFAllocatorRef;
typedef const struct CFStringObject* CFStringRef;
typedef const struct CFNumberObject* CFNumberRef;
typedef const struct CFBooleanObject* CFBooleanRef;
typedef const struct CFDictionaryObject* CFDictionaryRef;
typedef struct CFDictionaryObject* CFMutableDictionaryRef;
typedef struct CFRunLoopObject* CFRunLoopRef;
typedef struct CFRunLoopSourceObject* CFRunLoopSourceRef;
typedef CFStringRef CFRunLoopMode;
typedef CFIndex CFNumberType;

constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFNumberType kCFNumberSInt64Type = 4;
constexpr CFNumberType kCFNumberDoubleType = 13;

extern const CFAllocatorRef kCFAllocatorDefault;
extern const CFBooleanRef kCFBooleanTrue;
extern const CFBooleanRef kCFBooleanFalse;
extern const CFRunLoopMode kCFRunLoopDefaultMode;

void CFRelease(CFTypeRef cf);
CFTypeID CFGetTypeID(CFTypeRef cf);
CFTypeID CFStringGetTypeID();
CFTypeID CFNumberGetTypeID();
CFTypeID CFBooleanGetTypeID();
CFStringRef CFStringCreateWithCString(CFAllocatorRef alloc, const char* cStr, CFStringEncoding encoding);
CFIndex CFStringGetLength(CFStringRef theString);
CFIndex CFStringGetMaximumSizeForEncoding(CFIndex length, CFStringEncoding encoding);
Boolean CFStringGetCString(CFStringRef theString, char* buffer, CFIndex bufferSize, CFStringEncoding encoding);
CFNumberRef CFNumberCreate(CFAllocatorRef allocator, CFNumberType theType, const void* valuePtr);
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr);
Boolean CFNumberIsFloatType(CFNumberRef number);
Boolean CFBooleanGetValue(CFBooleanRef boolean);
void CFDictionarySetValue(CFMutableDictionaryRef theDict, const void* key, const void* value);
CFRunLoopRef CFRunLoopGetCurrent();
void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode);

// --- I/O Kit ---
typedef kern_return_t IOReturn;
typedef std::uint32_t IOOptionBits;
typedef mach_port_t io_object_t;
typedef io_object_t io_iterator_t;
typedef io_object_t io_service_t;
typedef io_object_t io_registry_entry_t;
typedef io_object_t io_connect_t;
typedef mach_port_t task_port_t;
typedef char io_name_t[128];
typedef struct IONotificationPort* IONotificationPortRef;
typedef void (*IOServiceMatchingCallback)(void* refcon, io_iterator_t iterator);

kern_return_t IOMasterPort(mach_port_t bootstrapPort, mach_port_t* mainPort);
CFMutableDictionaryRef IOServiceMatching(const char* name);
IONotificationPortRef IONotificationPortCreate(mach_port_t mainPort);
CFRunLoopSourceRef IONotificationPortGetRunLoopSource(IONotificationPortRef notify);
void IONotificationPortDestroy(IONotificationPortRef notify);
kern_return_t IOServiceAddMatchingNotification(IONotificationPortRef notifyPort, const io_name_t notificationType,
                                               CFDictionaryRef matching, IOServiceMatchingCallback callback,
                                               void* refCon, io_iterator_t* notification);
kern_return_t IOServiceGetMatchingServices(mach_port_t mainPort, CFDictionaryRef matching, io_iterator_t* existing);
io_object_t IOIteratorNext(io_iterator_t iterator);
kern_return_t IOObjectRetain(io_object_t object);
kern_return_t IOObjectRelease(io_object_t object);
kern_return_t IOObjectGetClass(io_object_t object, io_name_t className);
kern_return_t IORegistryEntryCreateIterator(io_registry_entry_t entry, const io_name_t plane, IOOptionBits options,
                                            io_iterator_t* iterator);
CFTypeRef IORegistryEntryCreateCFProperty(io_registry_entry_t entry, CFStringRef key, CFAllocatorRef allocator,
                                          IOOptionBits options);
kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, std::uint32_t type, io_connect_t* connect);
kern_return_t IOServiceClose(io_connect_t connect);
kern_return_t IOConnectCallScalarMethod(mach_port_t connection, std::uint32_t selector, const std::uint64_t* input,
                                        std::uint32_t inputCnt, std::uint64_t* output, std::uint32_t* outputCnt);
kern_return_t IOConnectCallStructMethod(mach_port_t connection, std::uint32_t selector, const void* inputStruct,
                                        std::size_t inputStructCnt, void* outputStruct, std::size_t* outputStructCnt);

// --- I/O Kit power management ---
typedef std::uint32_t IOPMAssertionID;
typedef std::uint32_t IOPMAssertionLevel;
IOReturn IOPMAssertionCreateWithName(CFStringRef AssertionType, IOPMAssertionLevel AssertionLevel,
                                     CFStringRef AssertionName, IOPMAssertionID* AssertionID);
IOReturn IOPMAssertionRelease(IOPMAssertionID AssertionID);

// --- file systems (statfs(2), 64-bit inode form: names up to MAXPATHLEN) ---
constexpr std::size_t MAXPATHLEN = 1024;
struct statfs {
    char f_mntonname[MAXPATHLEN];    // where the file system is mounted
    char f_mntfromname[MAXPATHLEN];  // what is mounted there ("/dev/disk2s1")
};
int statfs(const char* path, struct statfs* buf);
