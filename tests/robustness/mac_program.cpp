/*
 * Builds a fresh simulated Mac for each run: its drive is restored from a snapshot, and the bundle
 * gets its plist, English strings and the new package among its resources. The code then takes the
 * controller through launch and one button press. runMacProgram records whether the button was
 * offered, the status code as the verdict, the span from press to outcome, the trace from the
 * press on, and the drive's state after a power cycle. holdsNewRelease judges that drive against
 * the new module list, and macOldDrive supplies the starting snapshot built from the old list.
 */
#include "tests/robustness/mac_program.h"

#include <cstdio>
#include <memory>

#include "mac/sim/sim_mac.h"
#include "mac/status_codes.h"
#include "mac/ui/main_window.h"
#include "mac/update_controller.h"
#include "tests/mac/mac_fixture.h"
#include "tests/robustness/verdicts.h"

namespace kvr8::robustness {
namespace {

// Long enough for the slowest expected failure (the 420 s write wait), and a margin
// after the run to catch anything sent once it has ended.
constexpr double kAfterRunSeconds = 120;

// True only when every slot in the new module list holds that module's version and the drive both
// selects and runs OS 0, so a drive still in the version-up OS fails even with every version
// written.
bool holdsNewRelease(const emulator::DriveEmulator& drive) {
    const auto modules = mac::test::newModules();
    for (const auto& m : modules)
        if (drive.flashModule(m.slot).version != m.version) return false;
    return drive.selectedBootOs() == 0 && drive.runningOs() == 0;
}

}  // namespace

DriveSnapshot macOldDrive() {
    emulator::DriveEmulator drive;
    const auto bytes = mac::test::makeVdt(mac::test::oldModules());
    drive.loadFlashFromPackage(bytes.data(), bytes.size());
    return powerCycle(drive);
}

RunOutcome runMacProgram(const DriveSnapshot& state, const Arming& arm) {
    emulator::DriveConfig config;
    config.progressReading = emulator::ProgressReading::Mac;
    auto sim = std::make_unique<mac::sim::SimMac>(config);
    restore(sim->drive, state);
    sim->bundle.loadInfoPlist(mac::test::readSourceFile("Info.plist"));
    sim->bundle.loadStrings("en", mac::test::readSourceFile("en.lproj/Localizable.strings"));
    sim->bundle.setLanguage("en");
    sim->files.put(sim->bundle.resourcesPath() + "/" + mac::test::kVdtName,
                   mac::test::makeVdt(mac::test::newModules()));

    auto window = std::make_unique<mac::ui::MainWindow>();
    auto controller = std::make_unique<mac::UpdateController>(sim->platform(), *window);
    // Launch steps run in this order, and pending run-loop work is drained before the button is
    // read.
    controller->awakeFromNib();
    controller->applicationWillFinishLaunching();
    sim->runLoop.runPending();

    RunOutcome out;
    out.buttonEnabled = window->execBtn.isEnabled();
    if (out.buttonEnabled) {
        // Clearing first keeps only commands from the press on in the trace, and arming after it
        // makes fault occurrences count from the press.
        sim->drive.clearTrace();
        out.pressUs = sim->clock.nowUs();
        if (arm) arm(sim->drive, out.pressUs);
        window->execBtn.performClick();
        // endUs is read as soon as performClick returns, so the later 120 s only add to the trace,
        // not to the measured run time.
        out.endUs = sim->clock.nowUs();
        // Only the no-update-needed status counts as success; every other code is a failure
        // verdict.
        out.success = controller->y6Error == mac::kStatusNoUpdateNeeded;
        out.verdict = verdict::macCode(controller->y6Error);
        sim->runLoop.runFor(kAfterRunSeconds);
        out.trace = sim->drive.trace();
        out.buttonAfter = window->execBtn.isEnabled();
    } else {
        out.verdict = verdict::macCode(controller->y6Error);
    }
    out.driveUpdated = holdsNewRelease(sim->drive);
    // The controller is destroyed before the snapshot, so the captured state follows whatever its
    // teardown did.
    controller.reset();
    out.drive = powerCycle(sim->drive);
    return out;
}

}  // namespace kvr8::robustness
