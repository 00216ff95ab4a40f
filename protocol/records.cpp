/*
 * Converts the drive's version record between its wire bytes and the struct. It uses fixed
 * offsets, little-endian words, and one checksum-and-version entry per element of VersionChecksum,
 * each entry _Y6DRIVE_VERSION_PARAM::kSize bytes apart.
 */
#include "protocol/records.h"

#include <algorithm>
#include <cstring>

#include "package/byte_order.h"
#include "protocol/command_block.h"

namespace kvr8::protocol {

std::string _Y6DRIVE_VERSION_PARAM::versionText() const { return package::fieldText(Version.data(), Version.size()); }

_Y6DRIVE_VERSION_INFO _Y6DRIVE_VERSION_INFO::decode(const std::uint8_t* bytes) {
    _Y6DRIVE_VERSION_INFO info;
    info.BootAreaNumber = loadLE32(bytes + kOffsetBootArea);
    std::memcpy(info.MagicCode.data(), bytes + kOffsetMagic, kMagicSize);
    for (std::size_t i = 0; i < info.VersionChecksum.size(); ++i) {
        const std::uint8_t* entry = bytes + kOffsetEntries + i * _Y6DRIVE_VERSION_PARAM::kSize;
        info.VersionChecksum[i].CheckSum = loadLE32(entry);
        // Each entry holds its 4-byte checksum first, then the version bytes.
        std::memcpy(info.VersionChecksum[i].Version.data(), entry + 4, _Y6DRIVE_VERSION_PARAM::kVersionSize);
    }
    return info;
}

void _Y6DRIVE_VERSION_INFO::encode(std::uint8_t* bytes) const {
    storeLE32(bytes + kOffsetBootArea, BootAreaNumber);
    std::memcpy(bytes + kOffsetMagic, MagicCode.data(), kMagicSize);
    for (std::size_t i = 0; i < VersionChecksum.size(); ++i) {
        std::uint8_t* entry = bytes + kOffsetEntries + i * _Y6DRIVE_VERSION_PARAM::kSize;
        storeLE32(entry, VersionChecksum[i].CheckSum);
        std::memcpy(entry + 4, VersionChecksum[i].Version.data(), _Y6DRIVE_VERSION_PARAM::kVersionSize);
    }
}

bool _Y6DRIVE_VERSION_INFO::hasSignature() const {
    // The signature must be followed by a NUL, so six matching bytes followed by other text fail.
    return std::equal(kSignature.begin(), kSignature.end(), MagicCode.begin()) && MagicCode[kSignature.size()] == 0;
}

void _Y6DRIVE_VERSION_INFO::setSignature() {
    // Zeroing the whole field first leaves the byte after the signature at 0, so hasSignature then
    // holds.
    MagicCode.fill(0);
    std::copy(kSignature.begin(), kSignature.end(), MagicCode.begin());
}

}  // namespace kvr8::protocol
