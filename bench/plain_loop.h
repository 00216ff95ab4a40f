// The byte sum as anyone would first write it, compiled twice: at -O2 and at -O3, so the
// hand-written SIMD of the module checksum is compared against what the compiler makes of
// the same loop when it is allowed to vectorise it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvr8::bench {

std::uint16_t plainLoopO2(const std::uint8_t* p, std::size_t n);
std::uint16_t plainLoopO3(const std::uint8_t* p, std::size_t n);

}  // namespace kvr8::bench
