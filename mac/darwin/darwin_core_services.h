// The volume side of the seam over the system: a path's volume and that volume's BSD disk
// name, answered with statfs(2) (the mounted file system's f_mntfromname, "/dev/disk2s1")
// in place of the deprecated File Manager calls. A volume is numbered the first time a
// path on it is seen (-100, -101, ... like the File Manager's reference numbers) and keeps
// its number while it stays mounted where it was. Main thread only.
#pragma once

#include <list>
#include <string>

#include "mac/platform/core_services.h"

namespace kvr8::mac::darwin {

class DarwinCoreServices : public CoreServices {
public:
    OSStatus FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) override;
    OSErr FSGetCatalogInfo(const FSRef& ref, std::uint32_t whichInfo, FSCatalogInfo* catalogInfo) override;
    OSStatus FSGetVolumeParms(FSVolumeRefNum volume, GetVolParmsInfoBuffer* buffer, std::size_t bufferSize) override;

private:
    struct Volume {
        std::string mountPath;   // f_mntonname
        std::string deviceName;  // "disk2s1"; empty for a file system not on a device
        FSVolumeRefNum refNum = 0;
    };
    const Volume* find(FSVolumeRefNum refNum) const;

    std::list<Volume> volumes_;  // stable addresses: vMDeviceID points into them
    FSVolumeRefNum nextRef_ = -100;
};

}  // namespace kvr8::mac::darwin
