// The narrow seam through which the programs reach files: does a path name a file, open it,
// learn its size, read bytes at an offset. Every failure is a result, never an exception.
// The host implementation runs on the standard library; the drive-letter stand-in lets
// code written for Windows paths ("C:\pkg\update.vdt") run against host folders; the
// Win32 side implements the same interface over CreateFileA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kvr8::package {

// One open file, read-only.
class File {
public:
    virtual ~File() = default;

    // The file's length in bytes; none when the system cannot tell.
    virtual std::optional<std::uint64_t> size() = 0;
    // Reads up to `length` bytes at `offset` into `buffer`. Returns the number of bytes read,
    // fewer than `length` only at the end of the file; none when seeking or reading fails.
    virtual std::optional<std::size_t> readAt(std::uint64_t offset, std::uint8_t* buffer,
                                              std::size_t length) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when the path names an existing file (not a directory).
    virtual bool exists(const std::string& path) = 0;
    // Opens the file for reading; null when it cannot be opened.
    virtual std::unique_ptr<File> open(const std::string& path) = 0;
};

// Reads exactly `length` bytes at `offset`; false on a failure or when the file ends first.
bool readExactly(File& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t length);

// Host paths, as the standard library takes them.
class HostFileSystem : public FileSystem {
public:
    bool exists(const std::string& path) override;
    std::unique_ptr<File> open(const std::string& path) override;
};

// The longest path the Windows ANSI file functions accept; a longer one names no file.
constexpr std::size_t kMaxAnsiPath = 259;

// Windows drive-letter paths served from host folders, one folder per drive letter:
// "C:\pkg\update.vdt" with C: mapped to /tmp/c is /tmp/c/pkg/update.vdt. Letters match
// without regard to case, the rest of the path is taken as given; repeated backslashes
// count as one (the system accepts "D:\\filename.ifo"), "." and ".." resolve without
// leaving the drive. Paths without a mapped drive letter, or longer than kMaxAnsiPath,
// name no file.
class DriveMappedFileSystem : public FileSystem {
public:
    void mapDrive(char letter, const std::string& hostFolder);

    // The host path a Windows path stands for; none when it names no file.
    std::optional<std::string> hostPath(const std::string& windowsPath) const;

    bool exists(const std::string& path) override;
    std::unique_ptr<File> open(const std::string& path) override;

private:
    std::map<char, std::string> drives_;
    HostFileSystem host_;
};

}  // namespace kvr8::package
