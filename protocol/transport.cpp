/*
 * Turns fixed-format sense data into its 18 named fields and back, reading and writing them in the
 * same byte order, so encoding and then decoding gives the same fields. It also sends a vendor
 * command: the command block is built from the operation, sub-command and block number, then
 * handed with the caller's buffer and direction to sendSCSICommand, which the concrete transport
 * supplies.
 */
#include "protocol/transport.h"

#include "protocol/command_block.h"

namespace kvr8::protocol {

// Copies byte i into the i-th field with no interpretation. The caller must supply at least kSize
// (18) readable bytes. The sense key keeps its upper bits here; only senseKey() masks them to the
// low four.
SCSI_Sense_Data SCSI_Sense_Data::decode(const std::uint8_t* b) {
    SCSI_Sense_Data s;
    s.VALID_RESPONSE_CODE = b[0];
    s.SEGMENT_NUMBER = b[1];
    s.SENSE_KEY = b[2];
    s.INFORMATION_1 = b[3];
    s.INFORMATION_2 = b[4];
    s.INFORMATION_3 = b[5];
    s.INFORMATION_4 = b[6];
    s.ADDITIONAL_SENSE_LENGTH = b[7];
    s.COMMAND_SPECIFIC_INFORMATION_1 = b[8];
    s.COMMAND_SPECIFIC_INFORMATION_2 = b[9];
    s.COMMAND_SPECIFIC_INFORMATION_3 = b[10];
    s.COMMAND_SPECIFIC_INFORMATION_4 = b[11];
    s.ADDITIONAL_SENSE_CODE = b[12];
    s.ADDITIONAL_SENSE_CODE_QUALIFIER = b[13];
    s.FIELD_REPLACEABLE_UNIT_CODE = b[14];
    s.SKSV_SENSE_KEY_SPECIFIC_MSB = b[15];
    s.SENSE_KEY_SPECIFIC_MID = b[16];
    s.SENSE_KEY_SPECIFIC_LSB = b[17];
    return s;
}

// The array lists the fields in exactly the order decode reads them, so that decode(encode(s))
// returns s. If a field is added, it must go in the same position in both functions.
void SCSI_Sense_Data::encode(std::uint8_t* b) const {
    const std::uint8_t fields[kSize] = {
        VALID_RESPONSE_CODE, SEGMENT_NUMBER, SENSE_KEY, INFORMATION_1, INFORMATION_2, INFORMATION_3,
        INFORMATION_4, ADDITIONAL_SENSE_LENGTH, COMMAND_SPECIFIC_INFORMATION_1, COMMAND_SPECIFIC_INFORMATION_2,
        COMMAND_SPECIFIC_INFORMATION_3, COMMAND_SPECIFIC_INFORMATION_4, ADDITIONAL_SENSE_CODE,
        ADDITIONAL_SENSE_CODE_QUALIFIER, FIELD_REPLACEABLE_UNIT_CODE, SKSV_SENSE_KEY_SPECIFIC_MSB,
        SENSE_KEY_SPECIFIC_MID, SENSE_KEY_SPECIFIC_LSB,
    };
    for (std::size_t i = 0; i < kSize; ++i) b[i] = fields[i];
}

// Combines the two steps every vendor command needs: it formats the block once and uses the
// block's own size as the command length, so callers never pass a length of their own.
CommandResult Transport::sendY6SCSICommand(std::uint8_t operation, std::uint8_t subCommand, Direction direction,
                                           void* buffer, std::size_t length, std::uint64_t blockNumber) {
    // The block lives only for this call, which is enough because sendSCSICommand finishes the
    // command before it returns.
    const VendorBlock block = makeVendorBlock(operation, subCommand, blockNumber);
    return sendSCSICommand(block.data(), block.size(), direction, buffer, length);
}

}  // namespace kvr8::protocol
