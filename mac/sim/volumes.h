// The stand-in's mounted volumes: what the workspace lists and announces, and what the
// File Manager says of a path (its volume and that volume's device name).
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "mac/platform/cocoa.h"
#include "mac/platform/core_services.h"
#include "mac/sim/poster.h"

namespace kvr8::mac::sim {

class SimNotificationCenter : public NotificationCenter {
public:
    explicit SimNotificationCenter(MainThreadPoster& mainThread) : mainThread_(mainThread) {}
    void addObserver(const void* observer, std::function<void(const Notification&)> selector,
                     const std::string& name) override;
    void removeObserver(const void* observer) override;
    // Delivered on the run loop.
    void post(const Notification& n);
    std::size_t observerCount() const { return observers_.size(); }

private:
    struct Observer {
        const void* observer;
        std::string name;
        std::function<void(const Notification&)> selector;
    };
    MainThreadPoster& mainThread_;
    std::vector<Observer> observers_;
};

struct Volume {
    std::string path;        // "/Volumes/CARD"
    std::string deviceName;  // "disk2s1"; empty for a volume without one (a network volume)
    bool removable = true;
    FSVolumeRefNum refNum = 0;
};

class SimVolumes : public CoreServices, public Workspace {
public:
    explicit SimVolumes(MainThreadPoster& mainThread);

    // Mounts a volume and, unless told not to (a volume already there at start),
    // announces it (NSDevicePath = path) through the run loop.
    void mount(const std::string& path, const std::string& deviceName, bool removable = true, bool announce = true);
    void unmount(const std::string& path);
    // Unmounts every volume of a whole disk ("disk2": disk2, disk2s1, ...).
    void unmountDisk(const std::string& wholeDisk);
    bool mounted(const std::string& path) const;
    // The mounted volume a path lies on, or none when nothing exists at the path.
    const Volume* volumeAt(const std::string& path) const;

    OSStatus volumeParmsResult = noErr;  // forced FSGetVolumeParms failure

    // CoreServices
    OSStatus FSPathMakeRef(const char* path, FSRef* ref, bool* isDirectory) override;
    OSErr FSGetCatalogInfo(const FSRef& ref, std::uint32_t whichInfo, FSCatalogInfo* info) override;
    OSStatus FSGetVolumeParms(FSVolumeRefNum volume, GetVolParmsInfoBuffer* buffer, std::size_t size) override;

    // Workspace
    NotificationCenter& notificationCenter() override { return center_; }
    std::vector<std::string> mountedRemovableMedia() override;

private:
    const Volume* volumeOf(const std::string& path) const;

    SimNotificationCenter center_;
    std::list<Volume> volumes_;  // stable addresses: vMDeviceID points into them
    FSVolumeRefNum nextRef_ = -100;
};

}  // namespace kvr8::mac::sim
