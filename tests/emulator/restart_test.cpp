// Boot OS selection, restart and re-enumeration, plugging by script.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/emulator_transport.h"
#include "protocol/command_set.h"

namespace kvr8::emulator::testing {
namespace {

using protocol::Judging;

struct BusLog : BusObserver {
    std::vector<std::string> events;
    void onDriveLeft(InstanceId i, TimeUs at) override {
        events.push_back("left " + std::to_string(i) + " @" + std::to_string(at));
    }
    void onDriveArrived(InstanceId i, TimeUs at) override {
        events.push_back("arrived " + std::to_string(i) + " @" + std::to_string(at));
    }
};

// Reads BootAreaNumber through getVersionInfo with the Windows judging; a failed read is flagged
// by EXPECT_TRUE.
std::uint32_t bootArea(EmulatorTransport& t) {
    protocol::_Y6DRIVE_VERSION_INFO info;
    EXPECT_TRUE(protocol::getVersionInfo(t, Judging::Windows, &info));
    return info.BootAreaNumber;
}

TEST(DriveRestart, SelectedOsRunsAfterReturnOnANewInstance) {
    DriveEmulator drive;
    BusLog log;
    drive.addObserver(&log);
    update::ManualClock clock;
    EmulatorTransport before(drive, clock);
    ASSERT_EQ(before.boundInstance(), 1u);
    EXPECT_EQ(bootArea(before), 0u);

    ASSERT_TRUE(protocol::setBootOS(before, 1));
    EXPECT_EQ(bootArea(before), 0u) << "the selection waits for the restart";
    // Taken before the restart command: the drive leaves at this time and its return is scheduled
    // 5 s later.
    const TimeUs restartAt = clock.nowUs();
    ASSERT_TRUE(protocol::restart(before));
    EXPECT_FALSE(drive.present());
    EXPECT_EQ(drive.instance(), kNoInstance);
    EXPECT_EQ(drive.restarts(), 1u);
    EXPECT_EQ(drive.nextEventUs(), std::optional<TimeUs>(restartAt + 5000000));
    // The transport stays bound to instance 1, so once the drive has left, commands fail at the
    // transport, with or without an output record.
    EXPECT_FALSE(protocol::getVersionInfo(before, Judging::Windows, nullptr));
    protocol::_Y6DRIVE_VERSION_INFO info;
    EXPECT_FALSE(protocol::getVersionInfo(before, Judging::Windows, &info));
    EXPECT_EQ(before.last().status, CommandStatus::TransportFailure);

    drive.advanceTo(restartAt + 4999999);
    EXPECT_FALSE(drive.present());
    drive.advanceTo(restartAt + 5000000);
    ASSERT_TRUE(drive.present());
    EXPECT_EQ(drive.instance(), 2u);
    EXPECT_FALSE(protocol::getVersionInfo(before, Judging::Windows, &info)) << "an old handle stays dead";

    // The clock is moved to the return time so the new transport finds instance 2 and reads boot
    // area 1.
    clock.advanceUs(restartAt + 5000000 - clock.nowUs());
    EmulatorTransport after(drive, clock);
    EXPECT_EQ(bootArea(after), 1u);
    const std::vector<std::string> expected = {"left 1 @" + std::to_string(restartAt),
                                               "arrived 2 @" + std::to_string(restartAt + 5000000)};
    EXPECT_EQ(log.events, expected);
}

TEST(DriveRestart, AnyBootOsValueComesBackAsBootAreaNumber) {
    DriveEmulator drive;
    // With this timing the drive is back within the 2 s the clock is then advanced.
    drive.setTiming(1, 0, 2000000);
    update::ManualClock clock;
    EmulatorTransport t(drive, clock);
    ASSERT_TRUE(protocol::setBootOS(t, 5));
    ASSERT_TRUE(protocol::restart(t));
    clock.advanceUs(2000000);
    drive.advanceTo(clock.nowUs());
    EmulatorTransport back(drive, clock);
    EXPECT_EQ(bootArea(back), 5u);
    // Boot OS value 5 is kept as given, not limited to 0 or 1.
    EXPECT_EQ(drive.selectedBootOs(), 5u);
}

TEST(DriveRestart, UnplugAndPlugByHand) {
    DriveEmulator drive;
    BusLog log;
    drive.addObserver(&log);
    update::ManualClock clock;
    drive.unplug(100);
    drive.unplug(150);  // already away: nothing more to tell
    drive.plug(200);
    drive.plug(250);
    // Only a real change counts: the second unplug and the second plug are ignored, so the
    // instance number reaches 2, not 3.
    EXPECT_EQ(drive.instance(), 2u);
    const std::vector<std::string> expected = {"left 1 @100", "arrived 2 @200"};
    EXPECT_EQ(log.events, expected);
    // After removeObserver the unplug at 300 is no longer reported.
    drive.removeObserver(&log);
    drive.unplug(300);
    EXPECT_EQ(log.events.size(), 2u);
}

TEST(DriveRestart, UnplugCancelsAPendingReturn) {
    DriveEmulator drive;
    update::ManualClock clock;
    EmulatorTransport t(drive, clock);
    ASSERT_TRUE(protocol::restart(t));
    // An unplug while the post-restart return is pending removes that event, so the drive stays
    // away even 60 s later.
    drive.unplug(clock.nowUs() + 1000);
    EXPECT_EQ(drive.nextEventUs(), std::nullopt);
    drive.advanceTo(60000000);
    EXPECT_FALSE(drive.present());
}

TEST(DriveRestart, ScriptedUnplugAndPlug) {
    DriveEmulator drive;
    BusLog log;
    drive.addObserver(&log);
    // Events may also be separated by ';'; times are in milliseconds, so unplug@1000 fires at
    // 1000000 µs.
    ASSERT_EQ(drive.injectFaults("unplug@1000;plug@4000"), "");
    drive.advanceTo(10000000);
    const std::vector<std::string> expected = {"left 1 @1000000", "arrived 2 @4000000"};
    EXPECT_EQ(log.events, expected);
}

// An observer may look at the drive while it is told of a change.
TEST(DriveRestart, ObserverMayCallBackIn) {
    struct Peek : BusObserver {
        DriveEmulator* drive = nullptr;
        std::vector<InstanceId> seen;
        // Reads the drive from inside the callback; the test expects the new instance number, so
        // the drive has switched before observers are told.
        void onDriveArrived(InstanceId, TimeUs) override { seen.push_back(drive->instance()); }
    } peek;
    DriveEmulator drive;
    peek.drive = &drive;
    drive.addObserver(&peek);
    drive.unplug(1);
    drive.plug(2);
    EXPECT_EQ(peek.seen, std::vector<InstanceId>{2});
}

}  // namespace
}  // namespace kvr8::emulator::testing
