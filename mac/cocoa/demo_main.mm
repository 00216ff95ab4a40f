// KVR8UpdateMacDemo: KVR8UpdateMac with real AppKit and the emulated drive, as
// KVR8UpdateDemo.exe is on Windows. The drive is the emulated one behind the stand-in I/O
// Kit registry and volumes, on the real clock: its scheduled happenings (the return after
// a restart) are brought along by a repeating timer, and every registry call brings them
// along first. The program itself is the one KVR8UpdateMac runs (launched_program.h).
//
//   KVR8UpdateMacDemo [--self-drive | --cancel-chooser | --posted-mounts] [--hold <seconds>]
//                     [--no-drive]
//
// --self-drive runs an update on its own and quits with 0 when it ended well;
// --cancel-chooser cancels the service mode's file chooser as soon as it opens and checks
// what the window says then; --posted-mounts takes the system's workspace and checks the
// window's answer to its mount notifications (see self_drive.h); --no-drive starts with
// the drive unplugged. GNUstep's own "-Name value" arguments (-NSLanguages '(ja)', fonts)
// pass through as user defaults.
#import "mac/cocoa/compat.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "mac/cocoa/cocoa_platform.h"
#include "mac/cocoa/launched_program.h"
#include "mac/cocoa/self_drive.h"
#include "mac/cocoa/steady_clock.h"
#include "mac/settings_keys.h"
#include "mac/sim/drive_binding.h"
#include "mac/sim/registry.h"
#include "mac/sim/volumes.h"
#include "package/file_access.h"
#include "package/module_table.h"

namespace {

using namespace kvr8;

struct Options {
    bool selfDrive = false;
    bool cancelChooser = false;
    bool postedMounts = false;
    bool drivePresent = true;
    double holdSeconds = 1.0;
};

bool parseOptions(int argc, const char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--self-drive") {
            options.selfDrive = true;
        } else if (arg == "--cancel-chooser") {
            options.cancelChooser = true;
        } else if (arg == "--posted-mounts") {
            options.postedMounts = true;
        } else if (arg == "--no-drive") {
            options.drivePresent = false;
        } else if (arg == "--hold" && i + 1 < argc) {
            options.holdSeconds = std::atof(argv[++i]);
        } else if (arg.compare(0, 2, "--") == 0) {
            return false;
        } else if (arg.compare(0, 1, "-") == 0 && i + 1 < argc) {
            ++i;  // a user default and its value
        }
    }
    return true;
}

// The emulated drive: quick flash writes and restarts, so that a run takes seconds; its
// flash holds the bundle's update data file with the last two modules one version older.
emulator::DriveConfig driveConfig(bool present) {
    emulator::DriveConfig config;
    config.present = present;
    config.progressReading = emulator::ProgressReading::Mac;
    config.writeBaseUs = 1000000;
    config.writeUsPerMiB = 1000000;
    config.restartAwayUs = 1000000;
    return config;
}

constexpr char kOlderVersion[] = "1.00";
constexpr std::size_t kSlotKernel = 7;  // KERNEL, written under step 3; ROOTFS under step 4

void loadOlderFirmware(emulator::DriveEmulator& drive, mac::Bundle& bundle) {
    const mac::PropertyValue name = bundle.infoDictionaryObject(mac::settings::kVerupFileKey);
    const std::string* fileName = mac::stringValue(name);
    const auto path = fileName ? bundle.pathForResource(*fileName, "") : std::nullopt;
    if (!path) return;
    std::ifstream in(*path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    if (!drive.loadFlashFromPackage(bytes.data(), bytes.size(), &error)) {
        std::fprintf(stderr, "KVR8UpdateMac: the drive's flash: %s\n", error.c_str());
        return;
    }
    for (std::size_t slot : {kSlotKernel, package::kSlotRootfs}) {
        const emulator::FlashModule module = drive.flashModule(slot);
        drive.setFlashModule(slot, (module.checksum + 1) & 0xFFFF, kOlderVersion);
    }
}

}  // namespace

// Brings the emulated drive along to the real clock's time (void*: see cocoa_platform.h).
@interface KVR8DrivePacer : NSObject {
    void* registry;  // kvr8::mac::sim::SimRegistry
}
- (id)initWithRegistry:(void*)driveRegistry;
- (void)advanceDrive:(NSTimer*)timer;
@end

@implementation KVR8DrivePacer
- (id)initWithRegistry:(void*)driveRegistry {
    self = [super init];
    if (self != nil) registry = driveRegistry;
    return self;
}
- (void)advanceDrive:(NSTimer*)timer {
    (void)timer;
    static_cast<kvr8::mac::sim::SimRegistry*>(registry)->advanceDrive();
}
@end

int main(int argc, const char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: KVR8UpdateMacDemo [--self-drive | --cancel-chooser | --posted-mounts] "
                             "[--hold <seconds>] [--no-drive]\n");
        return 2;
    }
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    int status = 0;
    {
        mac::cocoa::SteadyClock clock;
        mac::cocoa::CocoaRunLoop runLoop;
        emulator::DriveEmulator drive(driveConfig(options.drivePresent));
        mac::sim::SimRegistry registry(clock, drive, runLoop);
        mac::sim::SimVolumes volumes(runLoop);
        mac::sim::SimOptions simOptions;
        mac::sim::DriveBinding binding(drive, registry, volumes, simOptions,
                                       [&runLoop](double seconds, std::function<void()> work) {
                                           runLoop.scheduledTimer(seconds, std::move(work));
                                       });
        package::HostFileSystem files;
        // The system's workspace where its notifications are what is tried; the stand-in's,
        // which announces the emulated card's volume itself, otherwise.
        mac::cocoa::CocoaWorkspace systemWorkspace;
        mac::cocoa::CocoaPlatform cocoa(runLoop, options.postedMounts ? static_cast<mac::Workspace&>(systemWorkspace)
                                                                      : static_cast<mac::Workspace&>(volumes));
        loadOlderFirmware(drive, cocoa.mainBundle());

        mac::cocoa::LaunchedProgram program(cocoa, registry, volumes, files, clock);

        std::unique_ptr<mac::cocoa::SelfDrive> selfDrive;
        if (options.selfDrive || options.cancelChooser || options.postedMounts)
            selfDrive = std::make_unique<mac::cocoa::SelfDrive>(program.view, program.window, *program.controller,
                                                                runLoop, cocoa.application(), options.holdSeconds);
        mac::cocoa::SelfDrive* driver = selfDrive.get();
        if (driver && options.cancelChooser) driver->armChooserCancel();
        program.setBeforeRelease([&selfDrive] { selfDrive.reset(); });
        const Options chosen = options;
        // The emulated card's volume, where the stand-in's volumes answer for it.
        const std::string path = simOptions.cardVolumePath;
        const std::string device = simOptions.diskName + "s1";
        cocoa.application().setDidFinishLaunching([&] {
            if (!driver) return;
            if (chosen.cancelChooser) {
                driver->checkCancelledChooser();
            } else if (chosen.postedMounts) {
                driver->checkPostedMounts(
                    [&](bool mounted) {
                        if (mounted) volumes.mount(path, device, true, false);
                        else volumes.unmount(path);
                    },
                    path);
            } else {
                driver->start();
            }
        });

        KVR8DrivePacer* pacer = [[[KVR8DrivePacer alloc] initWithRegistry:static_cast<void*>(&registry)] autorelease];
        NSTimer* pacing = [NSTimer scheduledTimerWithTimeInterval:0.1
                                                           target:pacer
                                                         selector:@selector(advanceDrive:)
                                                         userInfo:nil
                                                          repeats:YES];
        program.run();
        [pacing invalidate];

        if (selfDrive) status = selfDrive->exitStatus();
        program.setBeforeRelease(nullptr);
        selfDrive.reset();
    }
    [pool release];
    return status;
}
