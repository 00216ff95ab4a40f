/*
 * Answers the File Manager's volume calls from statfs. FSPathMakeRef finds the mounted file system
 * that holds a path, looks up or adds its entry in volumes_ by mount path, and packs that entry's
 * reference number into the FSRef. FSGetCatalogInfo reads the number back out, and
 * FSGetVolumeParms turns it into the volume's disk name. A ref therefore works in the later calls
 * only while its entry is still in volumes_.
 */
#include "mac/darwin/darwin_core_services.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "mac/darwin/system_api.h"

namespace kvr8::mac::darwin {

namespace {

constexpr char kDevicePrefix[] = "/dev/";
// Returned for a null out-pointer or a buffer that is too small.
constexpr OSErr kParamErr = -50;

// A fixed-size name field of statfs as text, however it ends.
std::string fieldText(const char* field, std::size_t size) {
    // The search is bounded by size, so a field that fills its array with no terminator yields all
    // size bytes.
    const char* end = static_cast<const char*>(std::memchr(field, '\0', size));
    return std::string(field, end ? static_cast<std::size_t>(end - field) : size);
}

}  // namespace

OSStatus DarwinCoreServices::FSPathMakeRef(const char* path, FSRef* ref, bool*) {
    // Null arguments and relative paths are refused before statfs is ever called.
    if (!path || !ref || path[0] != '/') return fnfErr;
    struct statfs fs;
    std::memset(&fs, 0, sizeof fs);
    if (::statfs(path, &fs) != 0) return fnfErr;
    const std::string mountPath = fieldText(fs.f_mntonname, sizeof fs.f_mntonname);
    const std::string from = fieldText(fs.f_mntfromname, sizeof fs.f_mntfromname);
    // Only a file system mounted from a device node has a disk name ("/dev/disk2s1");
    // network and synthetic ones ("//user@server/share", "map auto_home") have none.
    const std::size_t prefix = sizeof kDevicePrefix - 1;
    // For example, "/dev/disk2s1" gives "disk2s1", while "map auto_home" gives "". The compare is
    // safe on a from shorter than the prefix.
    const std::string device = from.compare(0, prefix, kDevicePrefix) == 0 ? from.substr(prefix) : std::string();

    auto it = std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume& v) { return v.mountPath == mountPath; });
    // The lookup is by mount path. A matching path with a different device means the old entry is
    // dropped, so refs made for it now get nsvErr.
    if (it == volumes_.end() || it->deviceName != device) {
        // New here, or another file system mounted where one was: a volume of its own.
        if (it != volumes_.end()) volumes_.erase(it);
        // Numbers count down and are never reused: -100, then -101, and so on.
        volumes_.push_back(Volume{mountPath, device, nextRef_--});
        it = std::prev(volumes_.end());
    }
    *ref = FSRef{};
    // Only the first bytes of hidden carry the number; the rest stay zero from the reset above.
    std::memcpy(ref->hidden.data(), &it->refNum, sizeof it->refNum);
    return noErr;
}

OSErr DarwinCoreServices::FSGetCatalogInfo(const FSRef& ref, std::uint32_t, FSCatalogInfo* catalogInfo) {
    if (!catalogInfo) return kParamErr;
    FSVolumeRefNum refNum = 0;
    std::memcpy(&refNum, ref.hidden.data(), sizeof refNum);
    // Also covers a ref whose volume was since replaced.
    if (!find(refNum)) return static_cast<OSErr>(nsvErr);
    catalogInfo->volume = refNum;
    return static_cast<OSErr>(noErr);
}

OSStatus DarwinCoreServices::FSGetVolumeParms(FSVolumeRefNum volume, GetVolParmsInfoBuffer* buffer,
                                              std::size_t bufferSize) {
    if (!buffer || bufferSize < kVolParmsSizeThroughDeviceID) return kParamErr;
    const Volume* v = find(volume);
    if (!v) return nsvErr;
    *buffer = GetVolParmsInfoBuffer{};
    buffer->vMVersion = 4;
    // Points into the list element's string, which stays put while the entry is kept. A volume
    // with no device gives null.
    buffer->vMDeviceID = v->deviceName.empty() ? nullptr : const_cast<char*>(v->deviceName.c_str());
    return noErr;
}

const DarwinCoreServices::Volume* DarwinCoreServices::find(FSVolumeRefNum refNum) const {
    auto it = std::find_if(volumes_.begin(), volumes_.end(), [&](const Volume& v) { return v.refNum == refNum; });
    return it == volumes_.end() ? nullptr : &*it;
}

}  // namespace kvr8::mac::darwin
