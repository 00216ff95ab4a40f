#include "mac/status_codes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kvr8::mac {
namespace {

using update::MacRunStatus;

// The codes the window and every log show for the run's statuses.
TEST(StatusCodes, EachRunStatusHasItsCode) {
    struct Case {
        MacRunStatus status;
        std::uint32_t code;
    };
    const std::vector<Case> cases = {
        {MacRunStatus::IOError, 0x5936C000},
        {MacRunStatus::FileNotFound, 0x5936D000},
        {MacRunStatus::FileInvalid, 0x5936D001},
        {MacRunStatus::NoUpdateNeeded, 0x5936D102},
        {MacRunStatus::SwitchFailed, 0x5936E300},
        {MacRunStatus::PutFileStartFailed, 0x5936E400},
        {MacRunStatus::PutFileDataFailed, 0x5936E401},
        {MacRunStatus::PutFileEndFailed, 0x5936E402},
        {MacRunStatus::TransferCheckFailed, 0x5936E500},
        {MacRunStatus::MtdWriteFailed, 0x5936E600},
        {MacRunStatus::WriteWaitFailed, 0x5936E700},
        {MacRunStatus::WriteCheckFailed, 0x5936E800},
        {MacRunStatus::AllWritten, 0x5936E900},
    };
    ASSERT_EQ(cases.size(), std::size(kRunStatusCodes));  // every status is in the table
    for (const auto& c : cases) {
        EXPECT_EQ(statusCode(c.status), c.code) << std::hex << c.code;
        EXPECT_EQ(runStatusOf(c.code), c.status) << std::hex << c.code;
    }
}

TEST(StatusCodes, TheFileStateLeavesTheFileCodes) {
    EXPECT_EQ(statusCode(package::ModuleFileState::Loaded), kStatusNoError);
    EXPECT_EQ(statusCode(package::ModuleFileState::NotFound), 0x5936D000u);
    EXPECT_EQ(statusCode(package::ModuleFileState::Invalid), 0x5936D001u);
}

// The controller's own codes are no run's status, and neither is a code the controller
// never sets (a switch that timed out shows as a failed switch).
TEST(StatusCodes, TheControllersOwnCodesAreNoRunStatus) {
    EXPECT_EQ(kStatusDriverOld, 0x5936B000u);
    EXPECT_EQ(kStatusNotConnected, 0x5936D100u);
    for (std::uint32_t code : {kStatusNoError, kStatusDriverOld, kStatusNotConnected, 0x5936EA00u})
        EXPECT_FALSE(runStatusOf(code).has_value()) << std::hex << code;
}

}  // namespace
}  // namespace kvr8::mac
