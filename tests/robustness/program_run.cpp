#include "tests/robustness/program_run.h"

#include <cstdio>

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
    drive.setRunningOs(snapshot.bootOs);
}

std::string commandName(const emulator::TraceEntry& e) {
    if (e.blockLength == 6) return e.operation() == 0x12 ? "INQ" : e.operation() == 0x00 ? "TUR" : "STD";
    char text[16];
    if (e.operation() == 0xE4)
        std::snprintf(text, sizeof text, "E4/%u", unsigned(e.subCommand()));
    else
        std::snprintf(text, sizeof text, "%02X", unsigned(e.operation()));
    return text;
}

std::string selectorOf(const emulator::TraceEntry& e) { return commandName(e); }

}  // namespace kvr8::robustness
