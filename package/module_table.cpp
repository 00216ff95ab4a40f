/*
 * Encodes and decodes the update data file's header: a fixed string followed by nine descriptors,
 * each stored field by field in little-endian at the offsets given in the descriptor namespace.
 * decode and encode move all 544 bytes of a descriptor, so decoding and then encoding reproduces
 * them. The file also holds the slot and image name tables, indexed by slot, and small helpers for
 * fixed-width text, padded lengths and the update version.
 */
#include "package/module_table.h"

#include <algorithm>
#include <cstring>

#include "package/byte_order.h"

namespace kvr8::package {

namespace {
// The index is the slot number, so the order has to agree with kSlotDtb1, kSlotDtb2 and
// kSlotRootfs (slot 8 is "ROOTFS").
constexpr const char* kSlotNames[kSlotCount] = {
    "1STBOOT", "2NDBOOT1", "2NDBOOT2", "DTB1", "DTB2", "VUP_KERNEL", "VUP_ROOTFS", "KERNEL", "ROOTFS",
};
// Runs parallel to kSlotNames: slot 6, VUP_ROOTFS, is "vup_rootfs.image_be".
constexpr const char* kImageNames[kSlotCount] = {
    "u-boot-1st.bin", "u-boot-1.bin", "u-boot-2.bin", "DRV01_0.dtb", "DRV01_1.dtb",
    "vup_uuImage",    "vup_rootfs.image_be", "uuImage", "rootfs.image_be",
};
}  // namespace

ModuleDescriptor ModuleDescriptor::decode(const std::uint8_t* bytes) {
    ModuleDescriptor d;
    d.number = loadLE32(bytes + descriptor::kNumber);
    d.dataOffset = loadLE32(bytes + descriptor::kDataOffset);
    d.dataSize = loadLE32(bytes + descriptor::kDataSize);
    d.checksum = loadLE32(bytes + descriptor::kChecksum);
    std::memcpy(d.version.data(), bytes + descriptor::kVersion, descriptor::kVersionSize);
    std::memcpy(d.remainder.data(), bytes + descriptor::kRemainder, descriptor::kRemainderSize);
    return d;
}

void ModuleDescriptor::encode(std::uint8_t* bytes) const {
    storeLE32(bytes + descriptor::kNumber, number);
    storeLE32(bytes + descriptor::kDataOffset, dataOffset);
    storeLE32(bytes + descriptor::kDataSize, dataSize);
    storeLE32(bytes + descriptor::kChecksum, checksum);
    std::memcpy(bytes + descriptor::kVersion, version.data(), descriptor::kVersionSize);
    std::memcpy(bytes + descriptor::kRemainder, remainder.data(), descriptor::kRemainderSize);
}

std::string ModuleDescriptor::versionText() const {
    return fieldText(version.data(), version.size());
}

bool ModuleDescriptor::setVersionText(const std::string& text) {
    if (text.size() > descriptor::kVersionSize) return false;
    // The field is cleared first so shorter text is NUL-padded; a 16-character text has no NUL,
    // and fieldText then reads to the end of the field.
    version.fill(0);
    std::copy(text.begin(), text.end(), version.begin());
    return true;
}

void encodeHeader(const ModuleTable& table, std::uint8_t* header) {
    // The whole 16-byte string field is zeroed and 14 bytes are copied in, so bytes 14 and 15 stay
    // 0.
    std::memset(header, 0, kHeaderStringSize);
    std::memcpy(header, kHeaderString, kHeaderStringCompared);
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        // Slot k starts at 16 + k × 544; slot 8 starts at 4368 and ends at 4912.
        table[slot].encode(header + kModuleTableOffset + slot * kDescriptorSize);
    }
}

ModuleTable decodeTable(const std::uint8_t* header) {
    ModuleTable table;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        table[slot] = ModuleDescriptor::decode(header + kModuleTableOffset + slot * kDescriptorSize);
    }
    return table;
}

const char* slotName(std::size_t slot) { return slot < kSlotCount ? kSlotNames[slot] : ""; }
const char* imageName(std::size_t slot) { return slot < kSlotCount ? kImageNames[slot] : ""; }

std::optional<std::size_t> slotOfName(const std::string& name) {
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        // The comparison is exact and case-sensitive.
        if (name == kSlotNames[slot]) return slot;
    }
    return std::nullopt;
}

std::string fieldText(const std::uint8_t* field, std::size_t size) {
    // memchr searches only `size` bytes, so a field with no NUL is never read past its end.
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(field, 0, size));
    std::size_t length = end ? static_cast<std::size_t>(end - field) : size;
    return std::string(reinterpret_cast<const char*>(field), length);
}

std::uint64_t paddedLength(std::uint32_t dataSize) {
    // Widening to 64 bits before adding 3 makes 0xFFFFFFFF give 0x100000000 instead of wrapping to
    // 0; 5 gives 8, and 8 stays 8.
    return (static_cast<std::uint64_t>(dataSize) + 3) & ~static_cast<std::uint64_t>(3);
}

// substr(0, 4) returns a shorter text whole: "12" gives "12".
std::string updateVersionOf(const std::string& versionText) { return versionText.substr(0, 4); }

}  // namespace kvr8::package
