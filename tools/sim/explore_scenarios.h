// Random scenarios for the promise explorer: late plugs, presses at any moment, the cable
// pulled and put back in any phase, cards and volumes, drive faults, the update data file
// changed or removed. Each is an ordinary kvr8-sim scenario with its script text, so that
// any run can be replayed from the command line.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tools/sim/scenario.h"

namespace kvr8::sim {

// The files a scenario may name, each written once into the exploration's folder.
struct ExploreFiles {
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    struct File {
        std::string path;
        Bytes bytes;
    };
    File update;   // the file the programs carry (valid)
    File drive;    // what the drive's flash starts with (valid)
    File other;    // the update file with other version texts (valid)
    File broken;   // the update file with one module byte changed (invalid: checksum)
    File cut;      // the update file cut short inside its last module (invalid: bounds)
};

// A small valid update data file: nine modules of pseudo-random bytes and sizes (some of
// more than one 64 KiB chunk), every version text `version`.
std::vector<std::uint8_t> samplePackage(std::uint64_t seed, const std::string& version);

// The variants of `update` and the drive's file, with their paths in `folder`.
ExploreFiles makeExploreFiles(const std::string& folder, std::vector<std::uint8_t> update,
                              std::vector<std::uint8_t> drive);

struct GeneratedScenario {
    Scenario scenario;
    std::string script;  // the actions as kvr8-sim reads them
};

GeneratedScenario generateScenario(Program program, const ExploreFiles& files, std::mt19937_64& rng);

// The shell command that plays the scenario again: kvr8-sim with its options and the
// script on standard input.
std::string replayCommand(const GeneratedScenario& generated);

}  // namespace kvr8::sim
