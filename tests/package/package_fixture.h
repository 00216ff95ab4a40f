// Update data files built in test code: a header followed by each module's data in the
// order given, checksums computed by a plain loop independent of the code under test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "package/byte_order.h"
#include "package/module_table.h"

namespace kvr8::package::test {

// One module to place: the descriptor slot it goes in, its bytes, and its version text, which is
// copied without a terminator into bytes left zero.
struct FixtureModule {
    std::size_t slot;
    std::vector<std::uint8_t> data;
    std::string version;
};

inline std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> patternBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    // Seed 0 starts the xorshift state at 1 rather than 0, where the shifts and xors would give
    // only zero bytes; each byte is the low 8 bits of the state after three steps.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

inline std::uint32_t plainSum(const std::vector<std::uint8_t>& data) {
    std::uint32_t sum = 0;
    for (auto b : data) sum += b;
    // The total wraps modulo 65536: 257 bytes of 0xFF plus one byte of 1 sum to 65536 and give 0.
    return sum & 0xFFFF;
}

inline std::size_t descriptorAt(std::size_t slot) { return kModuleTableOffset + slot * kDescriptorSize; }

inline std::vector<std::uint8_t> makePackage(const std::vector<FixtureModule>& modules) {
    // Descriptor bytes that no module sets stay zero, so unused slots read as empty; every slot's
    // first word is then set to its index.
    std::vector<std::uint8_t> file(kHeaderSize, 0);
    std::copy(kHeaderString, kHeaderString + kHeaderStringCompared, file.begin());
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) storeLE32(&file[descriptorAt(slot)], static_cast<std::uint32_t>(slot));
    for (const auto& m : modules) {
        std::uint8_t* d = &file[descriptorAt(m.slot)];
        // Each module's data goes at the current end of the file, so the data follows the header
        // in the order given; a slot listed twice keeps the later module's fields while both
        // modules' bytes stay in the file.
        storeLE32(d + descriptor::kDataOffset, static_cast<std::uint32_t>(file.size()));
        storeLE32(d + descriptor::kDataSize, static_cast<std::uint32_t>(m.data.size()));
        storeLE32(d + descriptor::kChecksum, plainSum(m.data));
        std::copy(m.version.begin(), m.version.end(), d + descriptor::kVersion);
        file.insert(file.end(), m.data.begin(), m.data.end());
    }
    return file;
}

// A package with a module in every slot, small and distinct.
inline std::vector<std::uint8_t> fullPackage() {
    std::vector<FixtureModule> modules;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        // Sizes grow by 37 per slot (100 for slot 0, 137 for slot 1) and the seed is the slot
        // number; slot 3's version is 1.03.build.
        modules.push_back({slot, patternBytes(100 + 37 * slot, static_cast<std::uint32_t>(slot)),
                           std::string("1.0") + static_cast<char>('0' + slot) + ".build"});
    }
    return makePackage(modules);
}

inline void setField(std::vector<std::uint8_t>& file, std::size_t slot, std::size_t field, std::uint32_t value) {
    // field is a byte offset inside the slot's descriptor, and the word is stored little-endian.
    storeLE32(&file[descriptorAt(slot) + field], value);
}

inline std::uint32_t fieldOf(const std::vector<std::uint8_t>& file, std::size_t slot, std::size_t field) {
    return loadLE32(&file[descriptorAt(slot) + field]);
}

// A fresh, empty folder under the system's temporary directory, removed with the object.
class TempFolder {
public:
    TempFolder() {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("kvr8-pkg-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // The pid and a per-process counter keep folders apart; anything left from an earlier
        // process with the same pid is cleared first.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kvr8::package::test
