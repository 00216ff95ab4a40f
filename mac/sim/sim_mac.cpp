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
      defaultCenter_(runLoop),
      binding_(drive, registry, volumes, std::move(options), [this](double seconds, std::function<void()> work) {
          // Schedules the work on the run loop at the current virtual time plus the delay, rounded
          // to whole microseconds: 0.25 s becomes now + 250000.
          runLoop.post(clock.nowUs() + static_cast<std::uint64_t>(seconds * 1e6 + 0.5), std::move(work));
      }) {}

SimMac::~SimMac() = default;

bool SimMac::loadBundleFromHostFolder(const std::string& hostAppFolder, std::string* error) {
    namespace fs = std::filesystem;
    if (!bundle.loadFromHostFolder(hostAppFolder, error)) return false;
    std::error_code ec;
    // A missing Resources folder sets ec and yields no entries, so the bundle still counts as
    // loaded.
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

}  // namespace kvr8::mac::sim
