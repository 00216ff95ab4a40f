// Which command blocks and data phases the drive accepts, and how it refuses the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocol/command_block.h"
#include "protocol/records.h"
#include "tests/emulator/raw_commands.h"

namespace kvr8::emulator::testing {
namespace {

using protocol::Direction;

// One row of the table. The sense triple is checked only when the expected status is
// CheckCondition, so the other rows leave it empty.
struct BlockCase {
    const char* name;
    std::vector<std::uint8_t> cdb;
    Direction direction;
    std::size_t length;
    CommandStatus status;
    SenseTriple sense;
};

// Each row runs on a new drive and clock, so no transfer state or clock time carries from one row
// to the next.
TEST(DriveBlocks, AcceptsItsBlocksAndRefusesOthers) {
    std::vector<std::uint8_t> unsignedBlock = vendorBlock(0xE1);
    // Changes byte 15 of an otherwise valid 0xE1 block. The "no signature" row expects the drive
    // to refuse it with 5/20/00, the same answer it gives an unknown operation.
    unsignedBlock[15] = '3';
    std::vector<std::uint8_t> turIn16 = std::vector<std::uint8_t>(16, 0);
    // The version record is 336 bytes, yet a 12-byte In buffer is still Good, so the drive accepts
    // a room shorter than its reply. A wrong direction, or data on a command that has none, gives
    // 5/24/00. A 10-byte block never reaches command handling and ends as TransportFailure.
    const std::vector<BlockCase> cases = {
        {"version info", vendorBlock(0xE1), Direction::In, 336, CommandStatus::Good, {}},
        {"version info, short buffer", vendorBlock(0xE1), Direction::In, 12, CommandStatus::Good, {}},
        {"boot OS", vendorBlock(0xE2, 1), Direction::None, 0, CommandStatus::Good, {}},
        {"no signature", unsignedBlock, Direction::In, 336, CommandStatus::CheckCondition, {5, 0x20, 0}},
        {"unknown vendor op", vendorBlock(0xE0), Direction::None, 0, CommandStatus::CheckCondition, {5, 0x20, 0}},
        {"version info as out", vendorBlock(0xE1), Direction::Out, 336, CommandStatus::CheckCondition, {5, 0x24, 0}},
        {"boot OS with data", vendorBlock(0xE2, 1), Direction::In, 4, CommandStatus::CheckCondition, {5, 0x24, 0}},
        {"inquiry", {0x12, 0, 0, 0, 36, 0}, Direction::In, 36, CommandStatus::Good, {}},
        {"unknown standard op", {0x28, 0, 0, 0, 0, 0}, Direction::None, 0, CommandStatus::CheckCondition,
         {5, 0x20, 0}},
        {"block of 10 bytes", std::vector<std::uint8_t>(10, 0), Direction::None, 0, CommandStatus::TransportFailure,
         {}},
    };
    for (const auto& c : cases) {
        DriveEmulator drive;
        update::ManualClock clock;
        // The buffer always holds at least one byte, so data() points at real memory even in the
        // zero-length rows, while the length sent stays c.length.
        std::vector<std::uint8_t> buffer(std::max<std::size_t>(c.length, 1), 0);
        const Completion done = send(drive, clock, c.cdb, c.direction, buffer.data(), c.length);
        EXPECT_EQ(done.status, c.status) << c.name;
        if (c.status == CommandStatus::CheckCondition) {
            EXPECT_EQ(senseOf(done), c.sense) << c.name;
        }
    }
}

// Only the first 6 of the 16 zero bytes count, and six zeros form TEST UNIT READY. The card must
// be inserted first: without one, TUR answers 2/3A/00, as fault_test shows.
TEST(DriveBlocks, TestUnitReadyAsSixBytesOfASixteenByteArea) {
    DriveEmulator drive(DriveConfig{});
    update::ManualClock clock;
    drive.insertCard(0);
    const std::uint8_t area[16] = {};
    Request r;
    r.cdb = area;
    r.cdbLength = 6;
    EXPECT_TRUE(drive.execute(0, drive.instance(), r).good());
}

// The drive only takes transfer and write commands in its version-up OS.
TEST(DriveBlocks, TransferCommandsOnlyInVersionUpOs) {
    const std::vector<std::uint8_t> ops = {0xE3, 0xE5, 0xE6, 0xE7, 0xE8};
    for (const std::uint32_t os : {0u, 1u, 7u}) {
        for (const bool allowed : {false, true}) {
            DriveConfig config;
            config.runningOs = os;
            config.transferInNormalOs = allowed;
            DriveEmulator drive(config);
            update::ManualClock clock;
            // Example: os 0 with allowed false refuses all five operations with 5/20/00. Os 0 with
            // allowed true, or any nonzero OS, accepts them all.
            const bool accepts = os != 0 || allowed;
            for (const std::uint8_t op : ops) {
                std::uint8_t word[4];
                // 0xE3 has no data phase; the other four read a 4-byte word into `word`.
                const Direction dir = op == 0xE3 ? Direction::None : Direction::In;
                const Completion done = send(drive, clock, vendorBlock(op), dir, word, dir == Direction::In ? 4 : 0);
                EXPECT_EQ(done.good(), accepts) << std::hex << int(op) << " os " << os;
                if (!accepts) {
                    EXPECT_EQ(senseOf(done), (SenseTriple{5, 0x20, 0}));
                }
            }
        }
    }
}

// Each row first starts a 128 KiB transfer with a 544-byte descriptor, then sends one data phase
// at block 0. Lengths that are multiples of four from 4 to 65536 pass. 0, 6 (not a multiple),
// 65537 and 65540 (over 64 KiB) are refused.
TEST(DriveBlocks, DataPhasesAreMultiplesOfFourUpTo64KiB) {
    struct Case {
        std::size_t length;
        bool accepted;
    };
    const std::vector<Case> cases = {{4, true}, {8, true}, {65536, true}, {65532, true},
                                     {6, false}, {65537, false}, {65540, false}, {0, false}};
    for (const auto& c : cases) {
        DriveConfig config;
        config.runningOs = 1;
        DriveEmulator drive(config);
        update::ManualClock clock;
        std::vector<std::uint8_t> descriptor(544, 0);
        descriptor[8] = 0x00;
        // The data size starts at byte 8: bytes 8 to 10 hold 00 00 02, which read low byte first
        // is 0x20000 = 131072.
        descriptor[10] = 0x02;  // 128 KiB module
        ASSERT_TRUE(send(drive, clock, vendorBlock(0xE4, 0), Direction::Out, descriptor.data(), 544).good());
        // Four spare bytes keep the buffer non-empty even for the zero-length row.
        std::vector<std::uint8_t> data(c.length + 4, 0xAB);
        const Completion done = send(drive, clock, vendorBlock(0xE4, 1), Direction::Out, data.data(), c.length);
        EXPECT_EQ(done.good(), c.accepted) << c.length;
    }
}

// The transfer runs as a start (E4/0), data phases (E4/1) and an end (E4/2). Data or an end before
// a start is out of sequence (5/2C/00), and the same holds again after the end. A 543-byte start,
// one byte short of the descriptor, is refused with 5/24/00 but does not block a correct start
// afterwards.
TEST(DriveBlocks, TransferPhasesInOrder) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    update::ManualClock clock;
    std::uint8_t data[4] = {1, 2, 3, 4};
    // Data and end before any start are out of sequence.
    EXPECT_EQ(senseOf(send(drive, clock, vendorBlock(0xE4, 1), Direction::Out, data, 4)), (SenseTriple{5, 0x2C, 0}));
    EXPECT_EQ(senseOf(send(drive, clock, vendorBlock(0xE4, 2), Direction::None, nullptr, 0)),
              (SenseTriple{5, 0x2C, 0}));
    std::vector<std::uint8_t> descriptor(544, 0);
    descriptor[8] = 4;
    EXPECT_TRUE(send(drive, clock, vendorBlock(0xE4, 0), Direction::Out, descriptor.data(), 544).good());
    EXPECT_EQ(senseOf(send(drive, clock, vendorBlock(0xE4, 0), Direction::Out, descriptor.data(), 543)),
              (SenseTriple{5, 0x24, 0}));
    EXPECT_TRUE(send(drive, clock, vendorBlock(0xE4, 0), Direction::Out, descriptor.data(), 544).good());
    EXPECT_TRUE(send(drive, clock, vendorBlock(0xE4, 1), Direction::Out, data, 4).good());
    // A block number past the module's room is refused.
    EXPECT_EQ(senseOf(send(drive, clock, vendorBlock(0xE4, 1, 1), Direction::Out, data, 4)),
              (SenseTriple{5, 0x21, 0}));
    // The highest block number: its offset plus a full phase would wrap around 64 bits.
    std::vector<std::uint8_t> full(65536, 0);
    // 0xFFFFFFFFFFFF × 65536 = 0xFFFFFFFFFFFF0000, and adding 65536 carries past 64 bits to 0. The
    // drive must still answer 5/21/00 rather than accept the phase.
    EXPECT_EQ(senseOf(send(drive, clock, vendorBlock(0xE4, 1, 0xFFFFFFFFFFFFull), Direction::Out, full.data(), 65536)),
              (SenseTriple{5, 0x21, 0}));
    EXPECT_TRUE(send(drive, clock, vendorBlock(0xE4, 2), Direction::None, nullptr, 0).good());
    EXPECT_EQ(senseOf(send(drive, clock, vendorBlock(0xE4, 1), Direction::Out, data, 4)), (SenseTriple{5, 0x2C, 0}));
}

// The clock starts at 500 µs. The descriptor's sum is 8, its only nonzero byte. The data sums to 4
// × 0xFF + 1 = 1021 = 0x3FD.
TEST(DriveBlocks, TraceRecordsEveryBlock) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    update::ManualClock clock;
    clock.advanceUs(500);
    std::vector<std::uint8_t> descriptor(544, 0);
    descriptor[8] = 8;
    send(drive, clock, vendorBlock(0xE4, 0), Direction::Out, descriptor.data(), 544);
    std::uint8_t data[8] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0};
    send(drive, clock, vendorBlock(0xE4, 1, 0), Direction::Out, data, 8);
    std::uint8_t word[4];
    send(drive, clock, vendorBlock(0xE6), Direction::In, word, 4);

    const auto trace = drive.trace();
    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace[0].timeUs, 500u);
    EXPECT_EQ(trace[0].operation(), 0xE4);
    EXPECT_EQ(trace[0].length, 544u);
    EXPECT_EQ(trace[0].dataSum, 8);
    EXPECT_GT(trace[1].timeUs, trace[0].timeUs);
    EXPECT_EQ(trace[1].subCommand(), 1);
    EXPECT_EQ(trace[1].dataSum, 0x03FD);
    EXPECT_EQ(trace[1].status, CommandStatus::Good);
    // No end yet: the write is refused (operate status 0), the command itself is good.
    EXPECT_EQ(trace[2].direction, Direction::In);
    EXPECT_EQ(trace[2].status, CommandStatus::Good);
    // The word is 0 (the operate failure value) because no end has been sent, though the command
    // itself completed.
    EXPECT_EQ(word[0], 0);
    EXPECT_EQ(trace[1].describe(), "E4/1 @" + std::to_string(trace[1].timeUs) + " inst=1 out 8 block=0 sum=03FD ok");
    // A 544-byte Out command takes 1000 µs plus 25000 µs per MiB, rounded down: 13600000 / 1048576
    // gives 12. The second command therefore starts at 500 + 1012 = 1512.
    EXPECT_EQ(trace[1].timeUs, 500u + 1000u + 544u * 25000u / (1024u * 1024u));
}

// Each reader of a trace names a command with the detail it needs, from one rule.
TEST(DriveBlocks, TracedCommandsByName) {
    struct Case {
        std::vector<std::uint8_t> block;
        std::size_t length;
        const char *asBlock, *asSelector, *asArgument;
    };
    // The default name is always op/sub for vendor blocks and INQ/TUR for standard ones. The
    // Selector naming keeps the sub-command only for E4. The Argument naming keeps it for E2 and
    // E4, and for a data phase adds the length and block number, as in "E4/1 65536 #2".
    const std::vector<Case> cases = {
        {vendorBlock(protocol::kOpGetVersionInfo), 336, "E1/0", "E1", "E1"},
        {vendorBlock(protocol::kOpSetBootOS, protocol::kBootOsVersionUp), 0, "E2/1", "E2", "E2/1"},
        {vendorBlock(protocol::kOpPutFile, protocol::kPutFileStart), 544, "E4/0", "E4/0", "E4/0"},
        {vendorBlock(protocol::kOpPutFile, protocol::kPutFileData, 2), 65536, "E4/1", "E4/1", "E4/1 65536 #2"},
        {vendorBlock(protocol::kOpRestart), 0, "E9/0", "E9", "E9"},
        {{protocol::kOpInquiry, 0, 0, 0, 36, 0}, 36, "INQ", "INQ", "INQ"},
        {{protocol::kOpTestUnitReady, 0, 0, 0, 0, 0}, 0, "TUR", "TUR", "TUR"},
    };
    for (const Case& c : cases) {
        TraceEntry e;
        // Only the block's own bytes are copied; blockLength tells the naming how many of them are
        // valid.
        std::copy(c.block.begin(), c.block.end(), e.block.begin());
        e.blockLength = static_cast<std::uint8_t>(c.block.size());
        e.length = c.length;
        EXPECT_EQ(e.name(), c.asBlock);
        EXPECT_EQ(e.name(Naming::Selector), c.asSelector);
        EXPECT_EQ(e.name(Naming::Argument), c.asArgument);
    }
}

}  // namespace
}  // namespace kvr8::emulator::testing
