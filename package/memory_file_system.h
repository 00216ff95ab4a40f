// Files held in memory behind the file seam, for tests of anything that reads the update
// data file or the package info file: paths are plain keys, and opening or reading a file
// can be made to fail. It records how much it was asked to read at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/file_access.h"

namespace kvr8::package {

class MemoryFileSystem : public FileSystem {
public:
    void put(const std::string& path, std::vector<std::uint8_t> bytes);
    // Serves bytes someone else holds too, without a copy of them.
    void put(const std::string& path, std::shared_ptr<const std::vector<std::uint8_t>> bytes);
    void put(const std::string& path, const std::string& text);
    void remove(const std::string& path);
    // The file exists but cannot be opened.
    void failOpen(const std::string& path);
    // Reads that reach offset `from` or beyond fail (a bad sector).
    void failReadsFrom(const std::string& path, std::uint64_t from);

    bool exists(const std::string& path) override;
    std::unique_ptr<File> open(const std::string& path) override;

    std::size_t opens() const { return opens_; }
    std::size_t largestRead() const { return *largestRead_; }

private:
    struct Entry {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
        bool openFails = false;
        std::optional<std::uint64_t> readsFailFrom;
    };
    std::map<std::string, Entry> files_;
    std::size_t opens_ = 0;
    std::shared_ptr<std::size_t> largestRead_ = std::make_shared<std::size_t>(0);
};

}  // namespace kvr8::package
