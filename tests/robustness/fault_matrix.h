// The fault matrix: every command of a successful run, each with every fault the drive
// can be made to show for it, one run per cell, and what each run must end with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/robustness/program_run.h"

namespace kvr8::robustness {

// One fault kind as the drive's fault language writes its action.
struct FaultKind {
    const char* name;    // short name in the matrix ("fail", "wrong size", ...)
    const char* action;  // the action text ("fail", "check=5/24/00", "size", ...)
};

// The faults every command can meet, and those that change one field of one reply.
const std::vector<FaultKind>& commonFaults();
std::vector<FaultKind> replyFaults(const std::string& command);

struct Cell {
    std::size_t index = 0;      // position of the command in the successful run
    std::string command;        // "E4/1", "INQ", ...
    std::uint32_t occurrence = 0;  // the how-manieth command of its kind since the press;
                                   // kEveryOccurrence: that one and every later one
    FaultKind fault{};
    std::string faultText() const;  // "E4/1#3:fail"
};

// Every cell of a successful run's trace (which has no failures but those of commands
// that never reached the drive).
std::vector<Cell> cellsOf(const std::vector<emulator::TraceEntry>& trace);

// The commands a run sent after the faulted one, as names.
std::vector<std::string> commandsAfter(const RunOutcome& outcome, std::size_t faultedIndex);

}  // namespace kvr8::robustness
