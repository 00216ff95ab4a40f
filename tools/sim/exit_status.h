// kvr8-sim's exit statuses: the verdict of the result line, whatever the program's own
// exit status was. A run whose output could not be written ends with
// tools::kExitOutputFailed (3).
#pragma once

namespace kvr8::sim {

constexpr int kExitSuccess = 0;  // the program ended up reporting success
constexpr int kExitFailure = 1;  // anything else
constexpr int kExitUsage = 2;    // bad arguments, or files that cannot be read

}  // namespace kvr8::sim
