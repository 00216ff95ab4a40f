// The command line of kvr8-sim. Parsing does no I/O: files named here are read later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvr8::sim {

enum class Program : std::uint8_t { Windows, Mac };

struct Options {
    Program program = Program::Windows;
    std::optional<std::string> vdt;          // the update data file the program carries
    bool noIfo = false;                      // Windows: no package info file at all
    bool serviceMode = false;                // macOS: the bundle carries the service-mode entry
    std::optional<std::string> driveFw;      // the package whose modules the drive's flash holds
    std::uint32_t driveOs = 0;               // running OS at start
    bool card = false;                       // a card in the drive at start
    bool unit2 = false;                      // the drive's second unit beside the first
    std::optional<Program> writeReading;     // how 0xE7 reports; default: the program's own
    std::vector<std::string> faults;         // the emulator's fault language, one fault list each
    std::optional<std::string> script;       // a file, or "-" for standard input
    std::optional<std::uint64_t> untilMs;    // stop the virtual clock there
    std::optional<double> realtime;          // play the timeline at this many times wall-clock speed
    bool trace = false;                      // every command the drive received
    bool json = false;                       // the timeline as JSON Lines
};

struct ParsedArguments {
    bool ok = false;
    bool help = false;  // --help: print usageText() and exit 0
    Options options;
    std::string error;  // when !ok
};

// argv without the tool's name, beginning with the program (windows or mac). --help
// anywhere before '--' wins over any mistake.
ParsedArguments parseArguments(const std::vector<std::string>& args);

std::string usageText();

}  // namespace kvr8::sim
