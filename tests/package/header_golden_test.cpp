// The 4912-byte header of an update data file as bytes: the header string and the nine
// module descriptors. Each field of each descriptor holds a value of its own, so a
// swapped, shifted or resized field, or a descriptor in the wrong slot, shows at its offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "package/module_table.h"
#include "tests/golden_bytes.h"

namespace kvr8::package {
namespace {

using kvr8::test::bytesOfHex;
using kvr8::test::sameBytes;

constexpr const char* kHeaderHex =
    "4b565238566572757046696c65 00 0000"  // "KVR8VerupFile", its NUL, zero padding to 16
    // slot 0
    "00000000 10203040 50607080 90a0b0c0"  // number, dataOffset, dataSize, checksum
    "302e30302d6d6f64756c652d302d7630"     // version "0.00-module-0-v0"
    "d0 e0 00{509} f0"                      // remainder: first, second and last byte
    // slot 1
    "01000000 11213141 51617181 91a1b1c1"
    "312e30312d6d6f64756c652d312d7631"     // "1.01-module-1-v1"
    "d1 e1 00{509} f1"
    // slot 2
    "02000000 12223242 52627282 92a2b2c2"
    "322e30322d6d6f64756c652d322d7632"     // "2.02-module-2-v2"
    "d2 e2 00{509} f2"
    // slot 3
    "03000000 13233343 53637383 93a3b3c3"
    "332e30332d6d6f64756c652d332d7633"     // "3.03-module-3-v3"
    "d3 e3 00{509} f3"
    // slot 4
    "04000000 14243444 54647484 94a4b4c4"
    "342e30342d6d6f64756c652d342d7634"     // "4.04-module-4-v4"
    "d4 e4 00{509} f4"
    // slot 5
    "05000000 15253545 55657585 95a5b5c5"
    "352e30352d6d6f64756c652d352d7635"     // "5.05-module-5-v5"
    "d5 e5 00{509} f5"
    // slot 6
    "06000000 16263646 56667686 96a6b6c6"
    "362e30362d6d6f64756c652d362d7636"     // "6.06-module-6-v6"
    "d6 e6 00{509} f6"
    // slot 7
    "07000000 17273747 57677787 97a7b7c7"
    "372e30372d6d6f64756c652d372d7637"     // "7.07-module-7-v7"
    "d7 e7 00{509} f7"
    // slot 8
    "08000000 18283848 58687888 98a8b8c8"
    "382e30382d6d6f64756c652d382d7638"     // "8.08-module-8-v8"
    "d8 e8 00{509} f8";

ModuleTable tableWithDistinctFields() {
    ModuleTable table;
    for (std::uint32_t slot = 0; slot < kSlotCount; ++slot) {
        ModuleDescriptor& d = table[slot];
        d.number = slot;
        d.dataOffset = 0x40302010 + slot * 0x01010101;
        d.dataSize = 0x80706050 + slot * 0x01010101;
        d.checksum = 0xC0B0A090 + slot * 0x01010101;
        const std::string s(1, static_cast<char>('0' + slot));
        EXPECT_TRUE(d.setVersionText(s + ".0" + s + "-module-" + s + "-v" + s));
        d.remainder.front() = static_cast<std::uint8_t>(0xD0 + slot);
        d.remainder[1] = static_cast<std::uint8_t>(0xE0 + slot);
        d.remainder.back() = static_cast<std::uint8_t>(0xF0 + slot);
    }
    return table;
}

TEST(HeaderGolden, EncodesEveryFieldInItsPlaceAndDecodesItBack) {
    const std::vector<std::uint8_t> expected = bytesOfHex(kHeaderHex);
    ASSERT_EQ(expected.size(), kHeaderSize);

    std::vector<std::uint8_t> header(kHeaderSize, 0xCC);
    encodeHeader(tableWithDistinctFields(), header.data());
    EXPECT_TRUE(sameBytes(expected, header));

    std::vector<std::uint8_t> again(kHeaderSize, 0xCC);
    encodeHeader(decodeTable(expected.data()), again.data());
    EXPECT_TRUE(sameBytes(expected, again));
}

}  // namespace
}  // namespace kvr8::package
