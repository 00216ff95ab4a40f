// The controller's status codes (`y6Error`): the one place where the update run's statuses
// and the file's state become the codes the window is driven by.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "package/mac_file_reader.h"
#include "update/progress.h"

namespace kvr8::mac {

constexpr std::uint32_t kStatusNoError = 0;
constexpr std::uint32_t kStatusDriverOld = 0x5936B000;
constexpr std::uint32_t kStatusIOError = 0x5936C000;
constexpr std::uint32_t kStatusFileNotFound = 0x5936D000;
constexpr std::uint32_t kStatusFileInvalid = 0x5936D001;
constexpr std::uint32_t kStatusNotConnected = 0x5936D100;
constexpr std::uint32_t kStatusNoUpdateNeeded = 0x5936D102;
constexpr std::uint32_t kStatusSwitchFailed = 0x5936E300;
constexpr std::uint32_t kStatusPutFileStartFailed = 0x5936E400;
constexpr std::uint32_t kStatusPutFileDataFailed = 0x5936E401;
constexpr std::uint32_t kStatusPutFileEndFailed = 0x5936E402;
constexpr std::uint32_t kStatusTransferCheckFailed = 0x5936E500;
constexpr std::uint32_t kStatusMtdWriteFailed = 0x5936E600;
constexpr std::uint32_t kStatusWriteWaitFailed = 0x5936E700;
constexpr std::uint32_t kStatusWriteCheckFailed = 0x5936E800;
constexpr std::uint32_t kStatusAllWritten = 0x5936E900;

// A code as the window's watchers write it: "0x5936D102".
inline std::string statusCodeText(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

struct RunStatusCode {
    update::MacRunStatus status;
    std::uint32_t code;
};

// Every status of the update run with its code; each status and each code appears once.
inline constexpr RunStatusCode kRunStatusCodes[] = {
    {update::MacRunStatus::IOError, kStatusIOError},
    {update::MacRunStatus::FileNotFound, kStatusFileNotFound},
    {update::MacRunStatus::FileInvalid, kStatusFileInvalid},
    {update::MacRunStatus::SwitchFailed, kStatusSwitchFailed},
    {update::MacRunStatus::PutFileStartFailed, kStatusPutFileStartFailed},
    {update::MacRunStatus::PutFileDataFailed, kStatusPutFileDataFailed},
    {update::MacRunStatus::PutFileEndFailed, kStatusPutFileEndFailed},
    {update::MacRunStatus::TransferCheckFailed, kStatusTransferCheckFailed},
    {update::MacRunStatus::MtdWriteFailed, kStatusMtdWriteFailed},
    {update::MacRunStatus::WriteWaitFailed, kStatusWriteWaitFailed},
    {update::MacRunStatus::WriteCheckFailed, kStatusWriteCheckFailed},
    {update::MacRunStatus::AllWritten, kStatusAllWritten},
    {update::MacRunStatus::NoUpdateNeeded, kStatusNoUpdateNeeded},
};

// The code a run's status leaves in `y6Error`.
std::uint32_t statusCode(update::MacRunStatus status);
// The code a read of the update data file leaves: kStatusNoError for a loaded file.
std::uint32_t statusCode(package::ModuleFileState file);
// The run's status behind a code, for those who watch `y6Error`; none for the codes the
// run never sets (no error, an old driver, no drive).
std::optional<update::MacRunStatus> runStatusOf(std::uint32_t code);

}  // namespace kvr8::mac
