// The package info file "filename.ifo": the Windows program learns the name of its update
// data file from it through the system's profile (INI) reader (windows::GetIfoFileKeyData),
// and forms the data file's path from the current directory. The profile reader here follows
// the system's rules; the Linux stand-in of the platform answers with it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "package/file_access.h"

namespace kvr8::package {

constexpr char kIfoFileName[] = "filename.ifo";
constexpr char kIfoSection[] = "DATA";
constexpr char kIfoKey[] = "FileName";
// The profile reader's default, which therefore also means "no value".
constexpr char kIfoNoValue[] = "Error";
// The value is read into a 260-byte buffer: at most 259 characters are kept.
constexpr std::size_t kIfoValueBufferSize = 260;

// The profile reader over the file at `file`, read through the seam in pieces of 4096 bytes:
// the value of `key` in `section` (both matched without regard to case), the text after the
// first "=" without surrounding blanks and without one pair of matching quotes, cut to 259
// characters (an empty value is a value). None when the file cannot be read, or section or
// key is missing.
std::optional<std::string> readProfileValue(FileSystem& fs, const std::string& file, const std::string& section,
                                            const std::string& key);

// Current directory + "\filename.ifo" ("D:\" gives "D:\\filename.ifo").
std::string ifoFilePath(const std::string& currentDirectory);
// Current directory + "\" + value, nothing else done to it.
std::string verupFilePath(const std::string& currentDirectory, const std::string& value);

}  // namespace kvr8::package
