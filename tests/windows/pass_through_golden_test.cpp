// The pass-through request areas as bytes, for the 32-bit build the program ships as and
// for a 64-bit one: a field at the wrong place or width would reach the storage stack
// unnoticed, so each area is compared with its expected bytes, written out field by field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/command_block.h"
#include "tests/golden_bytes.h"
#include "windows/pass_through.h"

namespace kvr8::windows::test {
namespace {

using kvr8::test::bytesOfHex;
using kvr8::test::sameBytes;

// A request area as the program fills it, for one layout.
using AreaBuilder = void (*)(const PassThroughLayout&, std::uint8_t*);

struct RequestCase {
    const char* name;
    std::size_t pointerBytes;
    std::size_t PassThroughLayout::*areaSize;
    AreaBuilder build;
    const char* hex;
};

// Every field a value of its own, so that a swapped or shifted field shows.
void encodeHeaderWithDistinctFields(const PassThroughLayout& layout, std::uint8_t* area) {
    PassThroughHeader h;
    h.Length = 0x0B2C;
    h.ScsiStatus = 0x31;
    h.PathId = 0x32;
    h.TargetId = 0x33;
    h.Lun = 0x34;
    h.CdbLength = 0x35;
    h.SenseInfoLength = 0x36;
    h.DataIn = 0x37;
    h.DataTransferLength = 0x44434241;
    h.TimeOutValue = 0x54535251;
    h.DataBuffer = layout.pointerBytes == 8 ? 0x6867666564636261 : 0x64636261;
    h.SenseInfoOffset = 0x74737271;
    for (std::size_t i = 0; i < h.Cdb.size(); ++i) h.Cdb[i] = static_cast<std::uint8_t>(0x80 + i);
    h.encode(layout, area);
}

// 0xE4/1, data in, block number 0x0A0B0C0D0E0F, 0x10304 bytes at address 0x12345678.
void buildVendorRequest(const PassThroughLayout& layout, std::uint8_t* area) {
    const protocol::VendorBlock block = protocol::makeVendorBlock(0xE4, 1, 0x0A0B0C0D0E0F);
    buildDirectRequest(layout, area, block.data(), block.size(), kScsiIoctlDataIn, 0x12345678, 0x10304);
}

// The header alone; the vendor command in the direct form; the standard INQUIRY in the
// buffered form, its data area behind the sense area.
const RequestCase kRequestCases[] = {
    {"HeaderThirtyTwoBit", 4, &PassThroughLayout::headerSize, encodeHeaderWithDistinctFields,
     "2c0b"                              // Length
     "31 32 33 34 35 36 37"              // ScsiStatus PathId TargetId Lun CdbLength SenseInfoLength DataIn
     "000000"                            // (alignment)
     "41424344"                          // DataTransferLength
     "51525354"                          // TimeOutValue
     "61626364"                          // DataBuffer, 4 bytes
     "71727374"                          // SenseInfoOffset
     "808182838485868788898a8b8c8d8e8f"  // Cdb
    },
    {"HeaderSixtyFourBit", 8, &PassThroughLayout::headerSize, encodeHeaderWithDistinctFields,
     "2c0b"                              // Length
     "31 32 33 34 35 36 37"              // ScsiStatus PathId TargetId Lun CdbLength SenseInfoLength DataIn
     "000000"                            // (alignment)
     "41424344"                          // DataTransferLength
     "51525354"                          // TimeOutValue
     "00000000"                          // (alignment of the pointer)
     "6162636465666768"                  // DataBuffer, 8 bytes
     "71727374"                          // SenseInfoOffset
     "808182838485868788898a8b8c8d8e8f"  // Cdb
     "00000000"                          // (the header's size is a multiple of the pointer's)
    },
    {"VendorThirtyTwoBit", 4, &PassThroughLayout::directSize, buildVendorRequest,
     "2c00"                              // Length: the header's 44 bytes
     "00 00 00 00 10 20 01"              // ScsiStatus PathId TargetId Lun CdbLength SenseInfoLength DataIn
     "000000"                            // (alignment)
     "04030100"                          // DataTransferLength
     "0a000000"                          // TimeOutValue: 10 seconds
     "78563412"                          // DataBuffer
     "30000000"                          // SenseInfoOffset: 48
     "e4010a0b0c0d0e0f0000593644525632"  // Cdb: operation, sub-command, block number, "Y6DRV2"
     "00000000"                          // (filler)
     "00{32}"                             // the sense area
    },
    {"VendorSixtyFourBit", 8, &PassThroughLayout::directSize, buildVendorRequest,
     "3800"                              // Length: the header's 56 bytes
     "00 00 00 00 10 20 01"              // ScsiStatus PathId TargetId Lun CdbLength SenseInfoLength DataIn
     "000000"                            // (alignment)
     "04030100"                          // DataTransferLength
     "0a000000"                          // TimeOutValue: 10 seconds
     "00000000"                          // (alignment of the pointer)
     "7856341200000000"                  // DataBuffer
     "40000000"                          // SenseInfoOffset: 64
     "e4010a0b0c0d0e0f0000593644525632"  // Cdb: operation, sub-command, block number, "Y6DRV2"
     "00000000"                          // (the header's size is a multiple of the pointer's)
     "00{8}"                              // (filler, up to a multiple of 8)
     "00{32}"                             // the sense area
    },
    {"InquiryThirtyTwoBit", 4, &PassThroughLayout::inquirySize, buildInquiryRequest,
     "2c00"                              // Length: 44
     "00 00 01 00 06 20 01"              // ScsiStatus PathId TargetId Lun CdbLength SenseInfoLength DataIn
     "000000"                            // (alignment)
     "00020000"                          // DataTransferLength: 512
     "0a000000"                          // TimeOutValue: 10 seconds
     "50000000"                          // DataBufferOffset: 80
     "30000000"                          // SenseInfoOffset: 48
     "12000000c000 00{10}"                // Cdb: INQUIRY, allocation length 0xC0
     "00000000"                          // (filler)
     "00{32}"                             // the sense area
     "00{512}"                            // the data area
    },
    {"InquirySixtyFourBit", 8, &PassThroughLayout::inquirySize, buildInquiryRequest,
     "3800"                              // Length: 56
     "00 00 01 00 06 20 01"              // ScsiStatus PathId TargetId Lun CdbLength SenseInfoLength DataIn
     "000000"                            // (alignment)
     "00020000"                          // DataTransferLength: 512
     "0a000000"                          // TimeOutValue: 10 seconds
     "00000000"                          // (alignment of the pointer)
     "6000000000000000"                  // DataBufferOffset: 96
     "40000000"                          // SenseInfoOffset: 64
     "12000000c000 00{10}"                // Cdb: INQUIRY, allocation length 0xC0
     "00000000"                          // (the header's size is a multiple of the pointer's)
     "00{8}"                              // (filler, up to a multiple of 8)
     "00{32}"                             // the sense area
     "00{512}"                            // the data area
    },
};

class RequestAreaGolden : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestAreaGolden, AreaAsTheStackReadsItAndItsHeaderDecodesBack) {
    const RequestCase& c = GetParam();
    const PassThroughLayout layout = layoutFor(c.pointerBytes);
    const std::vector<std::uint8_t> expected = bytesOfHex(c.hex);
    ASSERT_EQ(expected.size(), layout.*c.areaSize);

    std::vector<std::uint8_t> area(layout.*c.areaSize, 0);
    c.build(layout, area.data());
    EXPECT_TRUE(sameBytes(expected, area));

    // The header read back from the expected bytes writes the same bytes again.
    std::vector<std::uint8_t> again = expected;
    std::fill(again.begin(), again.begin() + static_cast<std::ptrdiff_t>(layout.headerSize), 0);
    PassThroughHeader::decode(layout, expected.data()).encode(layout, again.data());
    EXPECT_TRUE(sameBytes(expected, again)) << "header decoded and encoded again";
}

INSTANTIATE_TEST_SUITE_P(PassThrough, RequestAreaGolden, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kvr8::windows::test
