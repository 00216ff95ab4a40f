// What each cell of the fault matrix must end with, per program: the outcomes the
// failure handling prescribes for a fault on that command at that point of the run, and
// the commands the program may still send after it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tests/robustness/fault_matrix.h"

namespace kvr8::robustness {

// Where a command stands in a successful run.
enum class Phase {
    BeforeSwitch,  // finding and reading the drive before the switch into the version-up OS
    SwitchIn,      // the SetBootOS and Restart of the switch in
    ReturnWait,    // looking for the drive while it comes back, and reading its versions
    Reopen,        // opening the returned drive for the transfer, up to VerupStart
    VerupStart,
    Module,        // the module transfers, writes and checks
    SwitchBack,    // the SetBootOS and Restart of the switch back
    AfterRestart,  // looking for the drive after the final restart
};
const char* phaseName(Phase phase);
Phase phaseOf(const std::vector<emulator::TraceEntry>& run, std::size_t index);

struct Expectation {
    std::set<std::string> verdicts;   // any of these; see RunOutcome::verdict
    bool failure = true;              // the run must not show success
    bool sendsOn = false;             // the run may go on sending anything (a tolerated fault)
    std::set<std::string> retried;    // vendor commands it may still send after a failure
    std::size_t maxRetried = 4;       // ... and how many of them at most
};

Expectation macExpectation(const Cell& cell, Phase phase);
Expectation windowsExpectation(const Cell& cell, Phase phase);

// Commands a program may always send after a failure: drive discovery and version reads.
bool isLookup(const std::string& command);

}  // namespace kvr8::robustness
