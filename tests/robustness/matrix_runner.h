// Runs the fault matrix of one program and checks every cell against its expectation.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "tests/robustness/expectations.h"
#include "tests/robustness/program_run.h"

namespace kvr8::robustness {

struct ProgramUnderTest {
    const char* name;
    std::function<DriveSnapshot()> oldDrive;
    std::function<RunOutcome(const DriveSnapshot&, const Arming&)> run;
    std::function<Expectation(const Cell&, Phase)> expect;
    // Virtual time a run may take from the press to its outcome.
    std::uint64_t longestRunUs;
};

struct MatrixCounts {
    std::size_t commands = 0;  // commands of the successful run that reached the drive
    std::size_t cells = 0;
    std::size_t failedAsExpected = 0;
    std::size_t completedDespiteFault = 0;
    std::size_t offeredAgain = 0;
    std::size_t recovered = 0;  // runs after which a restarted program completed the update
    std::map<std::string, std::size_t> verdicts;
};

// Runs every cell from `first` to `last` (indices into the cell list, clamped) and reports
// each broken invariant as a test failure naming the cell.
MatrixCounts runFaultMatrix(const ProgramUnderTest& program, std::size_t first = 0, std::size_t last = SIZE_MAX);

// Whether a new instance of the program, after a power cycle of the drive, leaves it
// updated: it completes the update, or finds nothing left to do.
bool restartCompletesUpdate(const ProgramUnderTest& program, const RunOutcome& failed, std::string* why);

std::string summary(const ProgramUnderTest& program, const MatrixCounts& counts);

}  // namespace kvr8::robustness
