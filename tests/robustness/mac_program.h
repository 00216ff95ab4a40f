// KVR8UpdateMac on its stand-in for the fault matrix: a fresh program instance (and a
// fresh drive carrying the given persistent state) per run.
#pragma once

#include <optional>

#include "tests/robustness/program_run.h"

namespace kvr8::robustness {

// The drive as it leaves the factory: the old release in flash, normal OS.
DriveSnapshot macOldDrive();

// Launches the program against a drive in `drive`'s state, presses the button (when it
// is enabled) with `arm` applied first, and lets the run end.
RunOutcome runMacProgram(const DriveSnapshot& drive, const Arming& arm = {});

}  // namespace kvr8::robustness
