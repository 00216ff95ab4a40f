/*
 * Copies a drive's persistent state, the flash module of each slot and the selected boot OS, into
 * a snapshot and writes it back into another emulator.
 */
#include "tests/robustness/program_run.h"

namespace kvr8::robustness {

DriveSnapshot powerCycle(const emulator::DriveEmulator& drive) {
    DriveSnapshot s;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) s.flash[slot] = drive.flashModule(slot);
    s.bootOs = drive.selectedBootOs();
    return s;
}

void restore(emulator::DriveEmulator& drive, const DriveSnapshot& snapshot) {
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        drive.setFlashModule(slot, snapshot.flash[slot].checksum, snapshot.flash[slot].version);
    // The saved boot selection becomes the running OS, as after a boot.
    drive.setRunningOs(snapshot.bootOs);
}

std::string commandName(const emulator::TraceEntry& e) { return e.name(emulator::Naming::Selector); }


}  // namespace kvr8::robustness
