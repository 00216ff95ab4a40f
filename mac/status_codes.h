// The controller's status codes (`y6Error`) that are not the update run's or the file's.
#pragma once

#include <cstdint>

#include "package/module_file.h"
#include "update/progress.h"

namespace kvr8::mac {

constexpr std::uint32_t kStatusNoError = 0;
constexpr std::uint32_t kStatusDriverOld = 0x5936B000;
constexpr std::uint32_t kStatusIOError = update::status::kIOError;
constexpr std::uint32_t kStatusFileNotFound = package::kStatusFileNotFound;
constexpr std::uint32_t kStatusFileInvalid = package::kStatusFileInvalid;
constexpr std::uint32_t kStatusNotConnected = 0x5936D100;
constexpr std::uint32_t kStatusNoUpdateNeeded = update::status::kNoUpdateNeeded;
constexpr std::uint32_t kStatusAllWritten = update::status::kAllWritten;

}  // namespace kvr8::mac
