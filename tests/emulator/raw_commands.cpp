/*
 * Executes single raw command blocks against a DriveEmulator without a transport, at the manual
 * clock's current time, and turns protocol results into vectors and sense triples that tests can
 * edit and compare.
 */
#include "tests/emulator/raw_commands.h"

#include "protocol/command_block.h"

namespace kvr8::emulator::testing {

Completion send(DriveEmulator& drive, update::ManualClock& clock, std::vector<std::uint8_t> cdb,
                protocol::Direction direction, void* buffer, std::size_t length, unsigned unit) {
    Request r;
    r.cdb = cdb.data();
    r.cdbLength = cdb.size();
    r.data = protocol::DataPhase::of(direction, static_cast<std::uint8_t*>(buffer), length);
    r.unit = unit;
    // The request goes to whatever instance the drive has now; the clock then moves on by the
    // command's duration so later commands see that time pass.
    const Completion c = drive.execute(clock.nowUs(), drive.instance(), r);
    clock.sleepUs(c.durationUs);
    return c;
}

std::vector<std::uint8_t> vendorBlock(std::uint8_t op, std::uint8_t sub, std::uint64_t blockNumber) {
    const auto b = protocol::makeVendorBlock(op, sub, blockNumber);
    return {b.begin(), b.end()};
}

SenseTriple senseOf(const Completion& c) {
    return {c.sense.senseKey(), c.sense.ADDITIONAL_SENSE_CODE, c.sense.ADDITIONAL_SENSE_CODE_QUALIFIER};
}

}  // namespace kvr8::emulator::testing
