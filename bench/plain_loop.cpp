// Built once per optimisation level; KVR8_PLAIN_LOOP names the copy (see CMakeLists.txt).
// A separate translation unit keeps the loop out of the benchmark's own inlining.
#include "bench/plain_loop.h"

namespace kvr8::bench {

std::uint16_t KVR8_PLAIN_LOOP(const std::uint8_t* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += p[i];
    return static_cast<std::uint16_t>(sum);
}

}  // namespace kvr8::bench
