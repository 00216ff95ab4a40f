// The drive's record of every command block it was sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/transport.h"

namespace kvr8::emulator {

enum class CommandStatus : std::uint8_t {
    Good,
    CheckCondition,    // sense data in the completion
    TransportFailure,  // the request did not reach the drive or the drive dropped it
    Timeout,           // no answer within the 10-second time-out
};

// How much of a traced command its name carries.
enum class Naming : std::uint8_t {
    Block,     // "E1/0", "E4/1": operation and sub-command of every vendor block
    Selector,  // "E1", "E4/1": as a fault selector picks it out, the sub-command for 0xE4 only
    Argument,  // "E1", "E2/1", "E4/0", "E4/1 65536 #2": the sub-command where it carries a
               // value (the boot OS, the transfer phase), a data block's length and number
};

struct TraceEntry {
    std::uint64_t timeUs = 0;   // when the command was issued
    std::uint32_t instance = 0; // the instance the caller addressed
    unsigned unit = 0;
    std::array<std::uint8_t, 16> block{};
    std::uint8_t blockLength = 0;
    protocol::Direction direction = protocol::Direction::None;
    std::size_t length = 0;       // data-phase length the caller gave
    std::uint16_t dataSum = 0;    // Out only: 16-bit sum of the data phase
    CommandStatus status = CommandStatus::Good;
    std::uint8_t senseKey = 0, asc = 0, ascq = 0;  // CheckCondition only
    bool faulted = false;         // an injected fault acted on it (failed it, or altered its reply)

    std::uint8_t operation() const { return block[0]; }
    std::uint8_t subCommand() const { return blockLength == 16 ? block[1] : 0; }
    // The command by name: its vendor operation in hex with as much as `naming` asks
    // for, or "INQ", "TUR" for the standard blocks ("??" for any other).
    std::string name(Naming naming = Naming::Block) const;
    // "E4/1 #3 out 65536 sum=1A2B ok" style, one line, for failure messages and tools.
    std::string describe() const;
};

// "ok", "fail", "timeout" or "check 5/24/00".
std::string describe(CommandStatus status, std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq);

}  // namespace kvr8::emulator
