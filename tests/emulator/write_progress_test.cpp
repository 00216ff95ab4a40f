// The flash write: its duration grows with the module, and 0xE7 reports it in either reading.
#include <gtest/gtest.h>

#include <vector>

#include "emulator/emulator_transport.h"
#include "package/checksum.h"
#include "protocol/command_set.h"

namespace kvr8::emulator::testing {
namespace {

using protocol::Judging;

// Sends a module of `size` bytes of 0x01 through the whole transfer and starts its write.
// Returns the virtual time the write began.
TimeUs startWrite(DriveEmulator& drive, update::ManualClock& clock, std::uint32_t size) {
    EmulatorTransport t(drive, clock);
    package::ModuleDescriptor d;
    d.number = 7;
    d.dataSize = size;
    // The expected checksum is taken as the byte count masked to 16 bits, matching a module of
    // 0x01 bytes.
    d.checksum = size & 0xFFFF;
    d.setVersionText("K-2.0");
    std::uint8_t record[544];
    d.encode(record);
    EXPECT_TRUE(protocol::putFileStart(t, record));
    std::vector<std::uint8_t> chunk(65536, 0x01);
    // Windows-numbered phases of up to 65536 bytes; the last one carries only the remaining size -
    // sent bytes.
    for (std::uint64_t sent = 0, block = 0; sent < size; sent += 65536, ++block) {
        EXPECT_TRUE(protocol::putFileData(t, Judging::Windows, chunk.data(),
                                          std::min<std::uint64_t>(65536, size - sent), block));
    }
    EXPECT_TRUE(protocol::putFileEnd(t));
    // Read before mtdWrite, so durations in the tests count from the start of that command.
    const TimeUs at = clock.nowUs();
    EXPECT_TRUE(protocol::mtdWrite(t, Judging::Mac));
    return at;
}

std::uint32_t poll(DriveEmulator& drive, update::ManualClock& clock, TimeUs at) {
    // Polls may only move forward: the clock is advanced exactly to `at`, and a fresh transport
    // binds to the drive's current instance.
    EXPECT_GE(at, clock.nowUs());
    clock.advanceUs(at - clock.nowUs());
    EmulatorTransport t(drive, clock);
    // Prefilled with 0xDEAD so a reply that leaves the word alone cannot pass as any expected
    // status.
    std::uint32_t word = 0xDEAD;
    EXPECT_TRUE(protocol::senseMtdWriteStatus(t, Judging::Windows, &word));
    return word;
}

TEST(DriveWrite, DurationGrowsWithModuleSize) {
    struct Case {
        std::uint32_t size;
        TimeUs duration;
    };
    // 2 s base plus 1 s per MiB, in proportion to the byte.
    const std::vector<Case> cases = {{4, 2000003}, {1048576, 3000000}, {3 * 1048576 + 524288, 5500000}};
    for (const auto& c : cases) {
        DriveConfig config;
        config.runningOs = 1;
        DriveEmulator drive(config);
        update::ManualClock clock;
        const TimeUs start = startWrite(drive, clock, c.size);
        // In the Windows reading 3 means still writing and 1 means finished; 1 ms before the end
        // the write is still running.
        EXPECT_EQ(poll(drive, clock, start + c.duration - 1000), 3u) << c.size;
        // The write finishes at exactly start + duration, not a microsecond earlier.
        drive.advanceTo(start + c.duration - 1);
        EXPECT_EQ(drive.writesFinished(), 0u);
        drive.advanceTo(start + c.duration);
        EXPECT_EQ(drive.writesFinished(), 1u);
        EXPECT_EQ(poll(drive, clock, start + c.duration), 1u) << c.size;
    }
}

TEST(DriveWrite, MacReadingCountsUpToTheTotal) {
    DriveConfig config;
    config.runningOs = 1;
    config.progressReading = ProgressReading::Mac;
    // A 10 s base with nothing per MiB makes the duration 10 s for any size.
    config.writeBaseUs = 10000000;
    config.writeUsPerMiB = 0;
    DriveEmulator drive(config);
    update::ManualClock clock;
    const TimeUs start = startWrite(drive, clock, 64);
    struct Case {
        TimeUs after;
        std::uint32_t word;
    };
    // The high 16 bits hold the total 0x64 (100) and the low 16 bits the elapsed share of it,
    // truncated: 2.5 s gives 25 (0x19), 9.999 s gives 99 (0x63), and from 10 s on it stays at 100.
    const std::vector<Case> cases = {
        {1000, 0x00640000},    {2500000, 0x00640019}, {5000000, 0x00640032},
        {9999000, 0x00640063}, {10000000, 0x00640064}, {20000000, 0x00640064},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(poll(drive, clock, start + c.after), c.word) << c.after;
        EXPECT_EQ(protocol::readWriteProgress(Judging::Mac, c.word) == protocol::WriteProgress::Finished,
                  c.after >= 10000000);
    }
}

TEST(DriveWrite, WindowsReadingBeforeDuringAfter) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    update::ManualClock clock;
    EXPECT_EQ(poll(drive, clock, 0), 0u) << "no write started: neither writing nor done";
    const TimeUs start = startWrite(drive, clock, 100);
    EXPECT_EQ(poll(drive, clock, start + 1000000), 3u);
    EXPECT_EQ(poll(drive, clock, start + 60000000), 1u);
}

TEST(DriveWrite, FinishedWriteLandsInFlashWithItsChecksum) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    update::ManualClock clock;
    const TimeUs start = startWrite(drive, clock, 70000);
    EmulatorTransport t(drive, clock);
    std::uint32_t written = 0xFFFF;
    // Before the write ends, getVerupResult succeeds but reports 0.
    EXPECT_TRUE(protocol::getVerupResult(t, Judging::Windows, &written));
    EXPECT_EQ(written, 0u) << "nothing written yet";
    drive.advanceTo(start + 60000000);
    clock.advanceUs(start + 60000000 - clock.nowUs());
    EXPECT_TRUE(protocol::getVerupResult(t, Judging::Windows, &written));
    // 70000 masked to 16 bits is 4464; the finished write puts that checksum and the version text
    // into flash module 7.
    EXPECT_EQ(written, 70000u & 0xFFFF);
    EXPECT_EQ(drive.flashModule(7).checksum, 70000u & 0xFFFF);
    EXPECT_EQ(drive.flashModule(7).version, "K-2.0");
}

TEST(DriveWrite, RestartDuringTheWriteLosesIt) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    drive.setFlashModule(7, 0x1234, "OLD");
    update::ManualClock clock;
    startWrite(drive, clock, 100);
    EmulatorTransport t(drive, clock);
    // Restarting while the write is pending discards it: even 60 s later flash module 7 keeps its
    // old contents and no write has finished.
    ASSERT_TRUE(protocol::restart(t));
    drive.advanceTo(clock.nowUs() + 60000000);
    EXPECT_EQ(drive.flashModule(7).checksum, 0x1234u);
    EXPECT_EQ(drive.flashModule(7).version, "OLD");
    EXPECT_EQ(drive.writesFinished(), 0u);
}

TEST(DriveWrite, NoWriteWithoutACompleteModule) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    update::ManualClock clock;
    EmulatorTransport t(drive, clock);
    std::uint32_t status = 9;
    // With no module received, mtdWrite is refused and still writes 0 into the status word, which
    // started at 9.
    EXPECT_FALSE(protocol::mtdWrite(t, Judging::Windows, &status));
    EXPECT_EQ(status, 0u);
    // Fewer bytes than the descriptor promises.
    package::ModuleDescriptor d;
    d.number = 2;
    d.dataSize = 16;
    std::uint8_t record[544];
    d.encode(record);
    std::uint8_t data[8] = {};
    ASSERT_TRUE(protocol::putFileStart(t, record));
    ASSERT_TRUE(protocol::putFileData(t, Judging::Mac, data, 8, 0));
    ASSERT_TRUE(protocol::putFileEnd(t));
    protocol::ReceivedFileRecord received;
    ASSERT_TRUE(protocol::getPutFileResult(t, Judging::Windows, &received));
    // The drive reports the 8 bytes it got, so transferAccepted fails against the promised 16 and
    // mtdWrite stays refused.
    EXPECT_EQ(received.dataSize, 8u);
    EXPECT_FALSE(protocol::transferAccepted(d, received));
    EXPECT_FALSE(protocol::mtdWrite(t, Judging::Windows, &status));
}

}  // namespace
}  // namespace kvr8::emulator::testing
