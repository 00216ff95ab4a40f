#include "emulator/trace.h"

#include <cstdio>

#include "protocol/command_block.h"

namespace kvr8::emulator {

std::string describe(CommandStatus status, std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) {
    switch (status) {
        case CommandStatus::Good: return "ok";
        case CommandStatus::TransportFailure: return "fail";
        case CommandStatus::Timeout: return "timeout";
        case CommandStatus::CheckCondition: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "check %X/%02X/%02X", senseKey, asc, ascq);
    return text;
}

std::string TraceEntry::name() const {
    if (blockLength != 16) return operation() == 0x12 ? "INQ" : operation() == 0x00 ? "TUR" : "??";
    char head[16];
    std::snprintf(head, sizeof head, "%02X/%u", operation(), subCommand());
    return head;
}

std::string TraceEntry::describe() const {
    const char* dir = direction == protocol::Direction::In ? "in" : direction == protocol::Direction::Out ? "out" : "none";
    std::string line = name();
    char rest[96];
    std::snprintf(rest, sizeof rest, " @%llu inst=%u %s %zu", static_cast<unsigned long long>(timeUs), instance, dir,
                  length);
    line += rest;
    if (blockLength == 16 && operation() == 0xE4 && subCommand() == 1) {
        std::snprintf(rest, sizeof rest, " block=%llu",
                      static_cast<unsigned long long>(protocol::blockNumberOf(block.data())));
        line += rest;
    }
    if (direction == protocol::Direction::Out) {
        std::snprintf(rest, sizeof rest, " sum=%04X", dataSum);
        line += rest;
    }
    line += ' ';
    line += emulator::describe(status, senseKey, asc, ascq);
    return line;
}

}  // namespace kvr8::emulator
