// The File Manager calls through which a mounted volume's path leads to its device name:
// a path → its volume (a reference number) → the volume's parameters, whose vMDeviceID is
// the BSD name of the volume's disk ("disk2s1"), or null for a volume without one (a
// network volume). The stand-in (mac/sim/) answers from its volumes; the system backend
// (mac/darwin/) answers the same questions with statfs, since the File Manager calls are
// deprecated: the program sees the same answers from both.
//
// Main thread only; no entry throws; every failure is an OSStatus / OSErr code. The names
// are the program's own (members of CoreServices, types in this namespace), so they never
// meet the system's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvr8::mac {

using OSStatus = std::int32_t;
using OSErr = std::int16_t;
using FSVolumeRefNum = std::int16_t;

constexpr OSStatus noErr = 0;
constexpr OSStatus fnfErr = -43;
constexpr OSStatus nsvErr = -35;

struct FSRef {
    std::array<std::uint8_t, 80> hidden{};
};

constexpr std::uint32_t kFSCatInfoGettableInfo = 0x0003FFFF;

struct FSCatalogInfo {
    FSVolumeRefNum volume = 0;
};

// The volume parameters, up to the device identifier; the program reads only vMDeviceID,
// which points to the volume's disk name (e.g. "disk2s1") as a NUL-terminated string, or
// is null for a volume without one (a network volume).
struct GetVolParmsInfoBuffer {
    std::int16_t vMVersion = 0;
    std::int32_t vMAttrib = 0;
    void* vMLocalHand = nullptr;
    std::int32_t vMServerAdr = 0;
    std::int32_t vMVolumeGrade = 0;
    std::int16_t vMForeignPrivID = 0;
    std::int32_t vMExtendedAttributes = 0;
    void* vMDeviceID = nullptr;
};
// The size passed to FSGetVolumeParms: every field up to and including vMDeviceID.
constexpr std::size_t kVolParmsSizeThroughDeviceID = sizeof(GetVolParmsInfoBuffer);

class CoreServices {
public:
    virtual ~CoreServices() = default;
    // FSPathMakeRef: a reference to the existing file or folder at the absolute `path`
    // (the caller's, nothing to release); fnfErr when there is none. `isDirectory` may be
    // null; the statfs form does not tell and leaves it as it is.
    virtual OSStatus FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) = 0;
    // FSGetCatalogInfo: of what is asked in `whichInfo`, the program reads only the volume
    // the reference lies on; nsvErr for a reference to no known volume.
    virtual OSErr FSGetCatalogInfo(const FSRef& ref, std::uint32_t whichInfo, FSCatalogInfo* catalogInfo) = 0;
    // FSGetVolumeParms: the volume's parameters, up to `bufferSize` bytes of them
    // (kVolParmsSizeThroughDeviceID). vMDeviceID points into storage of the implementation
    // that stays valid until the next call; nsvErr for no known volume.
    virtual OSStatus FSGetVolumeParms(FSVolumeRefNum volume, GetVolParmsInfoBuffer* buffer,
                                      std::size_t bufferSize) = 0;
};

}  // namespace kvr8::mac
