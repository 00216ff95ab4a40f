// The promises an updater owes the drive's owner, checked on what one run left:
//
//   1. success is shown only when it is true;
//   2. only the validated file's bytes reach the flash;
//   3. no run without a valid file and a drive record read for that run;
//   4. a successful update is never reported as a failure because of timing;
//   5. nothing is sent after a failure; the run settles (no hang);
//   6. it keeps the system from sleeping and the session from ending while the drive
//      flashes, and lets it sleep again afterwards.
//
// The checks read the observation alone (window claims with the drive as it was then, the
// file's versions, the actions, the command trace), so that they hold for any scenario,
// generated or written by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/sim/observation.h"
#include "tools/sim/options.h"
#include "tools/sim/scenario.h"

namespace kvr8::sim {

// The promises by the numbers the output gives them.
enum Promise : int {
    kTruthfulSuccess = 1,     // success is shown only when it is true
    kOnlyValidatedBytes = 2,  // only the validated file's bytes reach the flash
    kValidFileAndRecord = 3,  // no run without a valid file and a drive record read for it
    kNoTimingFailure = 4,     // a successful update is never reported failed because of timing
    kStopsAndSettles = 5,     // nothing is sent after a failure; the run settles
    kKeepsAwake = 6,          // no sleep and no end of the session while the drive flashes
};

struct Violation {
    int promise = 0;  // a Promise
    std::uint64_t timeUs = 0;
    std::string what;
};

// Whether nothing in the scenario may make a run fail: no drive fault other than a restart
// that takes another time (a drive back sooner or later, within the programs' waits), and
// no unplug, card, volume, file change, chooser answer or close once the button was first
// pressed. Such a run, once started, must end in success.
bool undisturbed(const Scenario& scenario, const Observation& observed);

std::vector<Violation> checkPromises(const Scenario& scenario, const RunOutcome& outcome);

// "promise 3 (no run without a valid file and a drive record) at t=4102: ..."
std::string describe(const Violation& violation);

}  // namespace kvr8::sim
