// The package info file read through the system's profile reader: the only reader of it the
// program runs.
#pragma once

#include <optional>
#include <string>

#include "windows/platform.h"

namespace kvr8::windows {

// The value of `key` in `section` of the profile file `file`, read into a 260-byte buffer
// with the default "Error". None when the reader gives nothing or the default.
std::optional<std::string> GetIfoFileKeyData(Platform& platform, const std::string& file, const std::string& section,
                                             const std::string& key);

}  // namespace kvr8::windows
