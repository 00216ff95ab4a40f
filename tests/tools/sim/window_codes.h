// The codes kvr8-sim prints for what a window showed, taken from the programs' own
// definitions: the Windows program's message ids (msg=ID, box caption=ID) and the macOS
// program's status codes (status=0x...). As text, since the tests find them in the printed
// timeline.
#pragma once

#include <cstdint>
#include <string>

#include "mac/status_codes.h"
#include "windows/string_table.h"

namespace kvr8::sim::test {

namespace msg {
inline std::string idText(unsigned id) { return std::to_string(id); }

inline const std::string kCaptionVerupAborted = idText(windows::sid::kCaptionVerupAborted);
inline const std::string kReadyToUpdate = idText(windows::sid::kReadyToUpdate);
inline const std::string kAlreadyUpdated = idText(windows::sid::kAlreadyUpdated);
inline const std::string kVerupRunning = idText(windows::sid::kVerupRunning);
inline const std::string kAllUpdated = idText(windows::sid::kAllUpdated);
inline const std::string kVerupError = idText(windows::sid::kVerupError);
inline const std::string kFileMissing = idText(windows::sid::kFileMissing);
inline const std::string kRestartBoth = idText(windows::sid::kRestartBoth);
// A failed run: what went wrong, then what to do.
inline const std::string kVerupErrorRestartBoth = kVerupError + "+" + kRestartBoth;
}  // namespace msg

namespace status {
inline const std::string kClear = mac::statusCodeText(mac::kStatusNoError);  // no run yet, nothing wrong
inline const std::string kIOError = mac::statusCodeText(mac::kStatusIOError);
inline const std::string kAllWritten = mac::statusCodeText(mac::kStatusAllWritten);
inline const std::string kNoUpdateNeeded = mac::statusCodeText(mac::kStatusNoUpdateNeeded);
}  // namespace status

}  // namespace kvr8::sim::test
