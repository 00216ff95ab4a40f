#include "mac/sim/volumes.h"

#include <algorithm>
#include <cstring>

namespace kvr8::mac::sim {

void SimNotificationCenter::addObserver(const void* observer, std::function<void(const Notification&)> selector,
                                        const std::string& name) {
    observers_.push_back(Observer{observer, name, std::move(selector)});
}

void SimNotificationCenter::removeObserver(const void* observer) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&](const Observer& o) { return o.observer == observer; }),
                     observers_.end());
}

// The notification is captured by value, because the caller's copy may be gone by the time the run
// loop delivers it.
void SimNotificationCenter::post(const Notification& n) {
    mainThread_.postNow([this, n] {
        // Observers at delivery time; one removed meanwhile hears nothing.
        std::vector<std::function<void(const Notification&)>> calls;
        // Selectors are copied before any is called, so an observer that adds or removes observers
        // during its call does not disturb this walk over observers_.
        for (const auto& o : observers_)
            if (o.name == n.name) calls.push_back(o.selector);
        for (auto& c : calls) c(n);
    });
}

SimVolumes::SimVolumes(MainThreadPoster& mainThread) : center_(mainThread) {
    // The startup volume is present from the start and is not removable, with reference number
    // -100; later volumes count down from -101.
    volumes_.push_back(Volume{"/", "disk0s2", false, -100});
    nextRef_ = -101;
}

void SimVolumes::mount(const std::string& path, const std::string& deviceName, bool removable, bool announce) {
    // Mounting a path that is already mounted is ignored and posts nothing.
    if (mounted(path)) return;
    volumes_.push_back(Volume{path, deviceName, removable, nextRef_--});
    if (announce) center_.post(Notification{NSWorkspaceDidMountNotification, {{kNSDevicePath, path}}});
}

void SimVolumes::unmount(const std::string& path) {
    auto it = std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume& v) { return v.path == path; });
    // An unknown path posts nothing.
    if (it == volumes_.end()) return;
    volumes_.erase(it);
    center_.post(Notification{NSWorkspaceDidUnmountNotification, {{kNSDevicePath, path}}});
}

void SimVolumes::unmountDisk(const std::string& wholeDisk) {
    std::vector<std::string> paths;
    for (const auto& v : volumes_) {
        const std::string& d = v.deviceName;
        // Matches the whole disk and its slices: for "disk2", both "disk2" and "disk2s1" match but
        // "disk22" does not, because the character after the prefix must be 's'.
        if (d == wholeDisk || (d.size() > wholeDisk.size() && d.compare(0, wholeDisk.size(), wholeDisk) == 0 &&
                               d[wholeDisk.size()] == 's'))
            paths.push_back(v.path);
    }
    // Paths are gathered first because unmount erases from volumes_, which the loop above would
    // still be walking.
    for (const auto& p : paths) unmount(p);
}

bool SimVolumes::mounted(const std::string& path) const {
    return std::any_of(volumes_.begin(), volumes_.end(), [&](const Volume& v) { return v.path == path; });
}

const Volume* SimVolumes::volumeOf(const std::string& path) const {
    // The volume whose mount path is the longest prefix of the path.
    const Volume* best = nullptr;
    for (const auto& v : volumes_) {
        // "/" contains every path; any other volume matches only up to a '/' boundary, so
        // "/Volumes/CARD2" does not lie on "/Volumes/CARD".
        const bool inside = path == v.path || v.path == "/" ||
                            (path.size() > v.path.size() && path.compare(0, v.path.size(), v.path) == 0 &&
                             path[v.path.size()] == '/');
        if (inside && (!best || v.path.size() > best->path.size())) best = &v;
    }
    return best;
}

const Volume* SimVolumes::volumeAt(const std::string& path) const {
    // Empty and relative paths lie on no volume.
    if (path.empty() || path[0] != '/') return nullptr;
    const Volume* v = volumeOf(path);
    // Under /Volumes only mounted volumes exist.
    if (!v || (v->path == "/" && path.rfind("/Volumes/", 0) == 0)) return nullptr;
    return v;
}

OSStatus SimVolumes::FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) {
    if (!path || !ref) return fnfErr;
    const Volume* v = volumeAt(path);
    if (!v) return fnfErr;
    *ref = FSRef{};
    // The reference number goes into the first bytes of the opaque FSRef, where FSGetCatalogInfo
    // reads it back.
    std::memcpy(ref->hidden.data(), &v->refNum, sizeof v->refNum);
    if (isDirectory) *isDirectory = true;
    return noErr;
}

OSErr SimVolumes::FSGetCatalogInfo(const FSRef& ref, std::uint32_t, FSCatalogInfo* info) {
    FSVolumeRefNum refNum = 0;
    std::memcpy(&refNum, ref.hidden.data(), sizeof refNum);
    if (!info) return static_cast<OSErr>(-50);
    info->volume = refNum;
    return static_cast<OSErr>(noErr);
}

OSStatus SimVolumes::FSGetVolumeParms(FSVolumeRefNum volume, GetVolParmsInfoBuffer* buffer, std::size_t size) {
    if (volumeParmsResult != noErr) return volumeParmsResult;
    // A missing buffer, or one smaller than the fields up to the device ID, fails with -50.
    if (!buffer || size < kVolParmsSizeThroughDeviceID) return -50;
    auto it = std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume& v) { return v.refNum == volume; });
    if (it == volumes_.end()) return nsvErr;
    *buffer = GetVolParmsInfoBuffer{};
    buffer->vMVersion = 4;
    // The pointer refers to the list node's string and stays valid until that volume is unmounted;
    // a volume without a device name gives a null pointer.
    buffer->vMDeviceID = it->deviceName.empty() ? nullptr : const_cast<char*>(it->deviceName.c_str());
    return noErr;
}

std::vector<std::string> SimVolumes::mountedRemovableMedia() {
    std::vector<std::string> out;
    for (const auto& v : volumes_)
        if (v.removable) out.push_back(v.path);
    return out;
}

}  // namespace kvr8::mac::sim
