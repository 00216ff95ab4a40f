/*
 * Checks the version-record and sense-data codecs. The table cases show which magic codes count as
 * a signature: the six leading characters followed by a NUL, whatever the eighth byte holds. The
 * layout tests place each value at a known byte offset, decode it little-endian, and require
 * encode to reproduce the source bytes exactly.
 */
#include "protocol/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/transport.h"

namespace kvr8::protocol {
namespace {

// memcpy copies all n bytes, so NULs inside the literal are kept where a string constructor would
// stop at the first one; the eight-byte literals plus their terminator keep the read in bounds.
std::array<std::uint8_t, 8> magic(const char* bytes, std::size_t n) {
    std::array<std::uint8_t, 8> m{};
    std::memcpy(m.data(), bytes, n);
    return m;
}

TEST(VersionRecord, MagicCodeAcceptance) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 8> code;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"signature, NUL, NUL", magic("Y6DRV2\0\0", 8), true},
        {"signature, NUL, any eighth byte", magic("Y6DRV2\0\xFF", 8), true},
        {"signature, NUL, letter", magic("Y6DRV2\0Z", 8), true},
        {"signature, nonzero seventh byte", magic("Y6DRV2X\0", 8), false},
        {"signature, blank seventh byte", magic("Y6DRV2 \0", 8), false},
        {"five characters and NUL", magic("Y6DRV\0\0\0", 8), false},
        {"lower case", magic("y6drv2\0\0", 8), false},
        {"all zero", magic("\0\0\0\0\0\0\0\0", 8), false},
    };
    for (const auto& c : cases) {
        _Y6DRIVE_VERSION_INFO info;
        info.MagicCode = c.code;
        EXPECT_EQ(info.hasSignature(), c.accepted) << c.name;
    }
}

TEST(VersionRecord, SetSignature) {
    _Y6DRIVE_VERSION_INFO info;
    // Prefilling with 0xAA means the expected all-zero tail passes only if setSignature writes all
    // eight bytes.
    info.MagicCode.fill(0xAA);
    info.setSignature();
    EXPECT_EQ(info.MagicCode, magic("Y6DRV2\0\0", 8));
    EXPECT_TRUE(info.hasSignature());
}

TEST(VersionRecord, ByteLayout) {
    std::vector<std::uint8_t> bytes(_Y6DRIVE_VERSION_INFO::kSize, 0);
    bytes[0] = 0x01;
    bytes[3] = 0x80;  // BootAreaNumber 0x80000001, little-endian
    // The eighth magic byte is 0x07, so the record must still be signed and encode must write that
    // byte back unchanged.
    std::memcpy(&bytes[4], "Y6DRV2\0\x07", 8);
    // Entry 8 starts at 12 + 8 * 36 = 300: checksum 0x0000BEEF, then a 32-character
    // version with no NUL inside the field.
    bytes[300] = 0xEF;
    bytes[301] = 0xBE;
    const std::string full = "0123456789abcdef0123456789ABCDEF";
    // The 32 characters fill the field with no NUL, so versionText must stop at the field's end
    // rather than run into the next bytes.
    std::memcpy(&bytes[304], full.data(), 32);
    // Entry 0: "1.0" and its NUL, then stray bytes that are not part of the text.
    std::memcpy(&bytes[16], "1.0\0zz", 6);

    const auto info = _Y6DRIVE_VERSION_INFO::decode(bytes.data());
    EXPECT_EQ(info.BootAreaNumber, 0x80000001u);
    EXPECT_TRUE(info.hasSignature());
    EXPECT_EQ(info.VersionChecksum[8].CheckSum, 0xBEEFu);
    EXPECT_EQ(info.VersionChecksum[8].versionText(), full);
    EXPECT_EQ(info.VersionChecksum[0].versionText(), "1.0");
    // Entry 4 is all zero, so its text is empty.
    EXPECT_EQ(info.VersionChecksum[4].versionText(), "");

    // Prefilling with 0xCC makes any byte encode skips a mismatch; the stray "zz" after entry 0's
    // NUL must also come back.
    std::vector<std::uint8_t> again(_Y6DRIVE_VERSION_INFO::kSize, 0xCC);
    info.encode(again.data());
    EXPECT_EQ(again, bytes);
}

TEST(SenseData, FieldPositions) {
    std::array<std::uint8_t, SCSI_Sense_Data::kSize> bytes{};
    // Each byte holds 0x10 plus its offset, so each expected value gives a field's position: 0x17
    // is offset 7, 0x1C is 12, 0x1D is 13, 0x21 is 17.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x10 + i);
    // 0xF2 sets the high bits, so senseKey must mask to the low four bits to get 2.
    bytes[2] = 0xF2;
    const auto s = SCSI_Sense_Data::decode(bytes.data());
    EXPECT_EQ(s.VALID_RESPONSE_CODE, 0x10);
    EXPECT_EQ(s.senseKey(), 2) << "the sense key is the low four bits";
    EXPECT_EQ(s.ADDITIONAL_SENSE_LENGTH, 0x17);
    EXPECT_EQ(s.ADDITIONAL_SENSE_CODE, 0x1C);
    EXPECT_EQ(s.ADDITIONAL_SENSE_CODE_QUALIFIER, 0x1D);
    EXPECT_EQ(s.SENSE_KEY_SPECIFIC_LSB, 0x21);
    std::array<std::uint8_t, SCSI_Sense_Data::kSize> again{};
    s.encode(again.data());
    EXPECT_EQ(again, bytes);
}

}  // namespace
}  // namespace kvr8::protocol
