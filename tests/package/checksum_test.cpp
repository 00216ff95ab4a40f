/*
 * Tests the package checksum three ways against referenceSum, a byte-at-a-time loop.
 * moduleChecksum must equal the low 16 bits of the plain byte sum, byteSumPortable the full 64-bit
 * sum, and ChecksumAccumulator the same 16-bit value when the bytes are fed in pieces. Input comes
 * from mt19937 with fixed seeds, so a failing case repeats exactly and SCOPED_TRACE names its
 * start and length.
 */
#include "package/checksum.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kvr8::package {
namespace {

std::uint64_t referenceSum(const std::uint8_t* p, std::size_t n) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += p[i];
    return sum;
}

std::vector<std::uint8_t> randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(n);
    // Each byte keeps only the low 8 bits of one generator draw; a given seed always yields the
    // same bytes.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

TEST(ModuleChecksum, KnownValues) {
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    // 'a' + 'b' + 'c' is 97 + 98 + 99 = 294, which is 0x0126; a zero length sums nothing and gives
    // 0.
    EXPECT_EQ(moduleChecksum(abc, 3), 0x0126);
    EXPECT_EQ(moduleChecksum(abc, 0), 0);
    // 257 bytes of 0xFF sum to 65535; one more wraps past 65536.
    std::vector<std::uint8_t> ones(258, 0xFF);
    EXPECT_EQ(moduleChecksum(ones.data(), 257), 0xFFFF);
    // 258 × 255 = 65790 = 0x100FE, and only the low 16 bits, 0x00FE, are kept.
    EXPECT_EQ(moduleChecksum(ones.data(), 258), 0x00FE);
}

// Every length around the vector widths, from every alignment, against a plain loop.
TEST(ModuleChecksum, MatchesPlainLoopForOddLengthsAndUnalignedStarts) {
    const auto bytes = randomBytes(70000, 1);
    // 65536 + 13 random bytes sum well past 0xFFFF, so this length exercises the cast to uint16_t
    // in the expectation.
    const std::size_t lengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129,
                                   1023, 1029, 4096, 65536 + 13};
    // Starts 0 to 7 move the pointer off the vector's own alignment; the largest read, 7 + 65549
    // bytes, still fits in the 70000-byte buffer.
    for (std::size_t start = 0; start < 8; ++start) {
        for (std::size_t length : lengths) {
            const std::uint8_t* p = bytes.data() + start;
            SCOPED_TRACE(testing::Message() << "start " << start << " length " << length);
            const std::uint64_t expected = referenceSum(p, length);
            EXPECT_EQ(moduleChecksum(p, length), static_cast<std::uint16_t>(expected));
            EXPECT_EQ(byteSumPortable(p, length), expected);
        }
    }
}

// All bytes 0xFF fill the portable path's 16-bit lanes fastest: a missed fold shows here.
TEST(ModuleChecksum, LongRunsOfFullBytesDoNotOverflow) {
    const std::vector<std::uint8_t> full((1 << 20) + 3, 0xFF);
    // 1048579 bytes of 255 sum to 267387645; the 16-bit checksum is its low half.
    const std::uint64_t expected = 0xFFull * full.size();
    EXPECT_EQ(byteSumPortable(full.data(), full.size()), expected);
    EXPECT_EQ(moduleChecksum(full.data(), full.size()), static_cast<std::uint16_t>(expected));
}

TEST(ChecksumAccumulator, PiecesOfAnyLengthGiveTheWholeSum) {
    const auto bytes = randomBytes(300000, 2);
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        ChecksumAccumulator acc;
        std::size_t at = 0;
        while (at < bytes.size()) {
            // A piece may be 0 to 70000 bytes, so empty adds occur too, and the last piece is cut
            // to the bytes left; each of the 20 rounds splits the same buffer differently.
            std::size_t piece = std::min<std::size_t>(rng() % 70001, bytes.size() - at);
            acc.add(bytes.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(acc.value(), static_cast<std::uint16_t>(referenceSum(bytes.data(), bytes.size())));
    }
}

}  // namespace
}  // namespace kvr8::package
