// `info` and `verify`: the update data file judged exactly as the Windows program judges
// it (streamed, bounded memory), with the verdict in the shared terms.
#pragma once

#include <ostream>
#include <string>

namespace kvr8::vdt {

// Exit statuses of info and verify, and of the tool as a whole.
constexpr int kExitValid = 0;
constexpr int kExitInvalid = 1;
constexpr int kExitUsage = 2;
constexpr int kExitUnreachable = 2;

// `path` "-" is standard input, copied aside first so that it can be read like a file.
// Anything but a regular file (a directory, a FIFO, a device) is refused before it is
// opened: `refusal` says why, nothing goes to `out`, and the status is kExitUnreachable.
int runInfo(const std::string& path, bool json, std::ostream& out, std::string& refusal);
int runVerify(const std::string& path, std::ostream& out, std::string& refusal);

}  // namespace kvr8::vdt
