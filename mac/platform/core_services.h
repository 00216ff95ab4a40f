// The File Manager calls through which a mounted volume's path leads to its device name.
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
    virtual OSStatus FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) = 0;
    virtual OSErr FSGetCatalogInfo(const FSRef& ref, std::uint32_t whichInfo, FSCatalogInfo* catalogInfo) = 0;
    virtual OSStatus FSGetVolumeParms(FSVolumeRefNum volume, GetVolParmsInfoBuffer* buffer,
                                      std::size_t bufferSize) = 0;
};

}  // namespace kvr8::mac
