// A whole module through the command set: transfer, write, wait, verify.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "emulator/emulator_transport.h"
#include "package/byte_order.h"
#include "package/checksum.h"
#include "protocol/command_block.h"
#include "protocol/command_set.h"

namespace kvr8::emulator::testing {
namespace {

using protocol::Judging;

// Byte i is (i * 7 + 3) mod 256, a fixed position-dependent pattern, so every run sends the same
// bytes.
std::vector<std::uint8_t> moduleData(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return data;
}

// Runs one module the way the given program does; returns false at the first refusal.
bool updateModule(protocol::Transport& t, update::ManualClock& clock, DriveEmulator& drive, Judging j,
                  const package::ModuleDescriptor& d, const std::vector<std::uint8_t>& data) {
    // The file-start record is built for the given judging and must be accepted before any data
    // phase.
    std::uint8_t record[544];
    protocol::putFileStartRecord(j, d, record);
    if (!protocol::putFileStart(t, record)) return false;
    // Data goes out padded with zeros to a multiple of 4: 5 bytes become 8, and 300001 become
    // 300004.
    const std::size_t padded = (data.size() + 3) / 4 * 4;
    std::vector<std::uint8_t> source(padded, 0);
    std::memcpy(source.data(), data.data(), data.size());
    // Chunks of at most 65536 bytes, numbered from 0: 300004 bytes go as four full blocks and one
    // of 37860.
    for (std::size_t sent = 0, block = 0; sent < padded; ++block) {
        const std::size_t chunk = std::min<std::size_t>(65536, padded - sent);
        if (!protocol::putFileData(t, j, source.data() + sent, chunk, block)) return false;
        sent += chunk;
    }
    if (!protocol::putFileEnd(t)) return false;
    protocol::ReceivedFileRecord received;
    // The drive's record of the received file must pass transferAccepted against the descriptor
    // before the write is asked for.
    if (!protocol::getPutFileResult(t, j, &received) || !protocol::transferAccepted(d, received)) return false;
    if (!protocol::mtdWrite(t, j)) return false;
    // Each poll moves the virtual clock on one second and lets the drive catch up to it, so a
    // write is given up after about 400 seconds of virtual time.
    for (int polls = 0;; ++polls) {
        if (polls > 400) return false;
        clock.sleepUs(1000000);
        drive.advanceTo(clock.nowUs());
        std::uint32_t word = 0;
        if (!protocol::senseMtdWriteStatus(t, j, &word)) return false;
        const auto progress = protocol::readWriteProgress(j, word);
        if (progress == protocol::WriteProgress::Failed) return false;
        if (progress == protocol::WriteProgress::Finished) break;
    }
    std::uint32_t written = 0;
    // The module counts as written only if the drive's reported checksum equals the descriptor's.
    return protocol::getVerupResult(t, j, &written) && written == d.checksum;
}

TEST(DriveModuleTransfer, BothProgramsWriteAModule) {
    for (const Judging j : {Judging::Windows, Judging::Mac}) {
        // Sizes straddle the 65536-byte phase: well under one phase, exactly one, one byte over
        // (two phases), and several.
        for (const std::size_t size : {std::size_t{5}, std::size_t{65536}, std::size_t{65537}, std::size_t{300001}}) {
            DriveConfig config;
            // runningOs is set to 1 because a drive in its default OS refuses verupStart, as
            // RefusedInTheNormalOs shows.
            config.runningOs = 1;
            config.progressReading = j == Judging::Windows ? ProgressReading::Windows : ProgressReading::Mac;
            DriveEmulator drive(config);
            update::ManualClock clock;
            EmulatorTransport t(drive, clock);
            const auto data = moduleData(size);
            package::ModuleDescriptor d;
            d.number = 6;
            d.dataOffset = 4912;
            d.dataSize = static_cast<std::uint32_t>(size);
            d.checksum = package::moduleChecksum(data.data(), data.size());
            d.setVersionText("VR-1.23");
            ASSERT_TRUE(protocol::verupStart(t));
            EXPECT_TRUE(updateModule(t, clock, drive, j, d, data)) << size;
            EXPECT_EQ(drive.flashModule(6).checksum, d.checksum);
            EXPECT_EQ(drive.flashModule(6).version, "VR-1.23");

            // The trace shows the data phases each program sends.
            std::size_t phases = 0, bytes = 0;
            // The Windows judging numbers data phases 0, 1, 2 and so on and sends each as a full
            // 65536 bytes; the Mac judging sends block number 0 every time and only the padded
            // bytes. For 65537 bytes: padded 65540, two phases, Windows 131072 bytes, Mac 65540.
            for (const auto& e : drive.trace()) {
                if (e.operation() != protocol::kOpPutFile || e.subCommand() != protocol::kPutFileData) continue;
                EXPECT_EQ(protocol::blockNumberOf(e.block.data()), j == Judging::Windows ? phases : std::size_t{0});
                ++phases;
                bytes += e.length;
            }
            const std::size_t padded = (size + 3) / 4 * 4;
            EXPECT_EQ(phases, (padded + 65535) / 65536);
            EXPECT_EQ(bytes, j == Judging::Windows ? phases * 65536 : padded);
        }
    }
}

TEST(DriveModuleTransfer, ReceiveBufferHoldsTheLargestModuleInWholePhases) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    update::ManualClock clock;
    EmulatorTransport t(drive, clock);
    ASSERT_TRUE(protocol::verupStart(t));
    EXPECT_EQ(drive.receiveBufferBytes(), 0u);
    struct Step {
        std::size_t size;
        std::size_t buffer;  // after the module
    };
    // After verupStart the receive buffer is empty; it then grows to whole 65536-byte phases of
    // the largest module so far and does not shrink: 5 bytes take one phase, 300001 take five, and
    // the later 65537-byte module leaves it at five.
    for (const Step& step : {Step{5, 65536}, Step{300001, 5 * 65536}, Step{65537, 5 * 65536}}) {
        const auto data = moduleData(step.size);
        package::ModuleDescriptor d;
        d.number = 6;
        d.dataSize = static_cast<std::uint32_t>(step.size);
        d.checksum = package::moduleChecksum(data.data(), data.size());
        ASSERT_TRUE(updateModule(t, clock, drive, Judging::Windows, d, data)) << step.size;
        EXPECT_EQ(drive.receiveBufferBytes(), step.buffer) << step.size;
    }
}

TEST(DriveModuleTransfer, NumberedBlocksArePlacedByNumber) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    update::ManualClock clock;
    EmulatorTransport t(drive, clock);
    const auto data = moduleData(3 * 65536);
    package::ModuleDescriptor d;
    d.number = 8;
    d.dataSize = static_cast<std::uint32_t>(data.size());
    d.checksum = package::moduleChecksum(data.data(), data.size());
    std::uint8_t record[544];
    // The record is encoded straight from the descriptor here, without putFileStartRecord.
    d.encode(record);
    ASSERT_TRUE(protocol::putFileStart(t, record));
    // Block 0 goes wherever the data ends (here: the start); 2 and 1 by number.
    ASSERT_TRUE(protocol::putFileData(t, Judging::Windows, data.data(), 65536, 0));
    // Blocks 2 and 1 arrive out of order; the drive still reports the descriptor's size and
    // checksum.
    ASSERT_TRUE(protocol::putFileData(t, Judging::Windows, data.data() + 2 * 65536, 65536, 2));
    ASSERT_TRUE(protocol::putFileData(t, Judging::Windows, data.data() + 65536, 65536, 1));
    ASSERT_TRUE(protocol::putFileEnd(t));
    protocol::ReceivedFileRecord received;
    ASSERT_TRUE(protocol::getPutFileResult(t, Judging::Mac, &received));
    EXPECT_EQ(received.dataSize, d.dataSize);
    EXPECT_EQ(received.checksum, d.checksum);
    EXPECT_TRUE(protocol::transferAccepted(d, received));
}

// A block that never came reads as zeros, also where an earlier module lay.
TEST(DriveModuleTransfer, MissingBlockReadsAsZeros) {
    DriveConfig config;
    config.runningOs = 1;
    DriveEmulator drive(config);
    update::ManualClock clock;
    EmulatorTransport t(drive, clock);
    // Every byte is 1, so the expected checksums below are the count of 1-bytes received, masked
    // to 16 bits.
    const std::vector<std::uint8_t> ones(65536, 1);
    package::ModuleDescriptor d;
    d.number = 8;
    d.dataSize = 3 * 65536;
    std::uint8_t record[544];
    d.encode(record);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(protocol::putFileStart(t, record));
        for (std::uint64_t block : {0, 1, 2}) {
            // The second round skips block 1, whose place still held ones from the first round;
            // the reported size stays 3 * 65536 because block 2 still ends there.
            if (round == 1 && block == 1) continue;
            ASSERT_TRUE(protocol::putFileData(t, Judging::Windows, ones.data(), ones.size(), block));
        }
        ASSERT_TRUE(protocol::putFileEnd(t));
        protocol::ReceivedFileRecord received;
        ASSERT_TRUE(protocol::getPutFileResult(t, Judging::Mac, &received));
        EXPECT_EQ(received.dataSize, d.dataSize);
        // 3 * 65536 = 196608 and 2 * 65536 = 131072 both mask to 0.
        EXPECT_EQ(received.checksum, round == 0 ? (3u * 65536u) & 0xFFFF : (2u * 65536u) & 0xFFFF);
    }
    // A 4-byte module after the larger ones: its checksum of 4 shows that only its own bytes
    // count, not what earlier modules left beyond them.
    d.dataSize = 4;
    d.encode(record);
    ASSERT_TRUE(protocol::putFileStart(t, record));
    ASSERT_TRUE(protocol::putFileData(t, Judging::Mac, ones.data(), 4, 0));
    ASSERT_TRUE(protocol::putFileEnd(t));
    protocol::ReceivedFileRecord received;
    ASSERT_TRUE(protocol::getPutFileResult(t, Judging::Mac, &received));
    EXPECT_EQ(received.checksum, 4u);
}

TEST(DriveModuleTransfer, RefusedInTheNormalOs) {
    DriveEmulator drive;
    update::ManualClock clock;
    EmulatorTransport t(drive, clock);
    EXPECT_FALSE(protocol::verupStart(t));
    EXPECT_EQ(t.last().status, CommandStatus::CheckCondition);
    // Sense key 5 is ILLEGAL REQUEST in SCSI sense data.
    EXPECT_EQ(t.last().sense.senseKey(), 5);
}

// Flash contents from an update data file's bytes, built here field by field.
TEST(DriveFlash, LoadsTheModulesOfAPackage) {
    // A header of kHeaderSize bytes, all zero but the compared header string and the module table,
    // followed by 8 data bytes that each descriptor points at.
    std::vector<std::uint8_t> file(package::kHeaderSize + 8, 0);
    std::memcpy(file.data(), package::kHeaderString, package::kHeaderStringCompared);
    auto put = [&](std::size_t slot, std::uint32_t number, std::uint32_t size, std::uint32_t checksum,
                   const std::string& version) {
        package::ModuleDescriptor d;
        d.number = number;
        d.dataOffset = package::kHeaderSize;
        d.dataSize = size;
        d.checksum = checksum;
        d.setVersionText(version);
        // Each descriptor goes into its own slot of the module table; in every call below the slot
        // index equals the module number.
        d.encode(file.data() + package::kModuleTableOffset + slot * package::kDescriptorSize);
    };
    put(0, 0, 8, 0x0102, "B-1");
    // The version text is exactly 16 characters and comes back whole, both from flashModule and
    // through getVersionInfo.
    put(8, 8, 8, 0x0304, "R-2.00 16 chars!");
    put(3, 3, 0, 0x9999, "EMPTY");  // empty slots leave the flash alone
    DriveEmulator drive;
    drive.setFlashModule(3, 0x5555, "KEEP");
    std::string error;
    ASSERT_TRUE(drive.loadFlashFromPackage(file.data(), file.size(), &error)) << error;
    EXPECT_EQ(drive.flashModule(0).checksum, 0x0102u);
    EXPECT_EQ(drive.flashModule(8).version, "R-2.00 16 chars!");
    EXPECT_EQ(drive.flashModule(3).version, "KEEP");

    update::ManualClock clock;
    EmulatorTransport t(drive, clock);
    // getVersionInfo reads back, slot by slot through the command set, what the package put in
    // flash.
    protocol::_Y6DRIVE_VERSION_INFO info;
    ASSERT_TRUE(protocol::getVersionInfo(t, Judging::Windows, &info));
    EXPECT_EQ(info.VersionChecksum[8].CheckSum, 0x0304u);
    EXPECT_EQ(info.VersionChecksum[8].versionText(), "R-2.00 16 chars!");
    EXPECT_EQ(info.VersionChecksum[3].versionText(), "KEEP");
    EXPECT_TRUE(info.hasSignature());

    // A 100-byte prefix of the file is refused, with an error message.
    EXPECT_FALSE(drive.loadFlashFromPackage(file.data(), 100, &error));
    EXPECT_FALSE(error.empty());
    // Changing byte 13, which the test treats as part of the compared header string, makes the
    // load fail.
    file[13] = '!';
    EXPECT_FALSE(drive.loadFlashFromPackage(file.data(), file.size(), &error));
}

}  // namespace
}  // namespace kvr8::emulator::testing
