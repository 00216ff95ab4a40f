// Scripted faults of the drive, and the small text language the scenario tool and
// tests use to write them.
//
// A fault list is one or more faults separated by ';', ',' or blanks:
//
//   fault    := command '#' count ':' action
//             | event '@' millis
//   command  := HH ['/' D]     vendor operation in hex (E1..E9) with an optional
//                              sub-command (decimal); without it any sub-command
//             | 'INQ' | 'TUR'  the standard INQUIRY and TEST UNIT READY
//   count    := N              the Nth matching command, counting from 1
//             | '*'            every matching command
//   action   := 'fail'                     transport failure, the command has no effect
//             | 'timeout'                  fails after the 10-second time-out, no effect
//             | 'check=' K '/' AA '/' QQ   CHECK CONDITION, sense key / ASC / ASCQ in hex
//             | 'leave' ['=' millis]       transport failure and the drive leaves the bus;
//                                          it comes back after millis, else never
//             | 'magic'                    E1: MagicCode of zeros
//             | 'size' ['=' N]             E5: received data size N (default: one more)
//             | 'checksum' ['=' N]         E5 or E8: checksum N (default: one more)
//             | 'status=' N                E6: operate status N
//             | 'progress=' N              E7: progress word N for that poll
//             | 'stick'                    E7: the write stops where it is, never ends
//             | 'never-return'             E9: the drive restarts and stays away
//             | 'late=' millis             E9: the drive stays away millis
//             | 'other-os'                 E9: the drive comes back in the other OS
//   event    := 'card-in' | 'card-out' | 'unplug' | 'plug'
//   N        := decimal, or hex with 0x
//
// Times are virtual milliseconds; events are absolute times on the drive's clock.
// Examples: "E4/1#3:fail", "E7#2:progress=2", "E6#1:check=5/24/00", "card-out@12000".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvr8::emulator {

constexpr std::uint8_t kTurOperation = 0x00;
constexpr std::uint8_t kInquiryOperation = 0x12;
constexpr int kAnySubCommand = -1;
constexpr std::uint32_t kEveryOccurrence = 0;

// Which commands a fault watches: an operation code (vendor, or 0x12 / 0x00 for the
// standard blocks) and, for vendor operations, optionally one sub-command.
struct CommandSelector {
    std::uint8_t operation = 0;
    int subCommand = kAnySubCommand;

    bool matches(std::uint8_t op, std::uint8_t sub) const {
        return op == operation && (subCommand == kAnySubCommand || subCommand == sub);
    }
};

enum class FaultAction : std::uint8_t {
    TransportFailure,
    Timeout,
    CheckCondition,
    Leave,
    WrongMagic,
    WrongReceivedSize,
    WrongChecksum,
    OperateStatus,
    ProgressWord,
    ProgressSticks,
    NeverReturn,
    ReturnLate,
    ReturnInOtherOs,
};

enum class DriveEvent : std::uint8_t { CardIn, CardOut, Unplug, Plug };

struct Fault {
    CommandSelector command;
    std::uint32_t occurrence = 1;  // kEveryOccurrence: every matching command
    FaultAction action = FaultAction::TransportFailure;
    // CheckCondition: sense key, ASC, ASCQ.
    std::uint8_t senseKey = 0, asc = 0, ascq = 0;
    // The replacement value (size, checksum, status, progress word) when one is given.
    std::optional<std::uint32_t> value;
    // Leave / ReturnLate: how long the drive stays away, in microseconds.
    std::optional<std::uint64_t> awayUs;
};

// A bus or card event at an absolute virtual time.
struct ScheduledEvent {
    DriveEvent event = DriveEvent::CardIn;
    std::uint64_t atUs = 0;
};

struct FaultScript {
    std::vector<Fault> faults;
    std::vector<ScheduledEvent> events;
};

// Parses a fault list. On a bad list returns false and names the offending item in
// `error`; `script` is then left unchanged. Never throws.
bool parseFaultScript(const std::string& text, FaultScript& script, std::string& error);

// The text form of one fault or event, as the parser reads it.
std::string describe(const Fault& fault);
std::string describe(const ScheduledEvent& event);

}  // namespace kvr8::emulator
