/*
 * Makes nine pseudo-random images that are fixed by one seed. splitmix first draws every slot's
 * size from kSizes and then one generator seed per image, so the same seed and options give the
 * same sizes and bytes. The sizes are then either scaled by sizeScale or fitted so the whole file
 * has exactly fileSize bytes. Each image's read callback shares an ImageBytes generator that
 * resumes where its last call stopped.
 */
#include "tools/vdt/sample_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "package/module_table.h"

namespace kvr8::vdt {

using kvr8::package::kHeaderSize;
using kvr8::package::kSlotCount;

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = 1024 * KiB;

struct SizeRange {
    std::uint64_t low, high;
};
// Per slot: 1STBOOT, 2NDBOOT1, 2NDBOOT2, DTB1, DTB2, VUP_KERNEL, VUP_ROOTFS, KERNEL, ROOTFS.
constexpr SizeRange kSizes[kSlotCount] = {
    {128 * KiB, 512 * KiB}, {256 * KiB, 768 * KiB}, {256 * KiB, 768 * KiB}, {16 * KiB, 64 * KiB},
    {16 * KiB, 64 * KiB},   {2 * MiB, 4 * MiB},     {8 * MiB, 16 * MiB},    {3 * MiB, 6 * MiB},
    {24 * MiB, 48 * MiB},
};

std::uint64_t splitmix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// xorshift64* bytes, eight at a time.
class ImageBytes {
public:
    // Forcing the low bit keeps the xorshift state from being zero, a state that would stay zero
    // forever.
    explicit ImageBytes(std::uint64_t seed) : state_(seed | 1) {}

    bool operator()(std::uint8_t* buffer, std::size_t length) {
        std::size_t i = 0;
        while (i < length && held_ > 0) buffer[i++] = nextByte();
        for (; i + 8 <= length; i += 8) {
            std::uint64_t word = nextWord();
            std::memcpy(buffer + i, &word, 8);
        }
        while (i < length) buffer[i++] = nextByte();
        return true;
    }

private:
    std::uint64_t nextWord() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    std::uint8_t nextByte() {
        if (held_ == 0) {
            word_ = nextWord();
            held_ = 8;
        }
        --held_;
        auto b = static_cast<std::uint8_t>(word_);
        word_ >>= 8;
        return b;
    }

    std::uint64_t state_;
    std::uint64_t word_ = 0;
    int held_ = 0;
};

}  // namespace

bool sampleImages(const SampleOptions& options, std::vector<ModuleImage>& images, std::string& error) {
    std::uint64_t state = options.seed;
    std::uint64_t sizes[kSlotCount];
    std::uint64_t total = 0;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        // Each size lies in [low, high). For DTB1 this is 16384 + r % 49152, which is 16384 to
        // 65535 bytes.
        sizes[slot] = kSizes[slot].low + splitmix(state) % (kSizes[slot].high - kSizes[slot].low);
        total += sizes[slot];
    }

    if (options.fileSize) {
        if (*options.fileSize < kHeaderSize + kSlotCount) {
            error = "a sample file needs at least " + std::to_string(kHeaderSize + kSlotCount) + " bytes";
            return false;
        }
        // Beyond this, the offsets could not be stored in the header's 32-bit fields.
        if (*options.fileSize > UINT32_MAX) {
            error = "an update data file cannot describe modules beyond 4 GiB";
            return false;
        }
        // Each image gets one byte, the rest is shared in proportion to the sizes drawn; the
        // largest image takes up the rounding so the file comes out at exactly the size asked.
        const std::uint64_t wanted = *options.fileSize - kHeaderSize;
        // Example: a fileSize of exactly the minimum leaves wanted - kSlotCount = 0, so share is
        // 0. The first eight images get 1 byte each, and the last gets wanted - 8 = 1.
        const double share = static_cast<double>(wanted - kSlotCount) / static_cast<double>(total);
        std::uint64_t others = 0;
        for (std::size_t slot = 0; slot + 1 < kSlotCount; ++slot) {
            sizes[slot] = 1 + static_cast<std::uint64_t>(std::floor(static_cast<double>(sizes[slot]) * share));
            others += sizes[slot];
        }
        // The last slot, ROOTFS, takes whatever the floored shares left over.
        sizes[kSlotCount - 1] = wanted - others;
    } else {
        const double scale = options.sizeScale;
        if (!(scale > 0) || !std::isfinite(scale)) {
            error = "size scale must be a positive number";
            return false;
        }
        for (auto& size : sizes)
            size = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(static_cast<double>(size) * scale)));
    }

    images.clear();
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        ModuleImage image;
        image.slot = slot;
        image.size = sizes[slot];
        // These seeds are drawn only after all nine sizes, so each image's bytes depend on the
        // seed and on the order of the earlier draws.
        auto bytes = std::make_shared<ImageBytes>(splitmix(state));
        image.read = [bytes](std::uint8_t* buffer, std::size_t length) { return (*bytes)(buffer, length); };
        images.push_back(std::move(image));
    }
    return true;
}

}  // namespace kvr8::vdt
