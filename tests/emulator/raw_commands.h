// Raw blocks for the emulator's own tests: one block sent straight to the drive, the
// vendor block as bytes, a completion's sense in brief.
#pragma once

#include <cstdint>
#include <vector>

#include "emulator/drive_emulator.h"
#include "protocol/transport.h"
#include "update/clock.h"

namespace kvr8::emulator::testing {

// Sends one raw block and returns the drive's completion.
Completion send(DriveEmulator& drive, update::ManualClock& clock, std::vector<std::uint8_t> cdb,
                protocol::Direction direction, void* buffer, std::size_t length, unsigned unit = 0);

// The vendor block for op/sub (with the block number for 0xE4/1), as a vector.
std::vector<std::uint8_t> vendorBlock(std::uint8_t op, std::uint8_t sub = 0, std::uint64_t blockNumber = 0);

// Sense triple of a completion, for table comparisons.
struct SenseTriple {
    std::uint8_t key = 0, asc = 0, ascq = 0;
    bool operator==(const SenseTriple& o) const { return key == o.key && asc == o.asc && ascq == o.ascq; }
};
SenseTriple senseOf(const Completion& c);

}  // namespace kvr8::emulator::testing
