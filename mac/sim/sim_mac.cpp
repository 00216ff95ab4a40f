#include "mac/sim/sim_mac.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kvr8::mac::sim {

SimMac::SimMac(emulator::DriveConfig config, SimOptions options)
    : drive(std::move(config)),
      runLoop(clock, drive),
      registry(clock, drive, runLoop),
      volumes(runLoop),
      bundle(files),
      application(clock),
      options_(std::move(options)),
      defaultCenter_(runLoop) {
    if (drive.present()) {
        publishDrive(drive.instance());
        if (options_.autoMountCard && drive.cardPresent())
            volumes.mount(options_.cardVolumePath, options_.diskName + "s1", true, false);
    }
    drive.addObserver(this);
}

SimMac::~SimMac() { drive.removeObserver(this); }

void SimMac::publishDrive(emulator::InstanceId instance) {
    usbEntry_ = registry.addEntry("IOUSBDevice", kRootEntry,
                                  {{"idVendor", std::int64_t{drive.usbVendorId()}},
                                   {"idProduct", std::int64_t{drive.usbProductId()}},
                                   {"USB Product Name", std::string("TL-KVR8")}});
    const EntryId intf = registry.addEntry("IOUSBInterface", usbEntry_, {{"bInterfaceNumber", std::int64_t{0}}});
    driverEntry_ = registry.addEntry(kDriverClass, intf, {{"PIO IN DataLength", std::string("Fixed")}}, instance);
    registry.addEntry("IOMedia", driverEntry_,
                      {{"Whole", true}, {"BSD Name", options_.diskName}, {"Removable", true}});
}

bool SimMac::loadBundleFromHostFolder(const std::string& hostAppFolder, std::string* error) {
    namespace fs = std::filesystem;
    if (!bundle.loadFromHostFolder(hostAppFolder, error)) return false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(hostAppFolder) / "Contents" / "Resources", ec)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        files.put(bundle.resourcesPath() + "/" + entry.path().filename().string(), std::move(bytes));
    }
    return true;
}

EntryId SimMac::addOtherUsbDisk(std::int32_t vendor, std::int32_t product, const std::string& diskName) {
    const EntryId usb = registry.addEntry("IOUSBDevice", kRootEntry,
                                          {{"idVendor", std::int64_t{vendor}}, {"idProduct", std::int64_t{product}}});
    const EntryId storage = registry.addEntry("IOUSBMassStorageClass", usb, {});
    registry.addEntry("IOMedia", storage, {{"Whole", true}, {"BSD Name", diskName}, {"Removable", true}});
    return usb;
}

void SimMac::onDriveLeft(emulator::InstanceId, emulator::TimeUs) {
    if (usbEntry_) registry.terminateEntry(usbEntry_);
    usbEntry_ = driverEntry_ = 0;
    volumes.unmountDisk(options_.diskName);
}

void SimMac::onDriveArrived(emulator::InstanceId instance, emulator::TimeUs) {
    publishDrive(instance);
    scheduleCardMount();
}

void SimMac::onCardChanged(bool present, emulator::TimeUs) {
    if (present) scheduleCardMount();
    else volumes.unmountDisk(options_.diskName);
}

void SimMac::scheduleCardMount() {
    if (!options_.autoMountCard) return;
    const std::uint64_t at = clock.nowUs() + static_cast<std::uint64_t>(options_.cardMountDelaySeconds * 1e6 + 0.5);
    runLoop.post(at, [this] {
        if (drive.present() && drive.cardPresent())
            volumes.mount(options_.cardVolumePath, options_.diskName + "s1");
    });
}

}  // namespace kvr8::mac::sim
