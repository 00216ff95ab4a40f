// Stands in for the Windows runner in a build without the Windows program's stand-in.
#include "tools/sim/exit_status.h"
#include "tools/sim/scenario.h"

namespace kvr8::sim {

RunOutcome runWindows(const Scenario&) {
    RunOutcome out;
    out.exitStatus = kExitUsage;
    out.error = "the windows program is not available in this build (its Linux stand-in, windows/sim, was not built)";
    return out;
}

}  // namespace kvr8::sim
