// The macOS program on its stand-in: a drive (emulated) behind the stand-in registry,
// the bundle with the program's own Info.plist and strings, an update data file built
// in test code, and the controller launched the way the program launches it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator/drive_emulator.h"
#include "mac/sim/sim_mac.h"
#include "mac/ui/main_window.h"
#include "mac/update_controller.h"
#include "package/byte_order.h"
#include "package/module_table.h"

namespace kvr8::mac::test {

// One module-table entry: the slot it fills, how many pattern bytes it carries, and the version
// text copied into its descriptor.
struct Module {
    std::size_t slot;
    std::size_t size;
    std::string version;
};

// Gives deterministic data, so different slots and sizes yield different bytes and checksums. For
// example, slot 1 at i 1 gives 31+7 = 38, and slot 0 at i 256 gives (7936+1) & 0xFF = 1.
inline std::uint8_t patternByte(std::size_t slot, std::size_t i) {
    return static_cast<std::uint8_t>((i * 31 + slot * 7 + (i >> 8)) & 0xFF);
}

// An update data file: header, then each module's data; checksums by a plain loop.
inline std::vector<std::uint8_t> makeVdt(const std::vector<Module>& modules) {
    // The header starts zero-filled, so the 13-character header string copied without its NUL ends
    // on a zero byte. The first module's data then starts at kHeaderSize.
    std::vector<std::uint8_t> file(package::kHeaderSize, 0);
    const std::string header = "KVR8VerupFile";
    std::copy(header.begin(), header.end(), file.begin());
    // Every descriptor gets its slot index in its first four bytes, little-endian, including slots
    // that no module in the list fills.
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        storeLE32(&file[package::kModuleTableOffset + slot * package::kDescriptorSize], static_cast<std::uint32_t>(slot));
    for (const auto& m : modules) {
        std::uint8_t* d = &file[package::kModuleTableOffset + m.slot * package::kDescriptorSize];
        std::uint32_t sum = 0;
        // The data offset is the file's size before the module's bytes are appended, so modules
        // are laid out in the order of the list.
        const std::size_t offset = file.size();
        for (std::size_t i = 0; i < m.size; ++i) {
            file.push_back(patternByte(m.slot, i));
            sum += file.back();
        }
        // The pointer is fetched again because push_back may have reallocated the vector, leaving
        // the earlier d dangling.
        d = &file[package::kModuleTableOffset + m.slot * package::kDescriptorSize];
        storeLE32(d + package::descriptor::kDataOffset, static_cast<std::uint32_t>(offset));
        storeLE32(d + package::descriptor::kDataSize, static_cast<std::uint32_t>(m.size));
        // The checksum is the byte sum truncated to its low 16 bits.
        storeLE32(d + package::descriptor::kChecksum, sum & 0xFFFF);
        // The version is copied without a terminator; the rest of the field stays at the zero
        // fill.
        std::copy(m.version.begin(), m.version.end(), d + package::descriptor::kVersion);
    }
    return file;
}

// Nine small modules; ROOTFS carries the update version "2.00".
inline std::vector<Module> newModules() {
    std::vector<Module> m;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        m.push_back({slot, 100 + 13 * slot, slot == package::kSlotRootfs ? "2.00-rootfs" : "2.00"});
    return m;
}

// What the drive holds before the update: other versions of the same modules.
inline std::vector<Module> oldModules() {
    std::vector<Module> m;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        m.push_back({slot, 90 + 11 * slot, slot == package::kSlotRootfs ? "1.50-rootfs" : "1.50"});
    return m;
}

inline std::string readSourceFile(const std::string& relative) {
    // KVR8_MAC_RESOURCES_DIR must be defined at build time. A file that cannot be opened gives an
    // empty string, which the parsers refuse.
    std::ifstream in(std::string(KVR8_MAC_RESOURCES_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Matches the file name that the shipped Info.plist gives under kVerupFileKey (asserted in
// resources_test).
constexpr char kVdtName[] = "KVR8Update.vdt";

struct MacWorld {
    // Defaults: a drive present, old modules in flash, English, no card. The controller is not
    // created until launch(), so a test can change the bundle, files or drive faults in between.
    explicit MacWorld(bool drivePresent = true, const std::vector<Module>& flash = oldModules(),
                      std::string language = "en", bool cardPresent = false) {
        emulator::DriveConfig config;
        config.present = drivePresent;
        config.cardPresent = cardPresent;
        config.progressReading = emulator::ProgressReading::Mac;
        mac = std::make_unique<sim::SimMac>(config);
        const auto flashBytes = makeVdt(flash);
        mac->drive.loadFlashFromPackage(flashBytes.data(), flashBytes.size());
        std::string error;
        // EXPECT is used rather than ASSERT, so a failed load is reported while construction
        // carries on.
        EXPECT_TRUE(mac->bundle.loadInfoPlist(readSourceFile("Info.plist"), &error)) << error;
        EXPECT_TRUE(mac->bundle.loadStrings("en", readSourceFile("en.lproj/Localizable.strings"), &error)) << error;
        EXPECT_TRUE(mac->bundle.loadStrings("ja", readSourceFile("ja.lproj/Localizable.strings"), &error)) << error;
        mac->bundle.setLanguage(language);
        putVdt(makeVdt(newModules()));
    }

    std::string vdtPath() const { return mac->bundle.resourcesPath() + "/" + kVdtName; }
    void putVdt(std::vector<std::uint8_t> bytes) { mac->files.put(vdtPath(), std::move(bytes)); }
    void removeVdt() { mac->files.remove(vdtPath()); }

    // init, awakeFromNib, applicationWillFinishLaunching, then the first events.
    void launch() {
        // Calls follow the program's launch order. runPending then delivers whatever the launch
        // queued, such as the first drive read, before the test looks at the window.
        controller = std::make_unique<UpdateController>(mac->platform(), window);
        controller->awakeFromNib();
        controller->applicationWillFinishLaunching();
        mac->runLoop.runPending();
    }

    // Looks up the bundle's current language. lines joins two texts with a newline, the form used
    // by two-line statuses.
    std::string text(const char* key) const { return mac->bundle.localizedStringForKey(key, "", ""); }
    std::string lines(const char* first, const char* second) const { return text(first) + "\n" + text(second); }
    std::string status() const { return window.statusMsg.string(); }
    bool buttonEnabled() const { return window.execBtn.isEnabled(); }
    // The highlighted step (1 to 6), 0 for none, -1 for more than one.
    int highlightedStep() {
        int step = 0;
        auto labels = window.stepLabels();
        for (std::size_t i = 0; i < labels.size(); ++i) {
            // A label counts as highlighted when its colour is ControlText. Index 5 alone gives
            // step 6, and a second highlighted label returns -1 at once.
            if (labels[i]->textColor() != ui::TextColor::ControlText) continue;
            if (step) return -1;
            step = static_cast<int>(i) + 1;
        }
        return step;
    }
    void runFor(double seconds) { mac->runLoop.runFor(seconds); }
    std::uint64_t nowUs() { return mac->clock.nowUs(); }

    // The drive's commands since the trace was cleared, as "E1", "E4/1", "TUR", "INQ".
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        // Each trace entry is named with Selector naming, which is the form count compares
        // against.
        for (const auto& e : mac->drive.trace()) out.push_back(e.name(emulator::Naming::Selector));
        return out;
    }
    std::size_t count(const std::string& command) const {
        const auto c = commands();
        // Counts whole-name matches only, so "E4" never matches "E4/0".
        return static_cast<std::size_t>(std::count(c.begin(), c.end(), command));
    }

    // The members are destroyed in reverse order. The controller therefore goes first, while the
    // platform and window it was built with still exist.
    std::unique_ptr<sim::SimMac> mac;
    ui::MainWindow window;
    std::unique_ptr<UpdateController> controller;
};

}  // namespace kvr8::mac::test
