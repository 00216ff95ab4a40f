// What the drive says about itself: INQUIRY data per unit and TEST UNIT READY.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/emulator/raw_commands.h"

namespace kvr8::emulator::testing {
namespace {

using protocol::Direction;

// Copies `size` bytes from `offset` into a string so fixed-width INQUIRY fields compare as text,
// padding included; no bound is checked, so offset + size must stay within data.
std::string field(const std::vector<std::uint8_t>& data, std::size_t offset, std::size_t size) {
    return std::string(data.begin() + offset, data.begin() + offset + size);
}

TEST(DriveIdentity, InquiryPerUnit) {
    DriveConfig config;
    Identity other;
    other.vendor = "OTHERCO";
    other.product = "TL-KVR80 LONG PRODUCT NAME";
    // Three units, so unit numbers 0 to 2 answer and unit 3 does not; the third identity has a
    // vendor shorter than the 8-byte field and a product longer than the 16-byte field.
    config.units = {Identity::firstUnit(), Identity::secondUnit(), other};
    DriveEmulator drive(config);
    update::ManualClock clock;
    // Short names come back space-padded to the field width ("OTHERCO" plus one space) and long
    // ones cut off at it (the product keeps only its first 16 characters).
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VORLANDE", "TL-KVR8         "},
        {"VORLANDE", "TL-KVR8 #2      "},
        {"OTHERCO ", "TL-KVR80 LONG PR"},
    };
    for (unsigned unit = 0; unit < expected.size(); ++unit) {
        // Filled with 0xEE so any byte the drive leaves untouched would show; the allocation
        // length 0xC0 (192) and the 512-byte buffer both exceed the 36 bytes returned.
        std::vector<std::uint8_t> data(512, 0xEE);
        const Completion done = send(drive, clock, {0x12, 0, 0, 0, 0xC0, 0}, Direction::In, data.data(), 512, unit);
        ASSERT_TRUE(done.good());
        EXPECT_EQ(done.dataInLength, 36u);
        EXPECT_EQ(field(data, 8, 8), expected[unit].first);
        EXPECT_EQ(field(data, 16, 16), expected[unit].second);
        EXPECT_EQ(data[36], 0) << "the rest of the caller's buffer reads as zeros";
    }
    // Unit 3 lies past the configured units, so the command fails at the transport rather than
    // with a check condition.
    std::uint8_t data[36];
    EXPECT_EQ(send(drive, clock, {0x12, 0, 0, 0, 36, 0}, Direction::In, data, 36, 3).status,
              CommandStatus::TransportFailure);
}

TEST(DriveIdentity, ReturnedInquiryLength) {
    struct Case {
        std::size_t configured, allocation, buffer, returned;
    };
    // The returned length is the smallest of the configured INQUIRY length, the allocation length
    // in byte 4 and the buffer size: for {255, 0xC0, 512} that is min(255, 192, 512) = 192.
    const std::vector<Case> cases = {
        {36, 0xC0, 512, 36}, {96, 0xC0, 512, 96}, {96, 0x24, 36, 36}, {255, 0xC0, 512, 192},
        {36, 0xC0, 20, 20},  {8, 0xC0, 512, 8},
    };
    for (const auto& c : cases) {
        DriveEmulator drive;
        drive.setInquiryLength(c.configured);
        update::ManualClock clock;
        std::vector<std::uint8_t> data(c.buffer);
        const Completion done = send(drive, clock, {0x12, 0, 0, 0, static_cast<std::uint8_t>(c.allocation), 0},
                                     Direction::In, data.data(), c.buffer);
        EXPECT_EQ(done.dataInLength, c.returned) << c.configured << " " << c.allocation << " " << c.buffer;
    }
}

TEST(DriveIdentity, UsbIdentity) {
    DriveEmulator drive;
    EXPECT_EQ(drive.usbVendorId(), 0xE7C5);
    EXPECT_EQ(drive.usbProductId(), 0x2818);
}

TEST(DriveIdentity, TestUnitReady) {
    struct Case {
        bool card, notReady;
        CommandStatus status;
        SenseTriple sense;
    };
    // A not-ready drive reports sense key 2 with ASC 0x04 whether or not a card is in, so notReady
    // wins over the missing card, which alone gives ASC 0x3A.
    const std::vector<Case> cases = {
        {true, false, CommandStatus::Good, {}},
        {false, false, CommandStatus::CheckCondition, {2, 0x3A, 0x00}},
        {true, true, CommandStatus::CheckCondition, {2, 0x04, 0x00}},
        {false, true, CommandStatus::CheckCondition, {2, 0x04, 0x00}},
    };
    for (const auto& c : cases) {
        DriveConfig config;
        config.cardPresent = c.card;
        config.notReady = c.notReady;
        DriveEmulator drive(config);
        update::ManualClock clock;
        const Completion done = send(drive, clock, {0, 0, 0, 0, 0, 0}, Direction::None, nullptr, 0);
        EXPECT_EQ(done.status, c.status);
        EXPECT_EQ(senseOf(done), c.sense);
        if (c.status == CommandStatus::CheckCondition) {
            EXPECT_EQ(done.sense.VALID_RESPONSE_CODE, 0x70);
        }
    }
}

struct CardLog : BusObserver {
    std::vector<std::pair<bool, TimeUs>> changes;
    void onCardChanged(bool present, TimeUs at) override { changes.emplace_back(present, at); }
};

TEST(DriveIdentity, CardInsertedAndRemovedOnTime) {
    DriveEmulator drive;
    CardLog log;
    drive.addObserver(&log);
    // Script times are in milliseconds: card-in@1000 becomes an event at 1000000 µs, which
    // nextEventUs reports before anything has run.
    ASSERT_EQ(drive.injectFaults("card-in@1000 card-out@3000"), "");
    EXPECT_EQ(drive.nextEventUs(), std::optional<TimeUs>(1000000));
    update::ManualClock clock;
    clock.advanceUs(999999);
    // No card is in yet, so one microsecond before the event TEST UNIT READY still fails.
    EXPECT_FALSE(send(drive, clock, {0, 0, 0, 0, 0, 0}, Direction::None, nullptr, 0).good());
    clock.advanceUs(1000000);
    // No advanceTo comes first, so executing the command at the later clock time applies the due
    // card-in event by itself.
    EXPECT_TRUE(send(drive, clock, {0, 0, 0, 0, 0, 0}, Direction::None, nullptr, 0).good());
    drive.advanceTo(3000000);
    EXPECT_FALSE(drive.cardPresent());
    drive.insertCard(3500000);
    drive.insertCard(3600000);  // already in: no change to report
    const std::vector<std::pair<bool, TimeUs>> expected = {{true, 1000000}, {false, 3000000}, {true, 3500000}};
    EXPECT_EQ(log.changes, expected);
    // Both scripted events have fired, so nothing is left pending.
    EXPECT_EQ(drive.nextEventUs(), std::nullopt);
}

}  // namespace
}  // namespace kvr8::emulator::testing
