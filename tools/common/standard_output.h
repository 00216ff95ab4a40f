// Results go to standard output, and output that cannot be written (a full disk, a
// closed pipe) is an error like any other: the tools flush and check it before they exit.
#pragma once

#include <string>

namespace kvr8::tools {

// The exit status of a tool whose standard output could not be written.
constexpr int kExitOutputFailed = 3;

// Writes `text` to standard output at once; false (remembered) when it cannot.
bool writeOut(const std::string& text);

// Flushes standard output (C++ streams and C stdio). When anything written to it was
// lost, says so on standard error as "PROGRAM: standard output: REASON" and returns false.
bool finishStandardOutput(const char* program);

}  // namespace kvr8::tools
