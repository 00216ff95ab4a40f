#include "mac/sim/drive_binding.h"

namespace kvr8::mac::sim {

DriveBinding::DriveBinding(emulator::DriveEmulator& drive, SimRegistry& registry, SimVolumes& volumes,
                           SimOptions options, Later later)
    : drive_(drive), registry_(registry), volumes_(volumes), options_(std::move(options)), later_(std::move(later)) {
    if (drive_.present()) {
        publish(drive_.instance());
        // A card already in at construction is mounted at once, without the delay a later arrival
        // gets.
        if (options_.autoMountCard && drive_.cardPresent())
            volumes_.mount(options_.cardVolumePath, options_.diskName + "s1", true, false);
    }
    drive_.addObserver(this);
}

DriveBinding::~DriveBinding() { drive_.removeObserver(this); }

void DriveBinding::publish(emulator::InstanceId instance) {
    usbEntry_ = registry_.addEntry("IOUSBDevice", kRootEntry,
                                   {{"idVendor", std::int64_t{drive_.usbVendorId()}},
                                    {"idProduct", std::int64_t{drive_.usbProductId()}},
                                    {"USB Product Name", std::string("TL-KVR8")}});
    const EntryId intf = registry_.addEntry("IOUSBInterface", usbEntry_, {{"bInterfaceNumber", std::int64_t{0}}});
    driverEntry_ = registry_.addEntry(kDriverClass, intf, {{"PIO IN DataLength", std::string("Fixed")}}, instance);
    registry_.addEntry("IOMedia", driverEntry_,
                       {{"Whole", true}, {"BSD Name", options_.diskName}, {"Removable", true}});
}

void DriveBinding::onDriveLeft(emulator::InstanceId, emulator::TimeUs) {
    // Only the chain's root, the USB device entry, is terminated; both ids are zeroed so
    // driveRegistered answers false.
    if (usbEntry_) registry_.terminateEntry(usbEntry_);
    usbEntry_ = driverEntry_ = 0;
    volumes_.unmountDisk(options_.diskName);
}

void DriveBinding::onDriveArrived(emulator::InstanceId instance, emulator::TimeUs) {
    publish(instance);
    scheduleCardMount();
}

void DriveBinding::onCardChanged(bool present, emulator::TimeUs) {
    if (present) scheduleCardMount();
    else volumes_.unmountDisk(options_.diskName);
}

void DriveBinding::scheduleCardMount() {
    // Without a Later, no delayed mount happens.
    if (!options_.autoMountCard || !later_) return;
    // Checked again when the work runs, so a drive or card gone during the delay mounts nothing;
    // the work holds this, so the binding must outlive it.
    later_(options_.cardMountDelaySeconds, [this] {
        if (drive_.present() && drive_.cardPresent())
            volumes_.mount(options_.cardVolumePath, options_.diskName + "s1");
    });
}

}  // namespace kvr8::mac::sim
