// How kvr8-sim takes files from the host: a regular file with one read of its size (a
// pipe in pieces until it ends), and no more of it than the run needs. The update data
// file is loaded into bytes that can be shared, so the stand-in's disk serves those bytes
// instead of a copy of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kvr8::sim {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

// Reads the file's first `limit` bytes (all of a shorter file) into `bytes`. False when it
// cannot be opened or read; `bytes` is then empty.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit = kWholeFile);

// The whole file, to be shared; null when it cannot be opened or read.
SharedBytes loadSharedFile(const std::string& path);

}  // namespace kvr8::sim
