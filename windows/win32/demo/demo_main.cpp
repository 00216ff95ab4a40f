// KVR8UpdateDemo.exe: the real program and window, with the drive emulator behind E: so
// that a whole update can be watched under Wine. The drive starts with older firmware
// than the package's update data file, and flashes and restarts in short times.
//
//   KVR8UpdateDemo.exe [--auto] [--close-after MS]
//     --auto            press the button by itself once it is enabled
//     --close-after MS  close the window MS milliseconds after the update finished
// KVR8_DEMO_AUTO=1 in the environment works like --auto.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "package/ifo_file.h"
#include "windows/ifo_reader.h"
#include "windows/program.h"
#include "windows/win32/demo/demo_platform.h"

namespace {

using namespace kvr8;

// What the drive holds before the update: older texts and other checksums in every slot.
constexpr char kOldVersion[] = "0.90";

emulator::DriveConfig demoDrive() {
    emulator::DriveConfig config;
    config.commandUs = 1000;
    config.transferUsPerMiB = 25000;
    config.writeBaseUs = 400000;
    config.writeUsPerMiB = 200000;
    config.restartAwayUs = 2000000;
    return config;
}

// The package's update data file, read the way the program finds it.
std::vector<std::uint8_t> packageBytes(windows::Platform& platform) {
    const std::string dir = platform.currentDirectory();
    const auto name = windows::GetIfoFileKeyData(platform, package::ifoFilePath(dir), package::kIfoSection,
                                                 package::kIfoKey);
    if (!name) return {};
    auto file = platform.fileSystem().open(package::verupFilePath(dir, *name));
    if (!file) return {};
    const auto size = file->size();
    if (!size || *size > 256u * 1024 * 1024) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
    if (!package::readExactly(*file, 0, bytes.data(), bytes.size())) return {};
    return bytes;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    windows::win32::demo::DemoOptions options;
    for (int i = 1; i < __argc; ++i) {
        if (std::strcmp(__argv[i], "--auto") == 0) options.autoPress = true;
        else if (std::strcmp(__argv[i], "--close-after") == 0 && i + 1 < __argc)
            options.closeDelayMs = static_cast<unsigned>(std::strtoul(__argv[++i], nullptr, 10));
    }
    if (const char* env = std::getenv("KVR8_DEMO_AUTO"); env && std::strcmp(env, "1") == 0) options.autoPress = true;

    emulator::DriveEmulator drive(demoDrive());
    windows::win32::demo::DemoPlatform platform(drive, options);
    const std::vector<std::uint8_t> bytes = packageBytes(platform);
    if (!bytes.empty() && drive.loadFlashFromPackage(bytes.data(), bytes.size())) {
        for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) {
            const emulator::FlashModule m = drive.flashModule(slot);
            drive.setFlashModule(slot, (m.checksum + 1) & 0xFFFF, kOldVersion);
        }
    }
    return windows::KVR8UpdateMain(platform);
}
