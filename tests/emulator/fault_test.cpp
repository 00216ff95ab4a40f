// Scripted faults fire exactly at the command and occurrence they name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/emulator_transport.h"
#include "protocol/command_set.h"
#include "tests/emulator/raw_commands.h"

namespace kvr8::emulator::testing {
namespace {

using protocol::Direction;
using protocol::Judging;

struct Cmd {
    std::vector<std::uint8_t> cdb;
    Direction direction;
    std::size_t length;
};

const Cmd kVersion{vendorBlock(0xE1), Direction::In, 336};
const Cmd kBootNormal{vendorBlock(0xE2, 0), Direction::None, 0};
const Cmd kBootVup{vendorBlock(0xE2, 1), Direction::None, 0};
const Cmd kInquiry{{0x12, 0, 0, 0, 36, 0}, Direction::In, 36};
const Cmd kTur{{0, 0, 0, 0, 0, 0}, Direction::None, 0};

// Builds outcome texts such as "ok", "fail", "timeout" or "check 3/11/02" from the status and
// sense.
std::string outcome(const Completion& c) {
    return describe(c.status, senseOf(c).key, senseOf(c).asc, senseOf(c).ascq);
}

TEST(DriveFaults, FireAtTheNamedOccurrence) {
    struct Case {
        std::string text;
        std::vector<Cmd> commands;
        std::vector<std::string> outcomes;
    };
    // Occurrences are counted per command the fault names. "E2#2" without a sub-command counts
    // E2/0 and E2/1 together, so the second E2 fails. Other operations, such as the version
    // command between the inquiries, do not advance "INQ#2". When two faults name the same
    // occurrence, only the first listed fires, and the second does not carry over to the next
    // command. The second TUR gives the drive's own answer with no card, 2/3A/00.
    const std::vector<Case> cases = {
        {"E1#2:fail", {kVersion, kVersion, kVersion}, {"ok", "fail", "ok"}},
        {"E1#*:fail", {kVersion, kVersion}, {"fail", "fail"}},
        {"E1#1:timeout", {kVersion, kVersion}, {"timeout", "ok"}},
        {"E2/1#1:check=3/11/02", {kBootNormal, kBootVup, kBootVup}, {"ok", "check 3/11/02", "ok"}},
        {"E2#2:fail", {kBootNormal, kBootVup, kVersion}, {"ok", "fail", "ok"}},
        {"INQ#2:fail", {kInquiry, kVersion, kInquiry, kInquiry}, {"ok", "ok", "fail", "ok"}},
        {"TUR#1:check=2/04/01", {kTur, kTur}, {"check 2/04/01", "check 2/3A/00"}},
        {"E1#1:fail E1#1:check=5/24/00", {kVersion, kVersion}, {"fail", "ok"}},
        {"E1#1:check=5/24/00 E1#1:fail", {kVersion}, {"check 5/24/00"}},
    };
    for (const auto& c : cases) {
        DriveEmulator drive;
        ASSERT_EQ(drive.injectFaults(c.text), "") << c.text;
        update::ManualClock clock;
        std::vector<std::string> got;
        for (const auto& cmd : c.commands) {
            // 512 bytes cover the largest data phase in these cases, 336.
            std::vector<std::uint8_t> buffer(512);
            got.push_back(outcome(send(drive, clock, cmd.cdb, cmd.direction, buffer.data(), cmd.length)));
        }
        EXPECT_EQ(got, c.outcomes) << c.text;
    }
}

// The 10 s equals kCommandTimeoutSeconds. The boot selection is not applied, so selectedBootOs
// stays 0.
TEST(DriveFaults, TimeoutTakesTenSecondsAndHasNoEffect) {
    DriveEmulator drive;
    ASSERT_EQ(drive.injectFaults("E2#1:timeout"), "");
    update::ManualClock clock;
    const Completion done = send(drive, clock, kBootVup.cdb, Direction::None, nullptr, 0);
    EXPECT_EQ(done.status, CommandStatus::Timeout);
    EXPECT_EQ(done.durationUs, 10000000u);
    EXPECT_EQ(drive.selectedBootOs(), 0u);
}

TEST(DriveFaults, CommandsThatMissTheDriveDoNotCount) {
    DriveEmulator drive;
    ASSERT_EQ(drive.injectFaults("E1#2:fail"), "");
    update::ManualClock clock;
    EmulatorTransport stale(drive, clock);
    drive.unplug(0);
    drive.plug(0);
    protocol::_Y6DRIVE_VERSION_INFO info;
    // The stale transport's command misses the replugged drive and is not counted as an E1
    // occurrence. On the fresh transport the first E1 succeeds, the second fails (#2) and the
    // third succeeds again.
    EXPECT_FALSE(protocol::getVersionInfo(stale, Judging::Windows, &info));
    EmulatorTransport fresh(drive, clock);
    EXPECT_TRUE(protocol::getVersionInfo(fresh, Judging::Windows, &info));
    EXPECT_FALSE(protocol::getVersionInfo(fresh, Judging::Windows, &info));
    EXPECT_TRUE(protocol::getVersionInfo(fresh, Judging::Windows, &info));
}

// A drive in its version-up OS that has received a 100-byte module (checksum 100)
// and written an earlier one; replies are then known and faults show as changes.
class FaultedReplies : public ::testing::Test {
protected:
    // Members are built in declaration order, clock_ then drive_ then t_, so the transport gets a
    // drive and clock that already exist.
    FaultedReplies() : drive_(config()), t_(drive_, clock_) {}

    static DriveConfig config() {
        DriveConfig c;
        c.runningOs = 1;
        return c;
    }

    package::ModuleDescriptor sendModule() {
        package::ModuleDescriptor d;
        d.number = 8;
        d.dataSize = 100;
        d.checksum = 100;
        std::uint8_t record[544];
        d.encode(record);
        std::vector<std::uint8_t> data(100, 1);
        EXPECT_TRUE(protocol::putFileStart(t_, record));
        EXPECT_TRUE(protocol::putFileData(t_, Judging::Windows, data.data(), data.size(), 0));
        EXPECT_TRUE(protocol::putFileEnd(t_));
        return d;
    }

    // Moves the clock 60 s ahead and lets the drive handle its events up to then, which these
    // tests use to let the write finish.
    void finishWrite() {
        clock_.advanceUs(60000000);
        drive_.advanceTo(clock_.nowUs());
    }

    update::ManualClock clock_;
    DriveEmulator drive_;
    EmulatorTransport t_;
};

TEST_F(FaultedReplies, Magic) {
    ASSERT_EQ(drive_.injectFaults("E1#1:magic"), "");
    protocol::_Y6DRIVE_VERSION_INFO info;
    EXPECT_FALSE(protocol::getVersionInfo(t_, Judging::Windows, &info));
    // The version call fails on the bad signature, yet the record is still decoded; boot area 1
    // reflects the version-up OS this fixture runs.
    EXPECT_EQ(info.BootAreaNumber, 1u) << "the record is filled all the same";
    EXPECT_TRUE(protocol::getVersionInfo(t_, Judging::Windows, &info));
}

TEST_F(FaultedReplies, ReceivedSizeAndChecksum) {
    struct Case {
        std::string text;
        std::uint32_t size, checksum;
        bool accepted;
    };
    // A size or checksum fault with no value adds one (100 becomes 101); with a value it replaces
    // the field. Any difference makes transferAccepted false. clearFaults runs before each case so
    // earlier faults do not fire on a later transfer.
    const std::vector<Case> cases = {
        {"", 100, 100, true},
        {"E5#1:size", 101, 100, false},
        {"E5#1:size=7", 7, 100, false},
        {"E5#1:checksum", 100, 101, false},
        {"E5#1:checksum=0x10064", 100, 0x10064, false},
    };
    for (const auto& c : cases) {
        drive_.clearFaults();
        if (!c.text.empty()) {
            ASSERT_EQ(drive_.injectFaults(c.text), "");
        }
        const auto sent = sendModule();
        protocol::ReceivedFileRecord received;
        ASSERT_TRUE(protocol::getPutFileResult(t_, Judging::Mac, &received));
        EXPECT_EQ(received.dataSize, c.size) << c.text;
        EXPECT_EQ(received.checksum, c.checksum) << c.text;
        EXPECT_EQ(protocol::transferAccepted(sent, received), c.accepted) << c.text;
    }
}

TEST_F(FaultedReplies, OperateStatus) {
    // A status of 2 is nonzero, so mtdWrite succeeds and reports it. A status of 0 is the operate
    // failure value, so the call returns false while still reporting 0.
    ASSERT_EQ(drive_.injectFaults("E6#1:status=2 E6#2:status=0"), "");
    sendModule();
    std::uint32_t status = 0;
    EXPECT_TRUE(protocol::mtdWrite(t_, Judging::Windows, &status));
    EXPECT_EQ(status, 2u);
    sendModule();
    EXPECT_FALSE(protocol::mtdWrite(t_, Judging::Windows, &status));
    EXPECT_EQ(status, 0u);
}

TEST_F(FaultedReplies, ProgressWordTakesAValueOnce) {
    ASSERT_EQ(drive_.injectFaults("E7#2:progress=2"), "");
    sendModule();
    ASSERT_TRUE(protocol::mtdWrite(t_, Judging::Windows));
    std::vector<std::uint32_t> words;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t w = 0;
        EXPECT_TRUE(protocol::senseMtdWriteStatus(t_, Judging::Windows, &w));
        words.push_back(w);
    }
    // Only the second read is replaced (by 2); the first and third show the drive's own value, 3.
    EXPECT_EQ(words, (std::vector<std::uint32_t>{3, 2, 3}));
}

// With "stick", the first progress word read is held: the same word is returned even after 60 s of
// drive time, it still reads as Writing, and no write is counted as finished.
TEST_F(FaultedReplies, ProgressSticksAndTheWriteNeverEnds) {
    drive_.setProgressReading(ProgressReading::Mac);
    ASSERT_EQ(drive_.injectFaults("E7#1:stick"), "");
    sendModule();
    ASSERT_TRUE(protocol::mtdWrite(t_, Judging::Mac));
    clock_.advanceUs(1000000);
    std::uint32_t first = 0, later = 0;
    EXPECT_TRUE(protocol::senseMtdWriteStatus(t_, Judging::Mac, &first));
    finishWrite();
    EXPECT_TRUE(protocol::senseMtdWriteStatus(t_, Judging::Mac, &later));
    EXPECT_EQ(first, later);
    EXPECT_EQ(protocol::readWriteProgress(Judging::Mac, later), protocol::WriteProgress::Writing);
    EXPECT_EQ(drive_.writesFinished(), 0u);
}

TEST_F(FaultedReplies, WrittenChecksum) {
    ASSERT_EQ(drive_.injectFaults("E8#1:checksum E8#2:checksum=0x4242"), "");
    sendModule();
    ASSERT_TRUE(protocol::mtdWrite(t_, Judging::Mac));
    finishWrite();
    std::vector<std::uint32_t> sums;
    for (int i = 0; i < 3; ++i) {
        std::uint32_t s = 0;
        EXPECT_TRUE(protocol::getVerupResult(t_, Judging::Mac, &s));
        sums.push_back(s);
    }
    // The first read gets the drive's 100 plus one, the second is replaced by 0x4242, and the
    // third has no fault and returns 100.
    EXPECT_EQ(sums, (std::vector<std::uint32_t>{101, 0x4242, 100}));
}

// 200000 bytes need four 64 KiB phases, so block 1 is in range. The drive leaves at the second
// data phase; with no time given, no return is scheduled, and the end fails.
TEST_F(FaultedReplies, LeaveAtADataPhase) {
    ASSERT_EQ(drive_.injectFaults("E4/1#2:leave"), "");
    package::ModuleDescriptor d;
    d.number = 8;
    d.dataSize = 200000;
    std::uint8_t record[544];
    d.encode(record);
    std::vector<std::uint8_t> data(65536, 1);
    ASSERT_TRUE(protocol::putFileStart(t_, record));
    EXPECT_TRUE(protocol::putFileData(t_, Judging::Windows, data.data(), 65536, 0));
    EXPECT_FALSE(protocol::putFileData(t_, Judging::Windows, data.data(), 65536, 1));
    EXPECT_FALSE(drive_.present());
    EXPECT_EQ(drive_.nextEventUs(), std::nullopt);
    EXPECT_FALSE(protocol::putFileEnd(t_));
}

// leave=3000 is in milliseconds, so the return is scheduled 3000000 µs later. After it, the drive
// rejoins as instance 2.
TEST_F(FaultedReplies, LeaveAndComeBack) {
    ASSERT_EQ(drive_.injectFaults("E3#1:leave=3000"), "");
    const TimeUs at = clock_.nowUs();
    EXPECT_FALSE(protocol::verupStart(t_));
    EXPECT_EQ(drive_.nextEventUs(), std::optional<TimeUs>(at + 3000000));
    drive_.advanceTo(at + 3000000);
    EXPECT_EQ(drive_.instance(), 2u);
}

TEST_F(FaultedReplies, RestartFaults) {
    struct Case {
        std::string text;
        std::optional<TimeUs> back;  // after the restart
        std::uint32_t os;
    };
    // With no fault, the drive returns 5 s after a restart in the normal OS. never-return
    // schedules nothing, late=30000 returns after 30 s, and other-os returns in OS 1.
    const std::vector<Case> cases = {
        {"", 5000000, 0},
        {"E9#1:never-return", std::nullopt, 0},
        {"E9#1:late=30000", 30000000, 0},
        {"E9#1:other-os", 5000000, 1},
    };
    for (const auto& c : cases) {
        DriveEmulator drive;  // normal OS, normal OS selected
        if (!c.text.empty()) {
            ASSERT_EQ(drive.injectFaults(c.text), "");
        }
        update::ManualClock clock;
        EmulatorTransport t(drive, clock);
        const TimeUs at = clock.nowUs();
        ASSERT_TRUE(protocol::restart(t)) << c.text;
        EXPECT_FALSE(drive.present());
        const auto next = drive.nextEventUs();
        EXPECT_EQ(next, c.back ? std::optional<TimeUs>(at + *c.back) : std::nullopt) << c.text;
        // 100 s is past every return time above, so presence then shows whether a return was
        // scheduled at all.
        drive.advanceTo(at + 100000000);
        EXPECT_EQ(drive.present(), c.back.has_value());
        if (c.back) {
            EXPECT_EQ(drive.runningOs(), c.os) << c.text;
        }
    }
}

}  // namespace
}  // namespace kvr8::emulator::testing
