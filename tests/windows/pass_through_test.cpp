/*
 * Checks the SCSI pass-through layer against a simulated Windows drive. It covers the byte offsets
 * of the request header for 32-bit and 64-bit pointers, the bytes built for vendor and INQUIRY
 * requests, and what reaches the drive through `deviceIoControl`. It also covers how handle
 * errors, CHECK CONDITION replies, timing on the virtual clock and per-thread error text come back
 * to the caller. Each `PassThroughOnDrive` test gets its own `WindowsWorld`, so drive traces and
 * injected faults never carry over between tests.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "package/byte_order.h"
#include "package/module_table.h"
#include "protocol/command_block.h"
#include "protocol/command_set.h"
#include "tests/windows/windows_world.h"
#include "windows/pass_through.h"

namespace kvr8::windows::test {
namespace {

// With 4-byte pointers the data buffer is at 20 and the sense offset at 24. The 16-byte CDB at 28
// ends the 44-byte header. A 32-byte sense area at 48 then ends the direct request at 80, where
// the 512 bytes of INQUIRY data begin (80 + 512 = 592).
TEST(PassThroughLayout, ThirtyTwoBitTargetPlacesTheHeaderAndAreasAsTheStackReadsThem) {
    constexpr PassThroughLayout l = kTargetLayout;
    EXPECT_EQ(l.dataIn, 8u);
    EXPECT_EQ(l.dataTransferLength, 12u);
    EXPECT_EQ(l.timeOutValue, 16u);
    EXPECT_EQ(l.dataBuffer, 20u);
    EXPECT_EQ(l.senseInfoOffset, 24u);
    EXPECT_EQ(l.cdb, 28u);
    EXPECT_EQ(l.headerSize, 44u);
    EXPECT_EQ(l.senseArea, 48u);
    EXPECT_EQ(l.directSize, 80u);
    EXPECT_EQ(l.inquiryData, 80u);
    EXPECT_EQ(l.inquirySize, 592u);
}

// An 8-byte pointer moves the buffer from 20 to 24, so every later field shifts. The sense offset
// lands at 24 + 8 = 32 and the CDB at 36, and the header grows to 56, past the CDB's end at 52.
// Only the lower bound of the sense area is pinned here.
TEST(PassThroughLayout, SixtyFourBitHeaderFollowsThePointerWidth) {
    constexpr PassThroughLayout l = layoutFor(8);
    EXPECT_EQ(l.dataBuffer, 24u);
    EXPECT_EQ(l.senseInfoOffset, 32u);
    EXPECT_EQ(l.cdb, 36u);
    EXPECT_EQ(l.headerSize, 56u);
    EXPECT_GE(l.senseArea, l.headerSize);
}

// Traced by hand: length 44, CDB length 16, sense length 32, direction 0 for out, 65536 bytes, a
// 10-second time-out, the caller's buffer address, and sense at 48. The vendor block puts the
// operation at byte 0, the sub-command at 1 and the third argument at byte 7.
TEST(PassThroughLayout, VendorRequestBytesForABlockOfData) {
    std::array<std::uint8_t, 80> area{};
    const protocol::VendorBlock sent = protocol::makeVendorBlock(0xE4, 1, 3);
    buildDirectRequest(kTargetLayout, area.data(), sent.data(), sent.size(), kScsiIoctlDataOut, 0x12345678, 65536);
    std::array<std::uint8_t, 80> expected{};
    expected[0] = 44;
    expected[6] = 16;
    expected[7] = 32;
    expected[8] = 0;
    storeLE32(&expected[12], 65536);
    storeLE32(&expected[16], 10);
    storeLE32(&expected[20], 0x12345678);
    storeLE32(&expected[24], 48);
    const std::uint8_t block[16] = {0xE4, 1, 0, 0, 0, 0, 0, 3, 0, 0, 'Y', '6', 'D', 'R', 'V', '2'};
    std::memcpy(&expected[28], block, 16);
    EXPECT_EQ(area, expected);
}

// A command with no data phase is sent as data-out with zero length and a zero buffer, so only
// direction In sets byte 8 to 1.
TEST(PassThroughLayout, DirectionInAndNoneAreEncodedInDataIn) {
    std::array<std::uint8_t, 80> in{}, none{};
    std::uint8_t record[336] = {};
    const protocol::VendorBlock e1 = protocol::makeVendorBlock(0xE1, 0, 0), e9 = protocol::makeVendorBlock(0xE9, 0, 0);
    buildDirectRequest(kTargetLayout, in.data(), e1.data(), e1.size(), kScsiIoctlDataIn,
                       reinterpret_cast<std::uintptr_t>(record), 336);
    buildDirectRequest(kTargetLayout, none.data(), e9.data(), e9.size(), kScsiIoctlDataOut, 0, 0);
    EXPECT_EQ(in[8], 1);
    EXPECT_EQ(loadLE32(&in[12]), 336u);
    EXPECT_EQ(none[8], 0);
    EXPECT_EQ(loadLE32(&none[12]), 0u);
    EXPECT_EQ(loadLE32(&none[20]), 0u);
    EXPECT_EQ(none[28], 0xE9);
}

// The buffered form stores an offset into the area, 80, where the direct form stores an address.
// The reply data therefore lands right after the sense area.
TEST(PassThroughLayout, InquiryRequestBytes) {
    std::vector<std::uint8_t> area(592, 0);
    buildInquiryRequest(kTargetLayout, area.data());
    EXPECT_EQ(loadLE16(&area[0]), 44);
    EXPECT_EQ(area[3], 0);  // PathId
    EXPECT_EQ(area[4], 1);  // TargetId
    EXPECT_EQ(area[5], 0);  // Lun
    EXPECT_EQ(area[6], 6);
    EXPECT_EQ(area[7], 32);
    EXPECT_EQ(area[8], 1);
    EXPECT_EQ(loadLE32(&area[12]), 512u);
    EXPECT_EQ(loadLE32(&area[16]), 10u);
    EXPECT_EQ(loadLE32(&area[20]), 80u);
    EXPECT_EQ(loadLE32(&area[24]), 48u);
    const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 0xC0, 0};
    EXPECT_EQ(std::memcmp(&area[28], cdb, 6), 0);
}

class PassThroughOnDrive : public ::testing::Test {
protected:
    // Every test here starts with drive E: already open. The first test asserts that this open
    // succeeded.
    PassThroughOnDrive() { device = world.platform.openDevice("\\\\.\\E:"); }
    WindowsWorld world;
    Handle device = kInvalidHandleValue;
};

// The transport and the INQUIRY helper both stop before the ioctl when handed an invalid handle.
// The count stays at its 555 sentinel and the drive's trace stays empty.
TEST_F(PassThroughOnDrive, RefusesInvalidHandlesWithoutSending) {
    ASSERT_NE(device, kInvalidHandleValue);
    PassThroughTransport stale(world.platform, kInvalidHandleValue);
    std::uint8_t buffer[protocol::kStatusWordSize] = {};
    const protocol::CommandOutcome outcome =
        protocol::sendVendorCommand(stale, protocol::Judging::Windows, protocol::kOpSenseMtdWriteStatus, 0,
                                    protocol::DataPhase::in(buffer, sizeof buffer));
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.reply.code, static_cast<protocol::CommandResult>(kErrorInvalidHandle));
    std::uint32_t count = 555;
    EXPECT_FALSE(SendCmd_Inquiry(world.platform, kInvalidHandleValue, buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 555u);
    EXPECT_TRUE(world.drive.trace().empty());
}

TEST_F(PassThroughOnDrive, VendorCommandReachesTheDriveWithItsDataPhase) {
    PassThroughTransport t(world.platform, device);
    std::array<std::uint8_t, protocol::_Y6DRIVE_VERSION_INFO::kSize> record{};
    ASSERT_TRUE(protocol::sendVendorCommand(t, protocol::Judging::Windows, protocol::kOpGetVersionInfo, 0,
                                            protocol::DataPhase::in(record.data(), record.size())));
    EXPECT_EQ(std::memcmp(&record[4], "Y6DRV2", 6), 0);
    const auto trace = world.drive.trace();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].blockLength, protocol::kVendorBlockSize);
    EXPECT_EQ(trace[0].direction, protocol::Direction::In);
    EXPECT_EQ(trace[0].length, record.size());
}

// The count reports the 96 bytes the drive has, whatever the buffer size. Only bytes below the
// buffer size are written, so the 0xAA fill survives at 96 and at 16.
TEST_F(PassThroughOnDrive, InquiryCopiesAtMostTheBufferAndReportsTheDrivesLength) {
    world.drive.setInquiryLength(96);
    std::array<std::uint8_t, 300> buffer;
    buffer.fill(0xAA);
    std::uint32_t count = 0;
    ASSERT_TRUE(SendCmd_Inquiry(world.platform, device, buffer.data(), 256, &count));
    EXPECT_EQ(count, 96u);
    EXPECT_EQ(std::memcmp(&buffer[8], "VORLANDE", 8), 0);
    EXPECT_EQ(buffer[96], 0xAA);

    buffer.fill(0xAA);
    ASSERT_TRUE(SendCmd_Inquiry(world.platform, device, buffer.data(), 16, &count));
    EXPECT_EQ(count, 96u);
    EXPECT_EQ(std::memcmp(&buffer[8], "VORLANDE", 8), 0);
    EXPECT_EQ(buffer[16], 0xAA);
}

TEST_F(PassThroughOnDrive, ABufferedDataOffsetThatWrapsIsRefusedUnsent) {
    // An offset near the top of the 64-bit range plus the length wraps past zero; the stack
    // must refuse it rather than let the reply land before the request area.
    const PassThroughLayout& l = kHostLayout;
    std::vector<std::uint8_t> area(l.inquirySize, 0);
    buildInquiryRequest(l, area.data());
    PassThroughHeader h = PassThroughHeader::decode(l, area.data());
    // 0xFFFF'FFFF'FFFF'FFF0 + 0x20 wraps to 0x10.
    h.DataBuffer = ~std::uint64_t{0} - 0xF;
    h.DataTransferLength = 0x20;
    h.encode(l, area.data());
    const std::vector<std::uint8_t> sent = area;
    std::uint32_t returned = 0;
    // The input length covers only the header, while the output length spans the whole area. The
    // refusal must leave both untouched, as the next lines check.
    EXPECT_FALSE(world.platform.deviceIoControl(device, kIoctlScsiPassThrough, area.data(),
                                                static_cast<std::uint32_t>(l.headerSize), area.data(),
                                                static_cast<std::uint32_t>(area.size()), &returned));
    EXPECT_EQ(world.platform.getLastError(), kErrorInvalidParameter);
    EXPECT_EQ(area, sent);
    EXPECT_TRUE(world.drive.trace().empty());
}

TEST_F(PassThroughOnDrive, CheckConditionStillCountsAsSuccess) {
    // `injectFaults` returns an empty string when the fault text is accepted.
    ASSERT_EQ(world.drive.injectFaults("E2#1:check=5/24/00"), "");
    PassThroughTransport drive(world.platform, device);
    // `setBootOS` reports success even though the drive answered with CHECK CONDITION.
    EXPECT_TRUE(protocol::setBootOS(drive, 1));
}

// The drive's CHECK CONDITION leaves a completed request a success for the Windows
// program, except for a firmware block: the drive did not take it, and the transfer must
// not go on as if it had. The transport reports the status and the sense either way.
TEST(PassThroughCheckCondition, FailsOnlyAFirmwareBlock) {
    struct Case {
        const char* fault;
        std::uint8_t operation, subCommand;
        protocol::Direction direction;
        std::size_t length;
        bool accepted;
    };
    // Only the `kPutFileData` row expects `accepted` to be false. Every row still expects the same
    // sense key 5 and code 0x24 to reach the caller.
    const Case cases[] = {
        {"E2#1:check=5/24/00", protocol::kOpSetBootOS, 1, protocol::Direction::None, 0, true},
        {"E3#1:check=5/24/00", protocol::kOpVerupStart, 0, protocol::Direction::None, 0, true},
        {"E4/0#1:check=5/24/00", protocol::kOpPutFile, protocol::kPutFileStart, protocol::Direction::Out,
         package::kDescriptorSize, true},
        {"E4/1#1:check=5/24/00", protocol::kOpPutFile, protocol::kPutFileData, protocol::Direction::Out,
         protocol::kMaxDataPhase, false},
        {"E4/2#1:check=5/24/00", protocol::kOpPutFile, protocol::kPutFileEnd, protocol::Direction::None, 0, true},
        {"E7#1:check=5/24/00", protocol::kOpSenseMtdWriteStatus, 0, protocol::Direction::In,
         protocol::kStatusWordSize, true},
    };
    for (const Case& c : cases) {
        // A fresh world per case keeps each fault and trace to its own command, so the trace size
        // of 1 holds.
        WindowsWorld w;
        const Handle h = w.platform.openDevice("\\\\.\\E:");
        ASSERT_EQ(w.drive.injectFaults(c.fault), "");
        PassThroughTransport t(w.platform, h);
        std::vector<std::uint8_t> buffer(c.length, 0);
        const protocol::CommandOutcome outcome =
            protocol::sendVendorCommand(t, protocol::Judging::Windows, c.operation, c.subCommand,
                                        protocol::DataPhase::of(c.direction, buffer.data(), buffer.size()));
        EXPECT_EQ(outcome.accepted, c.accepted) << c.fault;
        EXPECT_TRUE(outcome.reply.checkCondition()) << c.fault;
        EXPECT_EQ(outcome.reply.sense.senseKey(), 5) << c.fault;
        EXPECT_EQ(outcome.reply.sense.ADDITIONAL_SENSE_CODE, 0x24) << c.fault;
        ASSERT_EQ(w.drive.trace().size(), 1u) << c.fault;
        EXPECT_EQ(w.drive.trace()[0].status, emulator::CommandStatus::CheckCondition) << c.fault;
    }
}

TEST_F(PassThroughOnDrive, AStaleHandleFailsWithTheSystemsText) {
    // Once unplugged, the open handle goes stale. The next ioctl fails with a device-not-connected
    // error, whose system text ends in CRLF.
    world.drive.unplug(world.scheduler.nowUs());
    PassThroughTransport drive(world.platform, device);
    protocol::_Y6DRIVE_VERSION_INFO record;
    EXPECT_FALSE(protocol::getVersionInfo(drive, protocol::Judging::Windows, &record));
    EXPECT_STREQ(GetLastErrorMessage(world.platform), "The device is not connected.\r\n");
}

TEST_F(PassThroughOnDrive, CommandsTakeTheirTimeOnTheVirtualClock) {
    const std::uint64_t before = world.scheduler.nowUs();
    PassThroughTransport drive(world.platform, device);
    EXPECT_TRUE(protocol::restart(drive));
    // A restart with no data phase advances the virtual clock by exactly one `commandUs`.
    EXPECT_EQ(world.scheduler.nowUs() - before, world.drive.config().commandUs);
}

TEST_F(PassThroughOnDrive, EachThreadKeepsItsOwnErrorText) {
    const char* windowText = nullptr;
    const char* workerText = nullptr;
    // The worker opens a drive letter the world does not have, so its last error is
    // file-not-found. It runs while the main thread's command waits on the scheduler.
    auto worker = world.scheduler.spawn([&] {
        // Fails on its own while the other thread's command is in flight.
        world.platform.openDevice("\\\\.\\Q:");
        workerText = GetLastErrorMessage(world.platform);
    });
    world.drive.unplug(world.scheduler.nowUs());
    PassThroughTransport drive(world.platform, device);
    protocol::_Y6DRIVE_VERSION_INFO record;
    EXPECT_FALSE(protocol::getVersionInfo(drive, protocol::Judging::Windows, &record));  // the worker runs meanwhile
    windowText = GetLastErrorMessage(world.platform);
    world.scheduler.join(worker);
    // Different pointers show that each thread's text comes from its own storage. A shared buffer
    // would let the worker's text overwrite the main thread's.
    EXPECT_NE(windowText, workerText);
    EXPECT_STREQ(windowText, "The device is not connected.\r\n");
    EXPECT_STREQ(workerText, "The system cannot find the file specified.\r\n");
}

class UnknownErrorPlatform : public sim::SimPlatform {
public:
    using sim::SimPlatform::SimPlatform;
    // A code for which the system has no message text.
    std::uint32_t getLastError() override { return 0xDEAD; }
};

TEST(GetLastErrorMessage, IsEmptyForAnErrorTheSystemHasNoTextFor) {
    sim::Scheduler scheduler;
    UnknownErrorPlatform platform(scheduler);
    // When no text exists, an empty string comes back, never a null pointer.
    EXPECT_STREQ(GetLastErrorMessage(platform), "");
}

}  // namespace
}  // namespace kvr8::windows::test
