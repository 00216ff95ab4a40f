/*
 * Packs and unpacks the execute selector's request and reply field by field at fixed little-endian
 * offsets, so host struct layout and padding never reach the driver.
 */
#include "mac/user_client_records.h"

#include <cstring>

#include "package/byte_order.h"

namespace kvr8::mac {

void _Y6_COMMAND_REQUEST::encode(std::uint8_t* b) const {
    // Zeroing first leaves the gap bytes at 17 and 19 as zero.
    std::memset(b, 0, kSize);
    std::memcpy(b, cdb.data(), kCdbSize);
    b[kOffsetCdbLength] = cdbLength;
    b[kOffsetDirection] = direction;
    storeLE32(b + kOffsetTimeout, timeoutMs);
    storeLE64(b + kOffsetTransferLength, transferLength);
    storeLE64(b + kOffsetBufferAddress, bufferAddress);
    storeLE64(b + kOffsetBufferLength, bufferLength);
}

// The gap bytes are not read, so whatever they hold does not change the result.
_Y6_COMMAND_REQUEST _Y6_COMMAND_REQUEST::decode(const std::uint8_t* b) {
    _Y6_COMMAND_REQUEST r;
    std::memcpy(r.cdb.data(), b, kCdbSize);
    r.cdbLength = b[kOffsetCdbLength];
    r.direction = b[kOffsetDirection];
    r.timeoutMs = loadLE32(b + kOffsetTimeout);
    r.transferLength = loadLE64(b + kOffsetTransferLength);
    r.bufferAddress = loadLE64(b + kOffsetBufferAddress);
    r.bufferLength = loadLE64(b + kOffsetBufferLength);
    return r;
}

void _Y6_COMMAND_REPLY::encode(std::uint8_t* b) const {
    // The sense data fills bytes 4 to 21; zeroing first clears the 10-byte tail after it.
    std::memset(b, 0, kSize);
    storeLE32(b, status);
    sense.encode(b + kOffsetSense);
}

_Y6_COMMAND_REPLY _Y6_COMMAND_REPLY::decode(const std::uint8_t* b) {
    _Y6_COMMAND_REPLY r;
    r.status = loadLE32(b);
    r.sense = protocol::SCSI_Sense_Data::decode(b + kOffsetSense);
    return r;
}

}  // namespace kvr8::mac
