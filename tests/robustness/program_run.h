// What the fault matrix needs from a program on its stand-in: one update run from the
// button, with faults armed on the drive just before the press, and what it ended with.
// A drive carries only its flash and its boot selection across a power cycle, so a
// restarted program gets a new drive with the old one's persistent state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "package/module_table.h"

namespace kvr8::robustness {

struct DriveSnapshot {
    std::array<emulator::FlashModule, package::kSlotCount> flash{};
    std::uint32_t bootOs = 0;
};

DriveSnapshot powerCycle(const emulator::DriveEmulator& drive);
void restore(emulator::DriveEmulator& drive, const DriveSnapshot& snapshot);

// Arms the drive just before the press: faults, scheduled bus events.
using Arming = std::function<void(emulator::DriveEmulator& drive, std::uint64_t pressUs)>;

struct RunOutcome {
    bool buttonEnabled = false;  // the program offered the update before the press
    bool success = false;        // the program showed the update as complete
    bool buttonAfter = false;    // the update button is enabled once the run has ended
    std::string verdict;         // the status code ("5936E300") or the message ("id 162")
    std::vector<emulator::TraceEntry> trace;  // every command from the press on
    std::uint64_t pressUs = 0;
    std::uint64_t endUs = 0;     // when the outcome was first shown
    DriveSnapshot drive;         // the drive after a power cycle
    bool driveUpdated = false;   // flash holds the new release and the drive boots its normal OS
};

// "E4/1", "E2", "INQ", "TUR" for a trace entry.
std::string commandName(const emulator::TraceEntry& entry);

}  // namespace kvr8::robustness
