// The whole stand-in platform of the macOS program on one virtual clock: the emulated
// drive published in the registry (USB device → interface → driver entry → whole-disk
// media) while it is on the bus, its card's volume mounted while a card is in, the
// workspace, the bundle, the run loop, the application and the open panel.
#pragma once

#include <memory>
#include <string>

#include "emulator/drive_emulator.h"
#include "mac/platform.h"
#include "mac/sim/application.h"
#include "mac/sim/bundle.h"
#include "mac/sim/drive_binding.h"
#include "mac/sim/registry.h"
#include "mac/sim/run_loop.h"
#include "mac/sim/volumes.h"
#include "package/memory_file_system.h"
#include "update/clock.h"

namespace kvr8::mac::sim {

class SimMac : public Cocoa {
public:
    explicit SimMac(emulator::DriveConfig config = {}, SimOptions options = {});
    ~SimMac() override;

    Platform platform() { return Platform{*this, registry, volumes, files, clock}; }

    // Cocoa
    Bundle& mainBundle() override { return bundle; }
    Application& sharedApplication() override { return application; }
    RunLoop& currentRunLoop() override { return runLoop; }
    Workspace& sharedWorkspace() override { return volumes; }
    NotificationCenter& defaultCenter() override { return defaultCenter_; }
    OpenPanel& openPanel() override { return panel; }

    // The bundle from an application folder on the host: its Info.plist and strings, and
    // its resource files copied into the stand-in's files under the bundle's path.
    bool loadBundleFromHostFolder(const std::string& hostAppFolder, std::string* error = nullptr);

    // Another USB mass-storage device with a whole disk (e.g. a stick with "disk3").
    EntryId addOtherUsbDisk(std::int32_t vendor, std::int32_t product, const std::string& diskName);
    bool driveRegistered() const { return binding_.driveRegistered(); }
    const SimOptions& options() const { return binding_.options(); }

    update::ManualClock clock;
    emulator::DriveEmulator drive;
    SimRunLoop runLoop;
    SimRegistry registry;
    SimVolumes volumes;
    package::MemoryFileSystem files;
    SimBundle bundle;
    SimApplication application;
    SimOpenPanel panel;

private:
    SimNotificationCenter defaultCenter_;
    DriveBinding binding_;
};

}  // namespace kvr8::mac::sim
