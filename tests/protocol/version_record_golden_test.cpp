// The 336-byte version record (the reply of 0xE1) as bytes: the boot area, the magic code
// and nine entries of checksum and version. Each field holds a value of its own, so a
// swapped, shifted or resized field shows at its offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/records.h"
#include "tests/golden_bytes.h"

namespace kvr8::protocol {
namespace {

constexpr const char* kVersionRecordHex =
    "0a0b0c0d"          // BootAreaNumber 0x0D0C0B0A
    "593644525632 00 07"  // MagicCode: "Y6DRV2", NUL, a byte that is not examined
    "00010203"          // entry 0: CheckSum 0x03020100
    "302e30302d6d6f64756c652d302d76657273696f6e2d6669656c642d30303030"  // "0.00-module-0-version-field-0000"
    "10111213"          // entry 1: CheckSum 0x13121110
    "312e30312d6d6f64756c652d312d76657273696f6e2d6669656c642d31313131"  // "1.01-module-1-version-field-1111"
    "20212223"          // entry 2: CheckSum 0x23222120
    "322e30322d6d6f64756c652d322d76657273696f6e2d6669656c642d32323232"  // "2.02-module-2-version-field-2222"
    "30313233"          // entry 3: CheckSum 0x33323130
    "332e30332d6d6f64756c652d332d76657273696f6e2d6669656c642d33333333"  // "3.03-module-3-version-field-3333"
    "40414243"          // entry 4: CheckSum 0x43424140
    "342e30342d6d6f64756c652d342d76657273696f6e2d6669656c642d34343434"  // "4.04-module-4-version-field-4444"
    "50515253"          // entry 5: CheckSum 0x53525150
    "352e30352d6d6f64756c652d352d76657273696f6e2d6669656c642d35353535"  // "5.05-module-5-version-field-5555"
    "60616263"          // entry 6: CheckSum 0x63626160
    "362e30362d6d6f64756c652d362d76657273696f6e2d6669656c642d36363636"  // "6.06-module-6-version-field-6666"
    "70717273"          // entry 7: CheckSum 0x73727170
    "372e30372d6d6f64756c652d372d76657273696f6e2d6669656c642d37373737"  // "7.07-module-7-version-field-7777"
    "80818283"          // entry 8: CheckSum 0x83828180
    "382e30382d6d6f64756c652d382d76657273696f6e2d6669656c642d38383838";  // "8.08-module-8-version-field-8888"

_Y6DRIVE_VERSION_INFO recordWithDistinctFields() {
    _Y6DRIVE_VERSION_INFO info;
    info.BootAreaNumber = 0x0D0C0B0A;
    std::memcpy(info.MagicCode.data(), "Y6DRV2\0\x07", info.MagicCode.size());
    for (std::uint32_t i = 0; i < info.VersionChecksum.size(); ++i) {
        _Y6DRIVE_VERSION_PARAM& entry = info.VersionChecksum[i];
        entry.CheckSum = 0x03020100 + i * 0x10101010;
        const std::string d(1, static_cast<char>('0' + i));
        const std::string version = d + ".0" + d + "-module-" + d + "-version-field-" + d + d + d + d;
        std::memcpy(entry.Version.data(), version.data(), entry.Version.size());
    }
    return info;
}

TEST(VersionRecordGolden, EncodesEveryFieldInItsPlaceAndDecodesItBack) {
    kvr8::test::expectRecordBytes(recordWithDistinctFields(), kVersionRecordHex);
}

}  // namespace
}  // namespace kvr8::protocol
