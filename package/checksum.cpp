#include "package/checksum.h"

namespace kvr8::package {

// Plain loop for now; replaced by the vectorised sum.
std::uint16_t moduleChecksum(const std::uint8_t* data, std::size_t size) {
    ChecksumAccumulator acc;
    acc.add(data, size);
    return acc.value();
}

void ChecksumAccumulator::add(const std::uint8_t* data, std::size_t size) {
    std::uint32_t sum = sum_;
    for (std::size_t i = 0; i < size; ++i) sum += data[i];
    sum_ = sum & 0xFFFFu;
}

}  // namespace kvr8::package
