// One run of a program on its stand-in, as the command line and the script describe it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <map>
#include <memory>

#include "emulator/drive_emulator.h"
#include "tools/sim/exit_status.h"
#include "tools/sim/observation.h"
#include "tools/sim/options.h"
#include "tools/sim/script.h"
#include "tools/sim/timeline.h"

namespace kvr8::sim {

// What the run needs besides the options, read from the host beforehand.
struct Scenario {
    Options options;
    std::vector<Action> actions;       // without a script: none (the default run applies)
    bool defaultRun = false;           // plug at 0, press as soon as the button is enabled
    std::string vdtName;               // the carried update data file's name ("" without --vdt)
    std::shared_ptr<const std::vector<std::uint8_t>> vdt;  // shared with the stand-in's disk
    std::vector<std::uint8_t> driveFw;                     // the --drive-fw file's header
    // The bytes of each file a `vdt FILE` action names, read beforehand.
    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> vdtFiles;
    TimelineSink* sink = nullptr;      // where the timeline's lines go as they happen
};

// The bytes a `vdt` action puts in place of the update data file; null for `vdt none`.
std::shared_ptr<const std::vector<std::uint8_t>> vdtBytes(const Scenario& scenario, const Action& action);

struct RunOutcome {
    int exitStatus = 1;        // kExitSuccess, kExitFailure or kExitUsage (a bad scenario)
    std::string error;         // when 2
    std::vector<TimelineLine> lines;        // the timed lines, as written
    std::vector<std::string> driveLines;
    Observation observed;      // what the promises are checked against
};

// The virtual time a run without --until may take at the most.
constexpr std::uint64_t kDefaultLimitMs = 3600ull * 1000;
// A run is over once nothing is due and nothing has happened for this long.
constexpr std::uint64_t kQuietUs = 15ull * 1000 * 1000;

// The drive's flash, OS and faults as the options say, and the script's plug, unplug and
// card events scheduled on it. Events at 0 that only say how the drive starts (a first
// plug, a card) are folded into the configuration instead (`present`, `card`).
// Returns an empty string, or what is wrong with --drive-fw or a fault.
std::string setUpDrive(const Scenario& scenario, Program program, emulator::DriveEmulator& drive);
emulator::DriveConfig driveConfig(const Scenario& scenario, Program program, bool present, bool card);
bool startsPresent(const Scenario& scenario);
bool startsWithCard(const Scenario& scenario);
bool isDriveEvent(ActionKind kind);
bool foldedIntoStart(const Scenario& scenario, const Action& action);

RunOutcome runMac(const Scenario& scenario);
RunOutcome runWindows(const Scenario& scenario);

}  // namespace kvr8::sim
