// The tools' command lines are parsed by CLI11; the few things it complains about (an
// unknown option, a missing value, a value given to a flag, a stray argument) are said in
// the tools' own words. '-h' and '--help' are seen wherever they stand before '--', so
// that they win over any mistake beside them; '--version' comes first (a command may
// have a --version of its own).
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace kvr8::tools {

enum class Asked { Run, Help, Version };

// What the arguments (without the program name) ask for before anything is parsed.
Asked askedFor(const std::vector<std::string>& args);

// Parses `args` (without the program name) into `app`. Returns "" or what is wrong, e.g.
// "unknown option '--bogus' for build", "--out needs a value" ("--vdt needs a file" when
// the option's type_name is in words), "--json takes no value",
// "unknown command 'frob'" (an app with subcommands), "unexpected argument 'x'".
std::string parseCommandLine(CLI::App& app, const std::vector<std::string>& args);

}  // namespace kvr8::tools
