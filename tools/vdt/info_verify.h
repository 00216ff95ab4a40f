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

int runInfo(const std::string& path, bool json, std::ostream& out);
int runVerify(const std::string& path, std::ostream& out);

}  // namespace kvr8::vdt
