// How the controller learns of the drive: the driver's arrival and removal notifications,
// the wait for card volumes to mount, the identity check up the registry, and the volumes
// that lie on the drive.
#include <algorithm>
#include <cstring>

#include "mac/status_codes.h"
#include "mac/update_controller.h"
#include "update/version_check.h"

namespace kvr8::mac {

namespace {

constexpr std::uint32_t kParentsRecursively = kIORegistryIterateRecursively | kIORegistryIterateParents;
constexpr mach_port_t kIOMasterPortDefault = MACH_PORT_NULL;
constexpr char kFixedDataLength[] = "Fixed";
constexpr std::size_t kDataLengthSize = 64;

// CFStringGetCString into a buffer of `size` bytes: false when the value is no string or
// does not fit with its NUL.
bool stringProperty(const PropertyValue& v, std::size_t size, std::string& out) {
    const std::string* s = stringValue(v);
    if (!s || s->size() + 1 > size) return false;
    out = *s;
    return true;
}

}  // namespace

void UpdateController::addY6DriveNotificationEvent() {
    IOKit& io = platform_.iokit;
    mach_port_t master = MACH_PORT_NULL;
    if (io.IOMasterPort(MACH_PORT_NULL, &master) != KERN_SUCCESS || master == MACH_PORT_NULL) return;

    std::optional<MatchingDictionary> matching = io.IOServiceMatching(kY6DriverClass);
    if (!matching) {
        io.mach_port_deallocate(io.mach_task_self(), master);
        return;
    }
    ioNotifyPort = io.IONotificationPortCreate(master);
    io.CFRunLoopAddSource(io.IONotificationPortGetRunLoopSource(ioNotifyPort), kCFRunLoopDefaultMode);

    // Each registration consumes its own copy of the matching dictionary.
    io.IOServiceAddMatchingNotification(ioNotifyPort, kIOFirstMatchNotification, *matching, z_Y6DriveAdded, this,
                                        &ioY6DriveAddedIter);
    z_Y6DriveAdded(this, ioY6DriveAddedIter);
    io.IOServiceAddMatchingNotification(ioNotifyPort, kIOTerminatedNotification, std::move(*matching),
                                        z_Y6DriveRemoved, this, &ioY6DriveRemovedIter);
    z_Y6DriveRemoved(this, ioY6DriveRemovedIter);

    io.mach_port_deallocate(io.mach_task_self(), master);
}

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

void UpdateController::z_Y6DriveAdded(void* refCon, io_iterator_t iterator) {
    auto* self = static_cast<UpdateController*>(refCon);
    bool any = false;
    while (io_object_t o = self->platform_.iokit.IOIteratorNext(iterator)) {
        self->platform_.iokit.IOObjectRelease(o);
        any = true;
    }
    if (any) self->startWaitMountTimer();
}

void UpdateController::z_Y6DriveRemoved(void* refCon, io_iterator_t iterator) {
    auto* self = static_cast<UpdateController*>(refCon);
    bool any = false;
    while (io_object_t o = self->platform_.iokit.IOIteratorNext(iterator)) {
        self->platform_.iokit.IOObjectRelease(o);
        any = true;
    }
    if (any) self->y6driveRemoved();
}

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

bool UpdateController::isY6Drive(io_registry_entry_t entry, bool* result) {
    IOKit& io = platform_.iokit;
    *result = false;
    io_iterator_t parents = 0;
    if (io.IORegistryEntryCreateIterator(entry, kIOServicePlane, kParentsRecursively, &parents) != KERN_SUCCESS)
        return false;
    while (io_registry_entry_t ancestor = io.IOIteratorNext(parents)) {
        const PropertyValue vendor = io.IORegistryEntryCreateCFProperty(ancestor, "idVendor");
        const PropertyValue product = io.IORegistryEntryCreateCFProperty(ancestor, "idProduct");
        std::int32_t vendorId = 0, productId = 0;
        const bool match = isPresent(vendor) && isPresent(product) && numberGetSInt32(vendor, &vendorId) &&
                           numberGetSInt32(product, &productId) && vendorId == kY6VendorId &&
                           productId == kY6ProductId;
        io.IOObjectRelease(ancestor);
        if (match) {
            // Finding the drive answers only a code that said it was not there or not
            // usable; a file's code stays, and so does a run's failure until the user has
            // seen it and started again.
            if (y6Error == kStatusNotConnected || y6Error == kStatusDriverOld) y6Error = verupFileStatus;
            isConnected = true;
            *result = true;
            io.IOObjectRelease(parents);
            return true;
        }
    }
    io.IOObjectRelease(parents);
    return false;
}

bool UpdateController::isY6DriverFixed(io_registry_entry_t entry) {
    std::string value;
    return stringProperty(platform_.iokit.IORegistryEntryCreateCFProperty(entry, "PIO IN DataLength"),
                          kDataLengthSize, value) &&
           value == kFixedDataLength;
}

void UpdateController::getWholeBSDNameFromPath(const char* path, char (&bsdName)[kBSDNameSize]) {
    bsdName[0] = '\0';
    if (!path) return;
    FSRef ref;
    FSCatalogInfo info;
    if (platform_.coreServices.FSPathMakeRef(path, &ref, nullptr) != noErr) return;
    if (platform_.coreServices.FSGetCatalogInfo(ref, kFSCatInfoGettableInfo, &info) != noErr) return;
    GetVolParmsInfoBuffer parms;
    if (workaround.QVGetVolParams(info.volume, &parms) != noErr || !parms.vMDeviceID) return;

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

bool UpdateController::isY6DriveBSDName(const char* path) {
    IOKit& io = platform_.iokit;
    bool answer = false;
    char wholeName[kBSDNameSize];
    getWholeBSDNameFromPath(path, wholeName);
    if (wholeName[0] == '\0') return false;

    std::optional<MatchingDictionary> matching = io.IOServiceMatching("IOMedia");
    if (!matching) return false;
    matching->setValue("Whole", true);
    io_iterator_t media = 0;
    if (io.IOServiceGetMatchingServices(kIOMasterPortDefault, std::move(*matching), &media) != KERN_SUCCESS)
        return false;
    while (!answer) {
        const io_object_t entry = io.IOIteratorNext(media);
        if (!entry) break;
        std::string name;
        if (stringProperty(io.IORegistryEntryCreateCFProperty(entry, "BSD Name"), kMediaBSDNameSize, name) &&
            name == wholeName) {
            bool flag = false;
            answer = isY6Drive(entry, &flag) && flag;
        }
        io.IOObjectRelease(entry);  // the answer's entry too: nothing holds on to it
    }
    io.IOObjectRelease(media);
    return answer;
}

io_iterator_t UpdateController::driverServices() {
    std::optional<MatchingDictionary> matching = platform_.iokit.IOServiceMatching(kY6DriverClass);
    if (!matching) return 0;
    io_iterator_t services = 0;
    if (platform_.iokit.IOServiceGetMatchingServices(kIOMasterPortDefault, std::move(*matching), &services) !=
        KERN_SUCCESS)
        return 0;
    return services;
}

io_service_t UpdateController::openY6Obj(ModalSession session) {
    IOKit& io = platform_.iokit;
    platform_.cocoa.sharedApplication().runModalSession(session);
    const io_iterator_t services = driverServices();
    if (!services) return 0;
    io_service_t service = 0;
    bool flag = false;
    while ((service = io.IOIteratorNext(services)) != 0) {
        if (isY6Drive(service, &flag)) break;
        io.IOObjectRelease(service);
    }
    io.IOObjectRelease(services);
    if (!service) return 0;
    if (!flag) {
        io.IOObjectRelease(service);
        return 0;
    }
    y6Obj = std::make_unique<Y6DriveAccess>(io);
    y6Obj->setCatFamily(&workaround);
    if (y6Obj->y6Open(service) != 0) {
        io.IOObjectRelease(service);  // the access object holds its own reference
        return 0;
    }
    return service;
}

bool UpdateController::getVersionInfo() {
    IOKit& io = platform_.iokit;
    const io_iterator_t services = driverServices();
    if (!services) return false;
    bool read = false;
    while (const io_service_t service = io.IOIteratorNext(services)) {
        bool flag = false;
        if (!isY6Drive(service, &flag)) {
            io.IOObjectRelease(service);
            continue;
        }
        if (!flag) {
            y6Error = kStatusDriverOld;
            io.IOObjectRelease(service);
            continue;
        }
        Y6DriveAccess access(io);
        access.setCatFamily(&workaround);
        read = access.y6Open(service) == 0 && update::readVersionRecord(access, kvrVer);
        access.y6Close();
        io.IOObjectRelease(service);
        if (read) {
            setCurrentVers(true);
            break;
        }
    }
    io.IOObjectRelease(services);
    return read;
}

bool UpdateController::lookUpDrive() {
    IOKit& io = platform_.iokit;
    const io_iterator_t services = driverServices();
    if (!services) return false;
    bool found = false;
    while (const io_service_t service = io.IOIteratorNext(services)) {
        bool flag = false;
        const bool passed = isY6Drive(service, &flag);
        io.IOObjectRelease(service);
        if (passed && flag) {
            found = true;
            break;
        }
    }
    io.IOObjectRelease(services);
    return found;
}

void UpdateController::mediaDidMount(const Notification& notification) {
    if (y6Error == kStatusNoUpdateNeeded) return;
    auto it = notification.userInfo.find(kNSDevicePath);
    const std::string path = it == notification.userInfo.end() ? std::string() : it->second;
    if (isY6DriveBSDName(path.c_str())) {
        isCardPresent = true;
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
    if (cardArray.empty()) isCardPresent = false;
    if (!isInProgress) setMainWindowStatus();
}

}  // namespace kvr8::mac
