// The module checksum: the sum of a module's data bytes, each an unsigned 8-bit value,
// kept modulo 65536. It runs over every module on every validation, so it must keep up
// with memory; it can be fed in pieces of any length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvr8::package {

// The byte sum of a range without vector instructions: the path for targets without them,
// and the reference the vector paths are checked against. Exact up to 2^64.
std::uint64_t byteSumPortable(const std::uint8_t* data, std::size_t size);

std::uint16_t moduleChecksum(const std::uint8_t* data, std::size_t size);

class ChecksumAccumulator {
public:
    void add(const std::uint8_t* data, std::size_t size);
    std::uint16_t value() const { return static_cast<std::uint16_t>(sum_); }

private:
    std::uint32_t sum_ = 0;
};

}  // namespace kvr8::package
