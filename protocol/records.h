// Reply and data records of the vendor commands, decoded and encoded field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/module_table.h"

namespace kvr8::protocol {

// One entry of the version record, indexed by module number 0 to 8.
struct _Y6DRIVE_VERSION_PARAM {
    static constexpr std::size_t kVersionSize = 32;
    static constexpr std::size_t kSize = 4 + kVersionSize;

    std::uint32_t CheckSum = 0;
    std::array<std::uint8_t, kVersionSize> Version{};

    // Up to the first NUL, or all 32 characters when the drive sent none.
    std::string versionText() const;
};
static_assert(_Y6DRIVE_VERSION_PARAM::kSize == 36, "version entry is 36 bytes");

// Reply of 0xE1.
struct _Y6DRIVE_VERSION_INFO {
    static constexpr std::size_t kMagicSize = 8;
    static constexpr std::size_t kOffsetBootArea = 0;
    static constexpr std::size_t kOffsetMagic = 4;
    static constexpr std::size_t kOffsetEntries = 12;
    static constexpr std::size_t kSize = kOffsetEntries + package::kSlotCount * _Y6DRIVE_VERSION_PARAM::kSize;

    std::uint32_t BootAreaNumber = 0;
    std::array<std::uint8_t, kMagicSize> MagicCode{};
    std::array<_Y6DRIVE_VERSION_PARAM, package::kSlotCount> VersionChecksum{};

    static _Y6DRIVE_VERSION_INFO decode(const std::uint8_t* bytes);  // reads kSize bytes
    void encode(std::uint8_t* bytes) const;                          // writes kSize bytes

    // "Y6DRV2" and a zero byte in the first seven bytes of MagicCode; the eighth is not examined.
    bool hasSignature() const;
    void setSignature();
};
static_assert(_Y6DRIVE_VERSION_INFO::kSize == 336, "version record is 336 bytes");

// Reply of 0xE5: laid out as a module descriptor; its data size and checksum describe
// what the drive received.
using ReceivedFileRecord = package::ModuleDescriptor;
constexpr std::size_t kReceivedFileRecordSize = package::kDescriptorSize;

// 4-byte status words (replies of 0xE6, 0xE7, 0xE8).
constexpr std::size_t kStatusWordSize = 4;
constexpr std::uint32_t OPERATE_STATUS_FAILURE = 0;

// Standard INQUIRY data: the fields drive discovery compares.
constexpr std::size_t kInquiryVendorOffset = 8;
constexpr std::size_t kInquiryVendorSize = 8;
constexpr std::size_t kInquiryProductOffset = 16;
constexpr std::size_t kInquiryProductSize = 16;
constexpr std::size_t kInquiryStandardSize = 36;

}  // namespace kvr8::protocol
