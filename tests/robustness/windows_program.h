// KVR8Update on its stand-in for the fault matrix: a fresh program instance (and a fresh
// drive carrying the given persistent state) per run.
#pragma once

#include "tests/robustness/program_run.h"

namespace kvr8::robustness {

DriveSnapshot windowsOldDrive();

// Starts the program against a drive in `drive`'s state, presses the button at 2000 ms
// (when it is enabled) with `arm` applied first, and runs until the window shows the
// completion or a failure box, or 900 virtual seconds pass.
RunOutcome runWindowsProgram(const DriveSnapshot& drive, const Arming& arm = {});

}  // namespace kvr8::robustness
