/*
 * Turns trace entries and command outcomes into short text. name picks a label for the command
 * block. describe adds the time, instance, direction and length, the block number for put-file
 * data, the data sum for outgoing data, and the outcome.
 */
#include "emulator/trace.h"

#include <cstdio>

#include "protocol/command_block.h"

namespace kvr8::emulator {

std::string describe(CommandStatus status, std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) {
    switch (status) {
        case CommandStatus::Good: return "ok";
        case CommandStatus::TransportFailure: return "fail";
        case CommandStatus::Timeout: return "timeout";
        // Only a CHECK CONDITION falls through to print its sense: the key as one hex digit, ASC
        // and ASCQ as two each.
        case CommandStatus::CheckCondition: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "check %X/%02X/%02X", senseKey, asc, ascq);
    return text;
}

std::string TraceEntry::name(Naming naming) const {
    // Blocks that are not of vendor length are named by their operation alone.
    if (blockLength != protocol::kVendorBlockSize) {
        return operation() == protocol::kOpInquiry ? "INQ" : operation() == protocol::kOpTestUnitReady ? "TUR" : "??";
    }
    const bool putFile = operation() == protocol::kOpPutFile;
    // The sub-command is shown for Block naming, for every put-file block, and, with Argument
    // naming, for the set-boot-OS operation.
    const bool withSub = naming == Naming::Block || putFile ||
                         (naming == Naming::Argument && operation() == protocol::kOpSetBootOS);
    char text[48];
    if (!withSub) {
        std::snprintf(text, sizeof text, "%02X", operation());
    } else if (naming == Naming::Argument && putFile && subCommand() == protocol::kPutFileData) {
        std::snprintf(text, sizeof text, "%02X/%u %zu #%llu", operation(), subCommand(), length,
                      static_cast<unsigned long long>(protocol::blockNumberOf(block.data())));
    } else {
        std::snprintf(text, sizeof text, "%02X/%u", operation(), subCommand());
    }
    return text;
}

std::string TraceEntry::describe() const {
    const char* dir = direction == protocol::Direction::In ? "in" : direction == protocol::Direction::Out ? "out" : "none";
    std::string line = name();
    char rest[96];
    std::snprintf(rest, sizeof rest, " @%llu inst=%u %s %zu", static_cast<unsigned long long>(timeUs), instance, dir,
                  length);
    line += rest;
    if (blockLength == protocol::kVendorBlockSize && operation() == protocol::kOpPutFile &&
        subCommand() == protocol::kPutFileData) {
        std::snprintf(rest, sizeof rest, " block=%llu",
                      static_cast<unsigned long long>(protocol::blockNumberOf(block.data())));
        line += rest;
    }
    // The data sum is shown only when data went out to the drive.
    if (direction == protocol::Direction::Out) {
        std::snprintf(rest, sizeof rest, " sum=%04X", dataSum);
        line += rest;
    }
    line += ' ';
    line += emulator::describe(status, senseKey, asc, ascq);
    return line;
}

}  // namespace kvr8::emulator
