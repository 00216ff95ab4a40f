// The transport contract: one object per opened drive, one command at a time, one
// attempt per call. Each program supplies its own (Windows pass-through requests,
// the macOS driver's user client); the emulator's stand-ins supply theirs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvr8::protocol {

enum class Direction : std::uint8_t { None, Out, In };

// 0 success; 2 CHECK CONDITION with the sense data held by the transport; any other
// nonzero value is a platform code.
using CommandResult = std::int32_t;
constexpr CommandResult kResultGood = 0;
constexpr CommandResult kResultCheckCondition = 2;

constexpr unsigned kCommandTimeoutSeconds = 10;
constexpr std::size_t kMaxDataPhase = 65536;

// Fixed-format sense data, 18 one-byte fields.
struct SCSI_Sense_Data {
    std::uint8_t VALID_RESPONSE_CODE = 0;
    std::uint8_t SEGMENT_NUMBER = 0;
    std::uint8_t SENSE_KEY = 0;
    std::uint8_t INFORMATION_1 = 0;
    std::uint8_t INFORMATION_2 = 0;
    std::uint8_t INFORMATION_3 = 0;
    std::uint8_t INFORMATION_4 = 0;
    std::uint8_t ADDITIONAL_SENSE_LENGTH = 0;
    std::uint8_t COMMAND_SPECIFIC_INFORMATION_1 = 0;
    std::uint8_t COMMAND_SPECIFIC_INFORMATION_2 = 0;
    std::uint8_t COMMAND_SPECIFIC_INFORMATION_3 = 0;
    std::uint8_t COMMAND_SPECIFIC_INFORMATION_4 = 0;
    std::uint8_t ADDITIONAL_SENSE_CODE = 0;
    std::uint8_t ADDITIONAL_SENSE_CODE_QUALIFIER = 0;
    std::uint8_t FIELD_REPLACEABLE_UNIT_CODE = 0;
    std::uint8_t SKSV_SENSE_KEY_SPECIFIC_MSB = 0;
    std::uint8_t SENSE_KEY_SPECIFIC_MID = 0;
    std::uint8_t SENSE_KEY_SPECIFIC_LSB = 0;

    static constexpr std::size_t kSize = 18;
    static SCSI_Sense_Data decode(const std::uint8_t* bytes);  // reads kSize bytes
    void encode(std::uint8_t* bytes) const;                    // writes kSize bytes
    std::uint8_t senseKey() const { return SENSE_KEY & 0x0F; }
};

class Transport {
public:
    virtual ~Transport() = default;

    // Sends a 6- or 16-byte command block. For In, at most `length` bytes land in
    // `buffer`; for Out, `length` bytes of `buffer` are sent; for None both are ignored.
    virtual CommandResult sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength, Direction direction,
                                          void* buffer, std::size_t length) = 0;

    // Builds the vendor command block and sends it with block length 16. The block
    // number only reaches the block for 0xE4 sub-command 1.
    virtual CommandResult sendY6SCSICommand(std::uint8_t operation, std::uint8_t subCommand, Direction direction,
                                            void* buffer, std::size_t length, std::uint64_t blockNumber = 0);

    // The first failure the transport has seen, for transports that keep one (the
    // macOS drive access); 0 for those that keep none.
    virtual std::int32_t errResult() const { return 0; }
};

}  // namespace kvr8::protocol
