// The verdicts the robustness runs compare, as the programs' windows end: a macOS run by its
// status code in eight hex digits ("5936E300"), a Windows run by "id " and the number of the
// text shown ("id 162"). The numbers come from the programs' own definitions.
#pragma once

#include <cstdint>
#include <string>

#include "mac/status_codes.h"
#include "windows/string_table.h"

namespace kvr8::robustness::verdict {

inline std::string macCode(std::uint32_t code) { return mac::statusCodeText(code).substr(2); }

inline std::string windowsText(unsigned id) { return "id " + std::to_string(id); }

inline const std::string kMacIOError = macCode(mac::kStatusIOError);
inline const std::string kMacNoUpdateNeeded = macCode(mac::kStatusNoUpdateNeeded);
inline const std::string kMacSwitchFailed = macCode(mac::kStatusSwitchFailed);
inline const std::string kMacPutFileStartFailed = macCode(mac::kStatusPutFileStartFailed);
inline const std::string kMacPutFileDataFailed = macCode(mac::kStatusPutFileDataFailed);
inline const std::string kMacPutFileEndFailed = macCode(mac::kStatusPutFileEndFailed);
inline const std::string kMacTransferCheckFailed = macCode(mac::kStatusTransferCheckFailed);
inline const std::string kMacMtdWriteFailed = macCode(mac::kStatusMtdWriteFailed);
inline const std::string kMacWriteWaitFailed = macCode(mac::kStatusWriteWaitFailed);
inline const std::string kMacWriteCheckFailed = macCode(mac::kStatusWriteCheckFailed);

inline const std::string kWindowsReadyToUpdate = windowsText(windows::sid::kReadyToUpdate);
inline const std::string kWindowsAlreadyUpdated = windowsText(windows::sid::kAlreadyUpdated);
inline const std::string kWindowsVerupError = windowsText(windows::sid::kVerupError);
inline const std::string kWindowsTransferFailed = windowsText(windows::sid::kTransferFailed);
inline const std::string kWindowsWriteFailed = windowsText(windows::sid::kWriteFailed);

}  // namespace kvr8::robustness::verdict
