// How the controller learns of the drive: the driver's arrival and removal notifications,
// the wait for card volumes to mount, the identity check up the registry, and the volumes
// that lie on the drive.
#include <algorithm>
#include <cstring>

#include "mac/io_object.h"
#include "mac/status_codes.h"
#include "mac/update_controller.h"
#include "update/version_check.h"

namespace kvr8::mac {

namespace {

// Walks from an entry up through all its ancestors in the plane, so isY6Drive finds the entry
// carrying idVendor and idProduct however far above the driver or media entry it sits.
constexpr std::uint32_t kParentsRecursively = kIORegistryIterateRecursively | kIORegistryIterateParents;
// Passing MACH_PORT_NULL as the master port asks I/O Kit for its default one, so the lookups need
// no port of their own.
constexpr mach_port_t kIOMasterPortDefault = MACH_PORT_NULL;
constexpr char kFixedDataLength[] = "Fixed";
// A DataLength value fits only when it is at most 63 bytes, leaving room for its NUL.
constexpr std::size_t kDataLengthSize = 64;

// CFStringGetCString into a buffer of `size` bytes: false when the value is no string or
// does not fit with its NUL.
bool stringProperty(const PropertyValue& v, std::size_t size, std::string& out) {
    const std::string* s = stringValue(v);
    // With size 64, a 63-character string passes (63 + 1 = 64), and a 64-character string is
    // refused.
    if (!s || s->size() + 1 > size) return false;
    out = *s;
    return true;
}

// Takes every object a notification's iterator holds (which re-arms the notification) and
// releases it; whether there was any.
bool drain(IOKit& io, io_iterator_t iterator) {
    bool any = false;
    while (const IOObjectRef object{io, io.IOIteratorNext(iterator)}) any = true;
    return any;
}

}  // namespace

void UpdateController::addY6DriveNotificationEvent() {
    IOKit& io = platform_.iokit;
    mach_port_t port = MACH_PORT_NULL;
    // Every early return leaves ioNotifyPort null and both iterators at 0. MachPortRight gives the
    // master port back when this function ends.
    if (io.IOMasterPort(MACH_PORT_NULL, &port) != KERN_SUCCESS || port == MACH_PORT_NULL) return;
    const MachPortRight master(io, port);

    std::optional<MatchingDictionary> matching = io.IOServiceMatching(kY6DriverClass);
    if (!matching) return;
    ioNotifyPort = io.IONotificationPortCreate(master.get());
    io.CFRunLoopAddSource(io.IONotificationPortGetRunLoopSource(ioNotifyPort), kCFRunLoopDefaultMode);

    // Each registration consumes its own copy of the matching dictionary.
    io.IOServiceAddMatchingNotification(ioNotifyPort, kIOFirstMatchNotification, *matching, z_Y6DriveAdded, this,
                                        &ioY6DriveAddedIter);
    // Draining at once handles drives that are already attached, and it arms the notification.
    // Without this call, no later arrival would be reported.
    z_Y6DriveAdded(this, ioY6DriveAddedIter);
    io.IOServiceAddMatchingNotification(ioNotifyPort, kIOTerminatedNotification, std::move(*matching),
                                        z_Y6DriveRemoved, this, &ioY6DriveRemovedIter);
    // Drained for the same reason. Any object already in the removal iterator makes y6driveRemoved
    // run here.
    z_Y6DriveRemoved(this, ioY6DriveRemovedIter);
}

// Each handle is reset after it is given back, so a second call, or a call after a failed
// registration, does nothing.
void UpdateController::removeY6DriveNotificationEvent() {
    IOKit& io = platform_.iokit;
    if (ioNotifyPort) {
        io.IONotificationPortDestroy(ioNotifyPort);
        ioNotifyPort = nullptr;
    }
    if (ioY6DriveAddedIter) {
        io.IOObjectRelease(ioY6DriveAddedIter);
        ioY6DriveAddedIter = 0;
    }
    if (ioY6DriveRemovedIter) {
        io.IOObjectRelease(ioY6DriveRemovedIter);
        ioY6DriveRemovedIter = 0;
    }
}

// refCon is the controller passed as `this` at registration. The mount wait starts only when at
// least one matching object arrived.
void UpdateController::z_Y6DriveAdded(void* refCon, io_iterator_t iterator) {
    auto* self = static_cast<UpdateController*>(refCon);
    if (drain(self->platform_.iokit, iterator)) self->startWaitMountTimer();
}

void UpdateController::z_Y6DriveRemoved(void* refCon, io_iterator_t iterator) {
    auto* self = static_cast<UpdateController*>(refCon);
    if (drain(self->platform_.iokit, iterator)) self->y6driveRemoved();
}

// Ignored once no update is needed. At launch the version is read at once. Otherwise any pending
// timer is stopped first, so only one wait of kWaitMountSeconds is ever outstanding.
void UpdateController::startWaitMountTimer() {
    if (y6Error == kStatusNoUpdateNeeded) return;
    if (isLaunchTime) {
        mountTimerFired();
        return;
    }
    stopWaitMountTimer();
    waitMountTimer = platform_.cocoa.currentRunLoop().scheduledTimer(kWaitMountSeconds, [this] { mountTimerFired(); });
    isCardPresent = false;
}

void UpdateController::mountTimerFired() {
    // A fired one-shot handle is spent, so it is cleared before anything else and
    // stopWaitMountTimer never invalidates it.
    waitMountTimer = 0;
    getVersionInfo();
    setMainWindowStatus();
}

void UpdateController::stopWaitMountTimer() {
    if (waitMountTimer) platform_.cocoa.currentRunLoop().invalidate(waitMountTimer);
    waitMountTimer = 0;
}

void UpdateController::y6driveRemoved() {
    if (y6Obj) y6Obj->disconnected();
    isConnected = false;
    y6Error = kStatusNotConnected;
    isCardPresent = false;
    window.curVerString.setStringValue("");
    setMainWindowStatus();
}

// Returns true, with *result set to true, only when some ancestor has idVendor and idProduct that
// both read as signed 32-bit numbers equal to kY6VendorId and kY6ProductId. The first such
// ancestor ends the walk. Every other case gives false for both, including when the iterator
// cannot be created. On a match it also sets isConnected and may change y6Error.
bool UpdateController::isY6Drive(io_registry_entry_t entry, bool* result) {
    IOKit& io = platform_.iokit;
    *result = false;
    io_iterator_t iterator = 0;
    if (io.IORegistryEntryCreateIterator(entry, kIOServicePlane, kParentsRecursively, &iterator) != KERN_SUCCESS)
        return false;
    const IOObjectRef parents(io, iterator);
    while (const IOObjectRef ancestor{io, io.IOIteratorNext(parents.get())}) {
        const PropertyValue vendor = io.IORegistryEntryCreateCFProperty(ancestor.get(), "idVendor");
        const PropertyValue product = io.IORegistryEntryCreateCFProperty(ancestor.get(), "idProduct");
        std::int32_t vendorId = 0, productId = 0;
        // Short-circuits: a missing property or a non-number fails this ancestor only, and the
        // walk moves on to the next.
        const bool match = isPresent(vendor) && isPresent(product) && numberGetSInt32(vendor, &vendorId) &&
                           numberGetSInt32(product, &productId) && vendorId == kY6VendorId &&
                           productId == kY6ProductId;
        if (match) {
            // Finding the drive answers only a code that said it was not there or not
            // usable; a file's code stays, and so does a run's failure until the user has
            // seen it and started again.
            if (y6Error == kStatusNotConnected || y6Error == kStatusDriverOld) y6Error = statusCode(verupFileState);
            isConnected = true;
            *result = true;
            return true;
        }
    }
    return false;
}

bool UpdateController::isY6DriverFixed(io_registry_entry_t entry) {
    std::string value;
    // True only for a string property of at most 63 bytes that equals "Fixed". An absent property,
    // a non-string value or a longer value gives false.
    return stringProperty(platform_.iokit.IORegistryEntryCreateCFProperty(entry, "PIO IN DataLength"),
                          kDataLengthSize, value) &&
           value == kFixedDataLength;
}

void UpdateController::getWholeBSDNameFromPath(const char* path, char (&bsdName)[kBSDNameSize]) {
    // On every failure path bsdName stays empty, and callers read an empty name as no disk. The
    // path leads to an FSRef, then to its volume, then to that volume's parameters.
    bsdName[0] = '\0';
    if (!path) return;
    FSRef ref;
    FSCatalogInfo info;
    if (platform_.coreServices.FSPathMakeRef(path, &ref, nullptr) != noErr) return;
    if (platform_.coreServices.FSGetCatalogInfo(ref, kFSCatInfoGettableInfo, &info) != noErr) return;
    GetVolParmsInfoBuffer parms;
    if (releaseDependentCalls.QVGetVolParams(info.volume, &parms) != noErr || !parms.vMDeviceID) return;

    // A name that does not fit is no disk of ours: cutting it could make it name another.
    const char* device = static_cast<const char*>(parms.vMDeviceID);
    std::size_t length = 0;
    while (length < kBSDNameSize && device[length] != '\0') ++length;
    if (length >= kBSDNameSize) return;
    std::memcpy(bsdName, device, length + 1);

    // "disk2s1" → "disk2": the disk number runs from index 4; the slice suffix starts at
    // the first non-digit after it.
    for (std::size_t i = 5; i < length; ++i) {
        if (bsdName[i] < '0' || bsdName[i] > '9') {
            bsdName[i] = '\0';
            break;
        }
    }
}

// Matches only whole IOMedia entries. A medium whose BSD name equals the path's disk but which is
// not on the drive does not stop the search, so the answer is true when any such whole medium lies
// on the drive.
bool UpdateController::isY6DriveBSDName(const char* path) {
    IOKit& io = platform_.iokit;
    bool answer = false;
    char wholeName[kBSDNameSize];
    getWholeBSDNameFromPath(path, wholeName);
    if (wholeName[0] == '\0') return false;

    std::optional<MatchingDictionary> matching = io.IOServiceMatching("IOMedia");
    if (!matching) return false;
    matching->setValue("Whole", true);
    io_iterator_t found = 0;
    if (io.IOServiceGetMatchingServices(kIOMasterPortDefault, std::move(*matching), &found) != KERN_SUCCESS)
        return false;
    const IOObjectRef media(io, found);
    while (!answer) {
        // The answer's entry goes too: nothing holds on to it.
        const IOObjectRef entry(io, io.IOIteratorNext(media.get()));
        if (!entry) break;
        std::string name;
        if (stringProperty(io.IORegistryEntryCreateCFProperty(entry.get(), "BSD Name"), kMediaBSDNameSize, name) &&
            name == wholeName) {
            bool flag = false;
            answer = isY6Drive(entry.get(), &flag) && flag;
        }
    }
    return answer;
}

// Gives an iterator over the current instances of kY6DriverClass. It gives a ref holding 0 when
// matching or lookup fails, and callers test that with operator bool.
IOObjectRef UpdateController::driverServices() {
    IOKit& io = platform_.iokit;
    std::optional<MatchingDictionary> matching = io.IOServiceMatching(kY6DriverClass);
    if (!matching) return IOObjectRef(io, 0);
    io_iterator_t services = 0;
    if (io.IOServiceGetMatchingServices(kIOMasterPortDefault, std::move(*matching), &services) != KERN_SUCCESS)
        return IOObjectRef(io, 0);
    return IOObjectRef(io, services);
}

io_service_t UpdateController::openY6Obj(ModalSession session) {
    IOKit& io = platform_.iokit;
    // One pass over the session's pending events runs before the search, without waiting for new
    // ones.
    platform_.cocoa.sharedApplication().runModalSession(session);
    IOObjectRef service(io, 0);
    bool flag = false;
    {
        // The scope releases the iterator before the open. The first service on the drive is moved
        // out, so it survives the break. The other services are released at the end of each
        // iteration.
        const IOObjectRef services = driverServices();
        if (!services) return 0;
        while (IOObjectRef next{io, io.IOIteratorNext(services.get())}) {
            if (isY6Drive(next.get(), &flag)) {
                service = std::move(next);
                break;
            }
        }
    }
    if (!service || !flag) return 0;
    // y6Obj is replaced before the open, so it holds the new access object whether or not y6Open
    // succeeds.
    y6Obj = std::make_unique<Y6DriveAccess>(io);
    y6Obj->setCatFamily(&releaseDependentCalls);
    // The access object takes its own reference; the caller gets this one.
    if (y6Obj->y6Open(service.get()) != 0) return 0;
    return service.release();
}

// For each driver service on the drive, a temporary access object opens the service, reads the
// version record into kvrVer and is closed again on every path. The first successful read calls
// setCurrentVers(true) and ends the scan.
bool UpdateController::getVersionInfo() {
    IOKit& io = platform_.iokit;
    const IOObjectRef services = driverServices();
    if (!services) return false;
    bool read = false;
    while (const IOObjectRef service{io, io.IOIteratorNext(services.get())}) {
        bool flag = false;
        if (!isY6Drive(service.get(), &flag)) continue;
        if (!flag) {
            y6Error = kStatusDriverOld;
            continue;
        }
        Y6DriveAccess access(io);
        access.setCatFamily(&releaseDependentCalls);
        read = access.y6Open(service.get()) == 0 && update::readVersionRecord(access, kvrVer);
        access.y6Close();
        if (read) {
            setCurrentVers(true);
            break;
        }
    }
    return read;
}

// True when any driver service lies on the drive. Through isY6Drive it may set isConnected and
// y6Error along the way.
bool UpdateController::lookUpDrive() {
    IOKit& io = platform_.iokit;
    const IOObjectRef services = driverServices();
    if (!services) return false;
    while (const IOObjectRef service{io, io.IOIteratorNext(services.get())}) {
        bool flag = false;
        if (isY6Drive(service.get(), &flag) && flag) return true;
    }
    return false;
}

void UpdateController::mediaDidMount(const Notification& notification) {
    if (y6Error == kStatusNoUpdateNeeded) return;
    auto it = notification.userInfo.find(kNSDevicePath);
    // A notification without kNSDevicePath gives an empty path, which no known drive matches.
    const std::string path = it == notification.userInfo.end() ? std::string() : it->second;
    if (isY6DriveBSDName(path.c_str())) {
        isCardPresent = true;
        // The same path can be appended more than once. mediaDidUnmount removes every copy of it.
        cardArray.push_back(path);
    }
    // A run owns the window until it has ended and shown its outcome.
    if (!isInProgress) setMainWindowStatus();
}

void UpdateController::mediaDidUnmount(const Notification& notification) {
    if (y6Error == kStatusNoUpdateNeeded) return;
    auto it = notification.userInfo.find(kNSDevicePath);
    const std::string path = it == notification.userInfo.end() ? std::string() : it->second;
    cardArray.erase(std::remove(cardArray.begin(), cardArray.end(), path), cardArray.end());
    // The card counts as gone only once no mounted path of it remains. An unknown path changes
    // nothing but still refreshes the window.
    if (cardArray.empty()) isCardPresent = false;
    if (!isInProgress) setMainWindowStatus();
}

}  // namespace kvr8::mac
