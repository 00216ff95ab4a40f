// The records the program exchanges with the driver's user client, as bytes: the 48-byte
// request and the 32-byte reply. Each field holds a value of its own, so a swapped,
// shifted or resized field shows at its offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mac/user_client_records.h"
#include "tests/golden_bytes.h"

namespace kvr8::mac::test {
namespace {

constexpr const char* kRequestHex =
    "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"  // cdb
    "0e"                                // cdbLength
    "00"                                // (gap)
    "02"                                // direction: in
    "00"                                // (gap)
    "21222324"                          // timeoutMs
    "3132333435363738"                  // transferLength
    "4142434445464748"                  // bufferAddress
    "5152535455565758";                 // bufferLength

constexpr const char* kReplyHex =
    "61626364"                              // status
    "707172737475767778797a7b7c7d7e7f8081"  // sense data, 18 bytes
    "00{10}";                               // (unread tail)

TEST(UserClientRecordsGolden, RequestEncodesEveryFieldInItsPlaceAndDecodesItBack) {
    _Y6_COMMAND_REQUEST r;
    for (std::size_t i = 0; i < r.cdb.size(); ++i) r.cdb[i] = static_cast<std::uint8_t>(0xC0 + i);
    r.cdbLength = 0x0E;
    r.direction = kY6DirectionIn;
    r.timeoutMs = 0x24232221;
    r.transferLength = 0x3837363534333231;
    r.bufferAddress = 0x4847464544434241;
    r.bufferLength = 0x5857565554535251;
    kvr8::test::expectRecordBytes(r, kRequestHex);
}

TEST(UserClientRecordsGolden, ReplyEncodesEveryFieldInItsPlaceAndDecodesItBack) {
    _Y6_COMMAND_REPLY reply;
    reply.status = 0x64636261;
    std::vector<std::uint8_t> sense(protocol::SCSI_Sense_Data::kSize);
    for (std::size_t i = 0; i < sense.size(); ++i) sense[i] = static_cast<std::uint8_t>(0x70 + i);
    reply.sense = protocol::SCSI_Sense_Data::decode(sense.data());
    kvr8::test::expectRecordBytes(reply, kReplyHex);
}

}  // namespace
}  // namespace kvr8::mac::test
