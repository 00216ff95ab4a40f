// `info` and `verify`: the update data file judged exactly as the Windows program judges
// it (streamed, bounded memory), with the verdict in the shared terms.
#pragma once

#include <ostream>
#include <string>

namespace kvr8::vdt {

// Exit statuses of info and verify, and of the tool as a whole.
constexpr int kExitSuccess = 0;             // the command did its work
constexpr int kExitValid = kExitSuccess;    // info, verify: a valid file
constexpr int kExitInvalid = 1;             // an invalid file, or a package that could not be written
constexpr int kExitUsage = 2;               // bad arguments
constexpr int kExitUnreachable = 2;         // a file that is missing, unreadable or not a regular file

// `path` "-" is standard input, copied aside first so that it can be read like a file.
// Anything but a regular file (a directory, a FIFO, a device) is refused before it is
// opened: `refusal` says why, nothing goes to `out`, and the status is kExitUnreachable.
int runInfo(const std::string& path, bool json, std::ostream& out, std::string& refusal);
int runVerify(const std::string& path, std::ostream& out, std::string& refusal);

}  // namespace kvr8::vdt
