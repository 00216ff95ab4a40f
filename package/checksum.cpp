#include "package/checksum.h"

#include <cstring>

#if defined(__AVX2__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kvr8::package {

// Portable: eight bytes at a time, spread into four 16-bit lanes of a 64-bit word. Each
// step adds at most 510 to a lane, so the lanes are folded out every 128 words.
std::uint64_t byteSumPortable(const std::uint8_t* p, std::size_t n) {
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    constexpr std::size_t kWordsPerFold = 128;
    std::uint64_t sum = 0;
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t lanes = 0;
        for (std::size_t k = 0; k < kWordsPerFold && i + 8 <= n; ++k, i += 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
        }
        sum += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
    }
    for (; i < n; ++i) sum += p[i];
    return sum;
}

namespace {

// The byte sum of a range, exact up to 2^64; the caller keeps it modulo 65536. The vector
// paths add bytes with the sum-of-absolute-differences instruction against zero, which
// folds 8 bytes into one 64-bit lane per step and so never overflows.
#if defined(__AVX2__)

std::uint64_t byteSum(const std::uint8_t* p, std::size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i acc0 = zero, acc1 = zero;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
        acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(a, zero));
        acc1 = _mm256_add_epi64(acc1, _mm256_sad_epu8(b, zero));
    }
    for (; i + 32 <= n; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        acc0 = _mm256_add_epi64(acc0, _mm256_sad_epu8(a, zero));
    }
    acc0 = _mm256_add_epi64(acc0, acc1);
    std::uint64_t lanes[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes), acc0);
    std::uint64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i) sum += p[i];
    return sum;
}

#elif defined(__SSE2__)

std::uint64_t byteSum(const std::uint8_t* p, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc0 = zero, acc1 = zero, acc2 = zero, acc3 = zero;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(a, zero));
        acc1 = _mm_add_epi64(acc1, _mm_sad_epu8(b, zero));
        acc2 = _mm_add_epi64(acc2, _mm_sad_epu8(c, zero));
        acc3 = _mm_add_epi64(acc3, _mm_sad_epu8(d, zero));
    }
    for (; i + 16 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        acc0 = _mm_add_epi64(acc0, _mm_sad_epu8(a, zero));
    }
    acc0 = _mm_add_epi64(_mm_add_epi64(acc0, acc1), _mm_add_epi64(acc2, acc3));
    std::uint64_t lanes[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc0);
    std::uint64_t sum = lanes[0] + lanes[1];
    for (; i < n; ++i) sum += p[i];
    return sum;
}

#else

std::uint64_t byteSum(const std::uint8_t* p, std::size_t n) { return byteSumPortable(p, n); }

#endif

}  // namespace

std::uint16_t moduleChecksum(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint16_t>(byteSum(data, size));
}

void ChecksumAccumulator::add(const std::uint8_t* data, std::size_t size) {
    sum_ = static_cast<std::uint32_t>((sum_ + byteSum(data, size)) & 0xFFFFu);
}

}  // namespace kvr8::package
