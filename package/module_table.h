// The module table of an update data file: the 16-byte header string followed by
// nine 544-byte module descriptors, slots 0 to 8. The same 544-byte layout starts a
// transfer (PutFileStart) and comes back as the drive's received-file record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvr8::package {

constexpr std::size_t kHeaderStringSize = 16;
constexpr std::size_t kDescriptorSize = 544;
constexpr std::size_t kSlotCount = 9;
constexpr std::size_t kModuleTableOffset = kHeaderStringSize;
constexpr std::size_t kHeaderSize = kHeaderStringSize + kSlotCount * kDescriptorSize;
static_assert(kHeaderSize == 4912, "update data file header is 4912 bytes");

// "KVR8VerupFile" and its NUL: the 14 bytes both programs compare.
constexpr char kHeaderString[] = "KVR8VerupFile";
constexpr std::size_t kHeaderStringCompared = sizeof(kHeaderString);
static_assert(kHeaderStringCompared == 14, "header string and NUL are 14 bytes");

// Slots whose module is a device-tree blob; the Windows program treats them apart.
constexpr std::size_t kSlotDtb1 = 3;
constexpr std::size_t kSlotDtb2 = 4;
// Slot (and module number) of the normal root file system; its version is the update version.
constexpr std::size_t kSlotRootfs = 8;

// Field offsets inside one descriptor.
namespace descriptor {
constexpr std::size_t kNumber = 0;
constexpr std::size_t kDataOffset = 4;
constexpr std::size_t kDataSize = 8;
constexpr std::size_t kChecksum = 12;
constexpr std::size_t kVersion = 16;
constexpr std::size_t kVersionSize = 16;
constexpr std::size_t kRemainder = 32;
constexpr std::size_t kRemainderSize = 512;
// In the macOS program's descriptor copies, byte 33 (cleared with the remainder) is the need-update flag.
constexpr std::size_t kNeedUpdateFlag = 33;
static_assert(kRemainder + kRemainderSize == kDescriptorSize, "descriptor is 544 bytes");
}  // namespace descriptor

struct ModuleDescriptor {
    std::uint32_t number = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t checksum = 0;
    std::array<std::uint8_t, descriptor::kVersionSize> version{};
    std::array<std::uint8_t, descriptor::kRemainderSize> remainder{};

    static ModuleDescriptor decode(const std::uint8_t* bytes);  // reads kDescriptorSize bytes
    void encode(std::uint8_t* bytes) const;                     // writes kDescriptorSize bytes

    // The version text, ended by a NUL or by the end of the 16-byte field.
    std::string versionText() const;
    // Sets the version field from text; false (field untouched) when longer than 16 characters.
    bool setVersionText(const std::string& text);
};

using ModuleTable = std::array<ModuleDescriptor, kSlotCount>;

// Writes a whole header (kHeaderSize bytes): the header string, zero-padded, and the table.
void encodeHeader(const ModuleTable& table, std::uint8_t* header);
// Reads the table of a header (kHeaderSize bytes).
ModuleTable decodeTable(const std::uint8_t* header);

// Slot names ("1STBOOT" ... "ROOTFS") and firmware image names ("u-boot-1st.bin" ...);
// an empty string for a slot outside 0 to 8.
const char* slotName(std::size_t slot);
const char* imageName(std::size_t slot);
// The slot of a slot name, matched exactly; none for an unknown name.
std::optional<std::size_t> slotOfName(const std::string& name);

// Bounded text of a fixed-size character field: up to the first NUL or the field's end.
std::string fieldText(const std::uint8_t* field, std::size_t size);

// A module's data length as sent in a transfer: the data size rounded up to a multiple of 4.
std::uint64_t paddedLength(std::uint32_t dataSize);

// The update version: the first four characters of a version text (fewer if shorter).
std::string updateVersionOf(const std::string& versionText);

}  // namespace kvr8::package
