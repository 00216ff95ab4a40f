// The transport contract: one object per opened drive, one command at a time, one
// attempt per call, the reply reported as it came. Each program supplies its own (Windows
// pass-through requests, the macOS driver's user client); the emulator supplies one for
// tests and tools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kvr8::protocol {

enum class Direction : std::uint8_t { None, Out, In };

// Where the two programs read a reply differently, each follows its own column.
enum class Judging : std::uint8_t { Windows, Mac };

// A command's data phase: the bytes sent (Out, read only) or the room the reply lands in
// (In, written). Transports and the drive see the two through their own accessors, so
// bytes handed out stay untouched.
class DataPhase {
public:
    DataPhase() = default;  // no data phase
    static DataPhase out(const std::uint8_t* bytes, std::size_t length) {
        return {Direction::Out, bytes, nullptr, length};
    }
    static DataPhase in(std::uint8_t* room, std::size_t length) { return {Direction::In, room, room, length}; }
    // For a side that holds writable memory and a direction code (the drive, a platform
    // stand-in): the phase that direction makes of it.
    static DataPhase of(Direction d, std::uint8_t* buffer, std::size_t length) {
        return d == Direction::In ? in(buffer, length) : d == Direction::Out ? out(buffer, length) : DataPhase();
    }

    Direction direction() const { return direction_; }
    std::size_t length() const { return length_; }
    const std::uint8_t* bytes() const { return bytes_; }  // either phase, read only
    std::uint8_t* room() const { return room_; }          // In only; null otherwise
    // The data's address as a number, for requests that carry it so; 0 without data.
    std::uint64_t address() const { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(bytes_)); }

private:
    DataPhase(Direction d, const std::uint8_t* bytes, std::uint8_t* room, std::size_t length)
        : direction_(d), bytes_(bytes), room_(room), length_(length) {}
    Direction direction_ = Direction::None;
    const std::uint8_t* bytes_ = nullptr;
    std::uint8_t* room_ = nullptr;
    std::size_t length_ = 0;
};

// A transport's own code for a request: 0 when the request reached the drive and came back,
// any other value the platform's reason why not.
using CommandResult = std::int32_t;
constexpr CommandResult kResultGood = 0;

// The drive's status for a completed request.
constexpr std::uint32_t kScsiStatusGood = 0x00;
constexpr std::uint32_t kScsiStatusCheckCondition = 0x02;
// The one code a program that reports a single number gives CHECK CONDITION: the status itself.
constexpr CommandResult kResultCheckCondition = static_cast<CommandResult>(kScsiStatusCheckCondition);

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

// What a transport reports for one command, category by category. It judges nothing: the
// command set decides what the sending program makes of it.
struct TransportReply {
    CommandResult code = kResultGood;  // the transport's or the platform's code
    std::uint32_t scsiStatus = kScsiStatusGood;  // the drive's status, when the request completed
    SCSI_Sense_Data sense;             // with CHECK CONDITION, when the transport received it

    bool completed() const { return code == kResultGood; }
    bool good() const { return completed() && scsiStatus == kScsiStatusGood; }
    bool checkCondition() const { return completed() && scsiStatus == kScsiStatusCheckCondition; }
    // The reply as one number: the transport's code, else the drive's status (0 when good).
    CommandResult result() const { return completed() ? static_cast<CommandResult>(scsiStatus) : code; }
};

class Transport {
public:
    virtual ~Transport() = default;

    // Sends a 6- or 16-byte command block with its data phase: for In, at most
    // `data.length()` bytes land in the phase's room; for Out, that many of its bytes go.
    virtual TransportReply sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength, const DataPhase& data) = 0;

    // Whose reading of a reply applies to the commands that name none: each program's
    // transport names its program; others take the strict macOS reading.
    virtual Judging sendingProgram() const { return Judging::Mac; }

    // The first failure the transport has seen, for transports that keep one (the
    // macOS drive access); 0 for those that keep none.
    virtual std::int32_t errResult() const { return 0; }
};

}  // namespace kvr8::protocol
