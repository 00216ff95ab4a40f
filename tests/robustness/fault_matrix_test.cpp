// Every command of a successful run, faulted in every way the drive can fail it, for
// both programs: the outcome each failure handling prescribes, nothing sent after a
// failure but lookups and the expected retries, no success shown for a drive not
// updated, bounded virtual time, and a drive a restarted program can still update.
#include <gtest/gtest.h>

#include <iostream>

#include "tests/robustness/mac_program.h"
#include "tests/robustness/matrix_runner.h"
#include "tests/robustness/windows_program.h"

namespace kvr8::robustness {
namespace {

const ProgramUnderTest kMac{"KVR8UpdateMac", macOldDrive, runMacProgram, macExpectation,
                            // the 420 s write wait, the 60 s return wait and the run around them
                            600'000'000};
const ProgramUnderTest kWindows{"KVR8Update", windowsOldDrive, runWindowsProgram, windowsExpectation,
                                // the 360 s write wait, the 60 s restart time-out and the run
                                600'000'000};

// Halves, so that ctest -j2 runs them side by side.
constexpr std::size_t kHalf = 200;

void report(const ProgramUnderTest& program, const MatrixCounts& counts, const char* part) {
    const std::string text = summary(program, counts);
    std::cout << part << ": " << text;
    ::testing::Test::RecordProperty("matrix", text);
    EXPECT_EQ(counts.recovered, counts.cells) << text;
}

TEST(FaultMatrix, MacFirstPart) { report(kMac, runFaultMatrix(kMac, 0, kHalf), "first part"); }
TEST(FaultMatrix, MacSecondPart) { report(kMac, runFaultMatrix(kMac, kHalf), "second part"); }
TEST(FaultMatrix, WindowsFirstPart) { report(kWindows, runFaultMatrix(kWindows, 0, kHalf), "first part"); }
TEST(FaultMatrix, WindowsSecondPart) { report(kWindows, runFaultMatrix(kWindows, kHalf), "second part"); }

}  // namespace
}  // namespace kvr8::robustness
