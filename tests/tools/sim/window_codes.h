// The codes kvr8-sim prints for what a window showed, named as the programs name them: the
// Windows program's message ids (msg=ID, box caption=ID) and the macOS program's status
// codes (status=0x...). As text, since the tests find them in the printed timeline.
#pragma once

#include <string>

namespace kvr8::sim::test {

namespace msg {
inline const std::string kCaptionVerupAborted = "39";
inline const std::string kReadyToUpdate = "65";
inline const std::string kAlreadyUpdated = "66";
inline const std::string kVerupRunning = "129";
inline const std::string kAllUpdated = "135";
inline const std::string kVerupError = "162";
inline const std::string kFileMissing = "163";
inline const std::string kRestartBoth = "167";
// A failed run: what went wrong, then what to do.
inline const std::string kVerupErrorRestartBoth = kVerupError + "+" + kRestartBoth;
}  // namespace msg

namespace status {
inline const std::string kClear = "0x00000000";  // no run yet, nothing wrong
inline const std::string kIOError = "0x5936C000";
inline const std::string kAllWritten = "0x5936E900";
inline const std::string kNoUpdateNeeded = "0x5936D102";
}  // namespace status

}  // namespace kvr8::sim::test
