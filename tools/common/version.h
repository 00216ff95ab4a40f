// The project's version, as CMake knows it, for the tools' --version.
#pragma once

#include <string>

namespace kvr8::tools {

// "kvr8-vdt 1.0.0\n": the program's name and the project's version.
std::string versionLine(const std::string& program);

}  // namespace kvr8::tools
