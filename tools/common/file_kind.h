// What stands at a path before a tool reads or replaces it: a FIFO would block a reader
// for ever, a directory or a device is no file to judge, and a link or device named as
// output must not be replaced or truncated.
#pragma once

#include <string>

namespace kvr8::tools {

enum class PathKind {
    Missing,   // nothing there
    Regular,   // a regular file (through links when they are followed)
    Other,     // anything else, or the system could not tell: see `problem`
};

struct PathCheck {
    PathKind kind = PathKind::Missing;
    // For Other: "is a directory", "is a FIFO (named pipe)", "is a character device", ...,
    // or the system's reason why the path cannot be examined ("Permission denied").
    std::string problem;
};

// Links are followed: a file to be read.
PathCheck checkInput(const std::string& path);
// Links are not followed: a file to be written, which must be missing or regular.
PathCheck checkOutput(const std::string& path);

}  // namespace kvr8::tools
