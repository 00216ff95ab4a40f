/*
 * Connects tests to the drive emulator without a platform. EmulatorTransport and send() both fill
 * a Request, run it through DriveEmulator::execute at the clock's current time, then sleep the
 * clock for the completion's duration, so each command starts after the previous one ends. The
 * transport reduces the completion to one code and keeps the whole completion in last_; send()
 * returns the completion itself.
 */
#include "tests/emulator/emulator_transport.h"

#include "protocol/command_block.h"

namespace kvr8::emulator::testing {

// Good maps to 0 and CheckCondition to the status value 2. Every other status, such as timeout or
// transport failure, becomes kTransportFailed.
protocol::CommandResult EmulatorTransport::sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                                           protocol::Direction direction, void* buffer,
                                                           std::size_t length) {
    Request r;
    r.cdb = cdb;
    r.cdbLength = cdbLength;
    r.direction = direction;
    r.buffer = buffer;
    r.length = length;
    r.unit = unit_;
    // The command carries the instance held by this transport, not the drive's current one, so a
    // transport opened before an unplug and replug talks to an instance that no longer exists.
    last_ = drive_.execute(clock_.nowUs(), instance_, r);
    clock_.sleepUs(last_.durationUs);
    switch (last_.status) {
        case CommandStatus::Good: return protocol::kResultGood;
        case CommandStatus::CheckCondition: return protocol::kResultCheckCondition;
        default: return kTransportFailed;
    }
}

// The block is taken by value, so a temporary such as vendorBlock(...) stays alive until execute
// returns.
Completion send(DriveEmulator& drive, update::ManualClock& clock, std::vector<std::uint8_t> cdb,
                protocol::Direction direction, void* buffer, std::size_t length, unsigned unit) {
    Request r;
    r.cdb = cdb.data();
    r.cdbLength = cdb.size();
    r.direction = direction;
    r.buffer = buffer;
    r.length = length;
    r.unit = unit;
    // It always uses the drive's current instance, so commands sent this way never go to a stale
    // instance.
    const Completion c = drive.execute(clock.nowUs(), drive.instance(), r);
    clock.sleepUs(c.durationUs);
    return c;
}

// Copies the fixed-size block into a vector so tests can change single bytes or pass it in a
// table.
std::vector<std::uint8_t> vendorBlock(std::uint8_t op, std::uint8_t sub, std::uint64_t blockNumber) {
    const auto b = protocol::makeVendorBlock(op, sub, blockNumber);
    return {b.begin(), b.end()};
}

// The key is masked to four bits by senseKey(), so it matches the "5/20/00" triples the tests
// write.
SenseTriple senseOf(const Completion& c) {
    return {c.sense.senseKey(), c.sense.ADDITIONAL_SENSE_CODE, c.sense.ADDITIONAL_SENSE_CODE_QUALIFIER};
}

}  // namespace kvr8::emulator::testing
