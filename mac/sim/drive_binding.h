// The emulated drive as the registry and the workspace show it: while the drive is on
// the bus, a USB device entry with its ids, an interface, the driver entry (bound to that
// appearance of the drive) and the whole-disk media; while a card is in as well, the
// card's volume mounted a moment later. Leaving takes all of it away.
#pragma once

#include <functional>
#include <string>

#include "emulator/drive_emulator.h"
#include "mac/sim/registry.h"
#include "mac/sim/volumes.h"

namespace kvr8::mac::sim {

struct SimOptions {
    std::string diskName = "disk2";                    // the drive's whole disk
    std::string cardVolumePath = "/Volumes/KVR8CARD";  // its card's volume
    bool autoMountCard = true;                         // mount it while drive and card are there
    double cardMountDelaySeconds = 1.0;                // after the card or the drive arrives
};

class DriveBinding : private emulator::BusObserver {
public:
    // Runs work after a delay on the main thread (the card's mount).
    using Later = std::function<void(double seconds, std::function<void()> work)>;

    // Publishes a drive already on the bus at once, its card's volume as already mounted.
    DriveBinding(emulator::DriveEmulator& drive, SimRegistry& registry, SimVolumes& volumes, SimOptions options,
                 Later later);
    ~DriveBinding() override;
    DriveBinding(const DriveBinding&) = delete;
    DriveBinding& operator=(const DriveBinding&) = delete;

    bool driveRegistered() const { return driverEntry_ != 0 && registry_.registered(driverEntry_); }
    const SimOptions& options() const { return options_; }

private:
    void onDriveLeft(emulator::InstanceId instance, emulator::TimeUs atUs) override;
    void onDriveArrived(emulator::InstanceId instance, emulator::TimeUs atUs) override;
    void onCardChanged(bool present, emulator::TimeUs atUs) override;
    void publish(emulator::InstanceId instance);
    void scheduleCardMount();

    emulator::DriveEmulator& drive_;
    SimRegistry& registry_;
    SimVolumes& volumes_;
    SimOptions options_;
    Later later_;
    EntryId usbEntry_ = 0;
    EntryId driverEntry_ = 0;
};

}  // namespace kvr8::mac::sim
