/*
 * Runs one program once without faults and turns its trace into cells. It then reruns the program
 * from the same old drive once per cell in the requested range, with that cell's fault injected at
 * the press. Each faulted run is checked against the expectation for the cell's phase: an allowed
 * verdict, no success shown on an expected failure or without an updated drive, bounded virtual
 * time, and only lookups and allowed retries after the fault. A run that did not both succeed and
 * update is followed by a fresh run on its power-cycled drive.
 */
#include "tests/robustness/matrix_runner.h"
#include "tests/robustness/verdicts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace kvr8::robustness {
namespace {

// Space-separated, with no space at either end; an empty list gives "".
std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

}  // namespace

// The restart is not armed and sees only the failed run's persistent drive state. It passes when
// the drive ends updated and either success is shown or the button is disabled with either
// program's nothing-left verdict.
bool restartCompletesUpdate(const ProgramUnderTest& program, const RunOutcome& failed, std::string* why) {
    const RunOutcome again = program.run(failed.drive, {});
    const bool nothingLeft =
        !again.buttonEnabled && (again.verdict == verdict::kMacNoUpdateNeeded || again.verdict == "button disabled: " + verdict::kWindowsAlreadyUpdated);
    if (again.driveUpdated && (again.success || nothingLeft)) return true;
    if (why) *why = "restarted program: " + again.verdict + (again.driveUpdated ? "" : ", drive not updated");
    return false;
}

MatrixCounts runFaultMatrix(const ProgramUnderTest& program, std::size_t first, std::size_t last) {
    MatrixCounts counts;
    const DriveSnapshot old = program.oldDrive();
    const RunOutcome base = program.run(old, {});
    // A failed base run yields no cells, so the matrix stops with zero counts; a base run that
    // succeeds without updating the drive is reported but still goes on.
    EXPECT_TRUE(base.success && base.driveUpdated) << program.name << " without faults: " << base.verdict;
    if (!base.success) return counts;

    const std::vector<Cell> cells = cellsOf(base.trace);
    // Only commands that reached the drive are counted; transport failures are left out.
    for (const auto& e : base.trace)
        if (e.status != emulator::CommandStatus::TransportFailure) ++counts.commands;

    // last is clamped to the cell count and a first beyond it runs nothing. For example, with 350
    // cells the two halves at kHalf 200 run cells 0–199 and 200–349.
    for (std::size_t i = first; i < std::min(last, cells.size()); ++i) {
        const Cell& cell = cells[i];
        const Phase phase = phaseOf(base.trace, cell.index);
        const Expectation expected = program.expect(cell, phase);
        const std::string fault = cell.faultText();
        // Every cell starts from the same old snapshot, never from an earlier cell's result; an
        // empty reply from injectFaults means the fault text was accepted.
        const RunOutcome out = program.run(old, [&](emulator::DriveEmulator& drive, std::uint64_t) {
            EXPECT_EQ(drive.injectFaults(fault), "") << fault;
        });
        SCOPED_TRACE(std::string(program.name) + " " + fault + " (" + cell.fault.name + ", " + phaseName(phase) +
                     ", command " + std::to_string(cell.index) + ") => " + out.verdict);
        ++counts.cells;
        ++counts.verdicts[out.verdict];

        // An update that was not offered fails the cell and skips every other check, the restart
        // included.
        if (!out.buttonEnabled) {
            ADD_FAILURE() << "the update was not offered";
            continue;
        }
        EXPECT_TRUE(expected.verdicts.count(out.verdict)) << "unexpected outcome";
        if (expected.failure) {
            EXPECT_FALSE(out.success) << "success shown";
        }
        if (out.success) {
            EXPECT_TRUE(out.driveUpdated) << "success shown but the drive is not updated";
        }
        EXPECT_LE(out.endUs - out.pressUs, program.longestRunUs) << "run too long";

        // After a failure only drive lookups and the expected retries.
        if (!out.success && !expected.sendsOn) {
            std::vector<std::string> extra;
            std::size_t retried = 0;
            for (const auto& c : commandsAfter(out, cell.index)) {
                if (isLookup(c)) continue;
                if (expected.retried.count(c)) ++retried;
                else extra.push_back(c);
            }
            EXPECT_TRUE(extra.empty()) << "sent after the failure: " << join(extra);
            EXPECT_LE(retried, expected.maxRetried) << "too many retries";
        }

        // Completed and updated despite the fault, so it counts as recovered without a restart.
        if (out.success && out.driveUpdated) {
            ++counts.completedDespiteFault;
            ++counts.recovered;
            continue;
        }
        // Every other outcome is tallied once and then needs a restarted program to count as
        // recovered, so recovered equals cells only when every cell ended updated.
        if (out.success) ++counts.completedDespiteFault;
        else if (out.verdict == verdict::kWindowsReadyToUpdate) ++counts.offeredAgain;
        else ++counts.failedAsExpected;
        std::string why;
        if (restartCompletesUpdate(program, out, &why)) ++counts.recovered;
        else ADD_FAILURE() << why;
    }
    return counts;
}

// One line of totals, then one line per verdict in the map's sorted order.
std::string summary(const ProgramUnderTest& program, const MatrixCounts& counts) {
    std::ostringstream s;
    s << program.name << " fault matrix: " << counts.commands << " commands, " << counts.cells << " cells; "
      << counts.failedAsExpected << " failed as expected, " << counts.completedDespiteFault
      << " completed despite the fault, " << counts.offeredAgain << " offered the update again; " << counts.recovered
      << " left a drive a restarted program updated\n";
    for (const auto& [verdict, n] : counts.verdicts) s << "  " << verdict << ": " << n << "\n";
    return s.str();
}

}  // namespace kvr8::robustness
