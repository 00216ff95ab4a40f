/*
 * Turns a Scenario into the drive emulator's starting configuration and its schedule of drive
 * events. startsPresent and startsWithCard decide how the drive begins, from the options and from
 * a plug or card-in written at time 0, and foldedIntoStart recognises exactly the action objects
 * those checks found, so that setUpDrive does not schedule them a second time. driveConfig builds
 * the configuration from those two flags. setUpDrive then loads the flash, sets the OS, injects
 * the fault lists and schedules the remaining plug, unplug and card events, returning the first
 * error it can describe.
 */
#include "tools/sim/scenario.h"

namespace kvr8::sim {

bool isDriveEvent(ActionKind kind) {
    return kind == ActionKind::Plug || kind == ActionKind::Unplug || kind == ActionKind::CardIn ||
           kind == ActionKind::CardOut;
}

namespace {

// The first drive event at 0 of a kind, before any other of that kind's opposite.
const Action* firstAtZero(const Scenario& s, ActionKind kind, ActionKind opposite) {
    // Only the leading actions at time 0 are scanned, relying on the actions being in time order
    // as parseScript leaves them. For "at 0 unplug" then "at 0 plug" the unplug is met first, so
    // nothing is found, the drive starts absent and both events stay scheduled.
    for (const Action& a : s.actions) {
        if (a.atMs != 0) break;
        if (a.kind == opposite) return nullptr;
        if (a.kind == kind) return &a;
    }
    return nullptr;
}

}  // namespace

bool startsPresent(const Scenario& s) {
    // A default run counts as present even with no actions at all.
    return s.defaultRun || firstAtZero(s, ActionKind::Plug, ActionKind::Unplug) != nullptr;
}

bool startsWithCard(const Scenario& s) {
    return s.options.card || firstAtZero(s, ActionKind::CardIn, ActionKind::CardOut) != nullptr;
}

// Compared by address, not by kind, so only the one action that firstAtZero returns is folded; a
// second plug at 0 is still scheduled.
bool foldedIntoStart(const Scenario& s, const Action& a) {
    return &a == firstAtZero(s, ActionKind::Plug, ActionKind::Unplug) ||
           &a == firstAtZero(s, ActionKind::CardIn, ActionKind::CardOut);
}

std::shared_ptr<const std::vector<std::uint8_t>> vdtBytes(const Scenario& s, const Action& a) {
    // `vdt none` and a name missing from vdtFiles both give null.
    if (a.argument == kNoVdt) return nullptr;
    const auto found = s.vdtFiles.find(a.argument);
    return found == s.vdtFiles.end() ? nullptr : found->second;
}

emulator::DriveConfig driveConfig(const Scenario& s, Program program, bool present, bool card) {
    emulator::DriveConfig config;
    if (s.options.unit2) config.units = {emulator::Identity::firstUnit(), emulator::Identity::secondUnit()};
    config.present = present;
    config.cardPresent = card;
    config.runningOs = s.options.driveOs;
    // writeReading, when set, overrides the program under test: running the Windows program with
    // writeReading Mac gives ProgressReading::Mac.
    const Program reading = s.options.writeReading.value_or(program);
    config.progressReading =
        reading == Program::Mac ? emulator::ProgressReading::Mac : emulator::ProgressReading::Windows;
    return config;
}

std::string setUpDrive(const Scenario& s, Program, emulator::DriveEmulator& drive) {
    // Each step returns at its first error, so later faults and the script's events are then not
    // applied.
    if (s.options.driveFw) {
        std::string error;
        if (!drive.loadFlashFromPackage(s.driveFw.data(), s.driveFw.size(), &error))
            return "--drive-fw " + *s.options.driveFw + ": " + error;
    }
    drive.setRunningOs(s.options.driveOs);
    for (const auto& faults : s.options.faults) {
        const std::string error = drive.injectFaults(faults);
        if (!error.empty()) return "--fault '" + faults + "': " + error;
    }
    for (const Action& a : s.actions) {
        if (!isDriveEvent(a.kind) || foldedIntoStart(s, a)) continue;
        emulator::ScheduledEvent e;
        // Script times are in milliseconds and the drive's in microseconds: "at 250" is scheduled
        // at 250000.
        e.atUs = a.atMs * 1000;
        e.event = a.kind == ActionKind::Plug     ? emulator::DriveEvent::Plug
                  : a.kind == ActionKind::Unplug ? emulator::DriveEvent::Unplug
                  : a.kind == ActionKind::CardIn ? emulator::DriveEvent::CardIn
                                                 : emulator::DriveEvent::CardOut;
        drive.schedule(e);
    }
    return {};
}

}  // namespace kvr8::sim
