// kvr8-sim explore: generated scenarios, each run on the program's stand-in against the
// emulated drive and checked against the updater's promises.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/exit_status.h"
#include "tools/sim/options.h"

namespace kvr8::sim {

struct ExploreOptions {
    Program program = Program::Windows;
    std::uint64_t runs = 1000;
    std::optional<std::uint64_t> seed;     // without one, a fresh seed (printed)
    std::optional<std::string> vdt;        // the update file to explore with, and ...
    std::optional<std::string> driveFw;    // ... the drive's; both or neither
};

struct ParsedExplore {
    bool ok = false;
    bool help = false;
    ExploreOptions options;
    std::string error;
};

// The arguments after "explore". No I/O.
ParsedExplore parseExploreArguments(const std::vector<std::string>& args);
std::string exploreUsageText();

// Plays the runs; prints every broken promise with the command that replays it, and a
// summary. Returns kExitSuccess when every promise held, kExitFailure when one broke,
// kExitUsage when the files given cannot be used.
int explore(const ExploreOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kvr8::sim
