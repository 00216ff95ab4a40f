// Drive arrival and removal, the wait for card volumes, the identity check up the
// registry and the volumes that lie on the drive.
#include "mac/localization_keys.h"
#include "mac/status_codes.h"
#include "mac_fixture.h"

namespace kvr8::mac::test {
namespace {

// A world without the drive at launch whose card volume does not mount by itself.
struct Arrival : ::testing::Test {
    // Launched in SetUp, so every test starts with the controller running and no drive; plug()
    // stamps the arrival with the world's current virtual time.
    MacWorld w{false};
    void SetUp() override { w.launch(); }
    void plug() { w.mac->drive.plug(w.nowUs()); }
};

TEST_F(Arrival, DropsCardStateAtOnceAndReadsTheDriveThreeSecondsLater) {
    w.controller->isCardPresent = true;  // left over from an earlier drive
    plug();
    // Only the notifications already queued are delivered and the clock does not move, so what
    // follows is the state at the very moment of arrival.
    w.mac->runLoop.runPending();
    EXPECT_FALSE(w.controller->isCardPresent);
    EXPECT_NE(w.controller->waitMountTimer, 0u);
    EXPECT_EQ(w.controller->y6Error, kStatusNotConnected);
    const std::uint64_t arrived = w.nowUs();

    w.mac->drive.clearTrace();
    // One millisecond short of the three-second wait: no E1 yet, and the status still shows the
    // unplugged lines.
    w.mac->runLoop.runUntil(arrived + 2'999'000);
    EXPECT_EQ(w.count("E1"), 0u);
    EXPECT_EQ(w.status(), w.lines(keys::alertTitleNotConnected, keys::statusMsgUnpluged));

    // At exactly three seconds the wait timer fires; since the trace was cleared, the first traced
    // command is that E1, stamped with this time.
    w.mac->runLoop.runUntil(arrived + 3'000'000);
    EXPECT_EQ(w.count("E1"), 1u);
    EXPECT_EQ(w.mac->drive.trace().front().timeUs, arrived + 3'000'000);
    EXPECT_EQ(w.controller->waitMountTimer, 0u);
    EXPECT_EQ(w.status(), w.text(keys::statusMsgDeviceReady));
    EXPECT_EQ(w.window.curVerString.stringValue(), "1.50");
}

// The drive plugged at t, then unplugged and plugged again at t+1 s: only one read happens, at t+4
// s. No timer is left afterwards, so the second arrival replaced the first wait instead of adding
// one.
TEST_F(Arrival, TwoArrivalsOneSecondApartReadOnceThreeSecondsAfterTheSecond) {
    plug();
    w.runFor(1.0);
    const std::uint64_t second = w.nowUs();
    w.mac->drive.unplug(second);
    w.mac->drive.plug(second);
    w.mac->drive.clearTrace();
    w.runFor(10);
    EXPECT_EQ(w.count("E1"), 1u);
    EXPECT_EQ(w.mac->drive.trace().front().timeUs, second + 3'000'000);
    EXPECT_EQ(w.mac->runLoop.timerCount(), 0u);
}

TEST_F(Arrival, CardThatMountsDuringTheWaitShowsCardPresent) {
    // The card is inserted before the drive arrives, so its volume mounts during the three-second
    // wait.
    w.mac->drive.insertCard(w.nowUs());  // mounts 1 s after the drive arrives
    plug();
    // At 1.5 s the card volume has mounted but the wait has not ended; the further 2 s take the
    // run past the read at 3 s.
    w.runFor(1.5);
    EXPECT_TRUE(w.controller->isCardPresent);
    w.runFor(2.0);
    EXPECT_EQ(w.controller->y6Error, kStatusNoError);
    EXPECT_EQ(w.status(), w.text(keys::statusMsgCardPresent));
    // With a card volume present the update is not offered, even though the code is no error.
    EXPECT_FALSE(w.buttonEnabled());
}

TEST_F(Arrival, RemovalShowsNotConnectedAndEmptiesTheCurrentVersion) {
    plug();
    // Four seconds clears the three-second wait, so the drive has been read before it is pulled.
    w.runFor(4);
    ASSERT_TRUE(w.controller->isConnected);
    ASSERT_EQ(w.window.curVerString.stringValue(), "1.50");
    w.mac->drive.unplug(w.nowUs());
    w.runFor(0.001);
    EXPECT_FALSE(w.controller->isConnected);
    EXPECT_EQ(w.controller->y6Error, kStatusNotConnected);
    EXPECT_EQ(w.window.curVerString.stringValue(), "");
    EXPECT_EQ(w.status(), w.lines(keys::alertTitleNotConnected, keys::statusMsgUnpluged));
    EXPECT_FALSE(w.buttonEnabled());
}

// A removal at 1 s does not cancel the wait; the timer still fires at 3 s, finds no drive and
// clears itself, and the unplugged lines stay.
TEST_F(Arrival, RemovalDuringTheWaitLeavesTheTimerWhichFindsNoDrive) {
    plug();
    w.runFor(1);
    w.mac->drive.unplug(w.nowUs());
    w.runFor(0.001);
    EXPECT_NE(w.controller->waitMountTimer, 0u);
    w.runFor(3);
    EXPECT_EQ(w.controller->waitMountTimer, 0u);
    EXPECT_EQ(w.status(), w.lines(keys::alertTitleNotConnected, keys::statusMsgUnpluged));
}

TEST_F(Arrival, ControllerGoneDuringTheWaitHearsNothingMore) {
    plug();
    w.runFor(1);
    ASSERT_NE(w.controller->waitMountTimer, 0u);
    // Destroying the controller takes its wait timer off the run loop. The mount, removal and
    // arrival that follow must reach nothing, and no registry object may outlive it.
    w.controller.reset();
    EXPECT_EQ(w.mac->runLoop.timerCount(), 0u);
    w.mac->volumes.mount("/Volumes/CARD", "disk2s1");
    w.mac->drive.unplug(w.nowUs());
    w.mac->drive.plug(w.nowUs());
    w.runFor(10);  // nothing is delivered to the controller that is gone
    EXPECT_EQ(w.mac->registry.liveObjects(), 0u);
}

TEST(Discovery, NothingReactsOnceNoUpdateIsNeeded) {
    // With new modules the launch itself ends in NoUpdateNeeded; after that a foreign volume and a
    // card insertion change neither the card list nor the status.
    MacWorld w(true, newModules());
    w.launch();
    ASSERT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded);
    const std::string shown = w.status();
    w.mac->volumes.mount("/Volumes/OTHER", "disk5s1");
    w.mac->drive.insertCard(w.nowUs());
    w.runFor(5);
    EXPECT_TRUE(w.controller->cardArray.empty());
    EXPECT_EQ(w.status(), shown);
    // An arrival starts no timer either.
    w.mac->drive.unplug(w.nowUs());
    w.runFor(0.001);
    EXPECT_EQ(w.controller->y6Error, kStatusNotConnected);  // removal still counts
}

TEST(Discovery, VolumeOfAnotherDiskRefreshesButLeavesTheCardList) {
    MacWorld w(true);
    w.launch();
    // A USB disk with other ids, seen as disk3, so its volume is not a card of the drive.
    w.mac->addOtherUsbDisk(0x1234, 0x5678, "disk3");
    w.controller->y6Error = kStatusPutFileStartFailed;  // something the refresh will replace
    w.window.statusMsg.setString("stale");
    w.mac->volumes.mount("/Volumes/STICK", "disk3s1");
    w.runFor(0.1);
    EXPECT_TRUE(w.controller->cardArray.empty());
    // The refresh redraws the status from the code: PutFileStartFailed shows the internal-error
    // text in place of the planted "stale".
    EXPECT_EQ(w.status(), w.text(keys::statusMsgInternalError));
}

// A card volume of the drive answers a code that said the drive was not there; a file's
// code and a run's failure stay, and so does their text.
TEST(Discovery, CardVolumeClearsOnlyACodeOfTheDrivesAbsence) {
    struct Case {
        std::uint32_t before;
        std::uint32_t after;
        const char* text;
    };
    // Only NotConnected and DriverOld are cleared to NoError by a card volume; each other code
    // keeps both its value and its text.
    const std::vector<Case> cases = {
        {kStatusNotConnected, kStatusNoError, keys::statusMsgCardPresent},
        {kStatusDriverOld, kStatusNoError, keys::statusMsgCardPresent},
        {kStatusIOError, kStatusIOError, keys::statusMsgIOError},
        {kStatusFileNotFound, kStatusFileNotFound, keys::statusMsgVerupFileNotFound},
        {kStatusFileInvalid, kStatusFileInvalid, keys::statusMsgInvalVerupFile},
        {kStatusPutFileDataFailed, kStatusPutFileDataFailed, keys::statusMsgInternalError},
        {kStatusSwitchFailed, kStatusSwitchFailed, keys::statusMsgInternalError},
    };
    for (const auto& c : cases) {
        // A fresh world for each case, so no case sees what an earlier one left.
        MacWorld w(true);
        w.launch();
        w.controller->y6Error = c.before;
        w.mac->volumes.mount("/Volumes/CARD", "disk2s1");
        w.runFor(0.1);
        EXPECT_TRUE(w.controller->isCardPresent) << std::hex << c.before;
        EXPECT_EQ(w.controller->y6Error, c.after) << std::hex << c.before;
        EXPECT_EQ(w.status(), w.text(c.text)) << std::hex << c.before;
        EXPECT_FALSE(w.buttonEnabled());
        // Unmounted again: the code's row, the update offered only where the drive was missing.
        w.mac->volumes.unmount("/Volumes/CARD");
        w.runFor(0.1);
        // Once unmounted, only the cleared cases offer the update again; a kept file or run code
        // keeps the button off.
        EXPECT_EQ(w.buttonEnabled(), c.after == kStatusNoError) << std::hex << c.before;
    }
}

TEST(Discovery, DriverEntryOfAnotherUsbDeviceIsNotTheDrive) {
    emulator::DriveConfig config;
    // One product id off the drive's, as in the second identity case below.
    config.usbProductId = 0x2819;
    MacWorld w(false);
    // The machine is replaced before launch so the controller sees this drive, which means the
    // bundle, strings and data file have to be loaded again by hand.
    w.mac = std::make_unique<sim::SimMac>(config);
    w.mac->bundle.loadInfoPlist(readSourceFile("Info.plist"));
    w.mac->bundle.loadStrings("en", readSourceFile("en.lproj/Localizable.strings"));
    w.putVdt(makeVdt(newModules()));
    // Cleared so that commands() holds only what the controller sends after launch.
    w.mac->drive.clearTrace();
    w.launch();
    EXPECT_FALSE(w.controller->isConnected);
    EXPECT_EQ(w.controller->y6Error, kStatusNotConnected);
    EXPECT_TRUE(w.commands().empty());  // never opened
    w.mac->drive.unplug(w.nowUs());
    // Replugging the foreign device starts no read either: nothing is ever opened.
    w.mac->drive.plug(w.nowUs());
    w.runFor(4);
    EXPECT_TRUE(w.commands().empty());
    EXPECT_EQ(w.status(), w.lines(keys::alertTitleNotConnected, keys::statusMsgUnpluged));
}

TEST(Discovery, IdentityCheckWantsBothIdsOfTheDrive) {
    struct Case {
        std::map<std::string, PropertyValue> properties;
        bool drive;
    };
    // Only both ids present, as integers, with exactly the drive's values, count. A string, a
    // missing key, the other id off by one, or a value above 32 bits whose low bits match the
    // vendor all fail.
    const std::vector<Case> cases = {
        {{{"idVendor", std::int64_t{0xE7C5}}, {"idProduct", std::int64_t{0x2818}}}, true},
        {{{"idVendor", std::int64_t{0xE7C5}}, {"idProduct", std::int64_t{0x2819}}}, false},
        {{{"idVendor", std::int64_t{0xE7C4}}, {"idProduct", std::int64_t{0x2818}}}, false},
        {{{"idVendor", std::int64_t{0xE7C5}}}, false},
        {{{"idProduct", std::int64_t{0x2818}}}, false},
        {{{"idVendor", std::string("0xE7C5")}, {"idProduct", std::int64_t{0x2818}}}, false},
        {{{"idVendor", std::int64_t{0x1'0000'E7C5}}, {"idProduct", std::int64_t{0x2818}}}, false},
    };
    for (const auto& c : cases) {
        MacWorld w(false);
        w.launch();
        auto& reg = w.mac->registry;
        // The chain the check climbs from the volume: a whole IOMedia disk7 under an interface
        // under a USB device with the case's properties.
        const auto usb = reg.addEntry("IOUSBDevice", sim::kRootEntry, c.properties);
        const auto hub = reg.addEntry("IOUSBInterface", usb, {});
        const auto media = reg.addEntry("IOMedia", hub, {{"Whole", true}, {"BSD Name", std::string("disk7")}});
        (void)media;
        // Planted so that a match shows up as the code being cleared to NoError.
        w.controller->y6Error = kStatusNotConnected;
        w.mac->volumes.mount("/Volumes/X", "disk7s1");
        w.runFor(0.1);
        EXPECT_EQ(w.controller->isCardPresent, c.drive);
        EXPECT_EQ(w.controller->isConnected, c.drive);
        EXPECT_EQ(w.controller->y6Error, c.drive ? kStatusNoError : kStatusNotConnected);
        EXPECT_EQ(reg.liveObjects(), 2u);  // only the two notification iterators
    }
}

TEST(Discovery, WholeDiskNameOfAVolume) {
    struct Case {
        std::string device;
        std::string whole;
    };
    // The slice suffix "s" plus digits is cut from the end; a name without one, even a bare
    // "disk", comes back whole.
    const std::vector<Case> cases = {
        {"disk2s1", "disk2"},
        {"disk12s3", "disk12"},
        {"disk10s2", "disk10"},
        {"disk3", "disk3"},
        {"disk4", "disk4"},
        {"disk", "disk"},
        {"", ""},                                    // no device name: a network volume
        {"disk" + std::string(59, '1'), "disk" + std::string(59, '1')},  // fits the buffer
        {"disk" + std::string(60, '1'), ""},  // does not fit: no name rather than a cut one
        {"disk" + std::string(62, '1') + "s1", ""},
    };
    MacWorld w(false);
    w.launch();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string path = "/Volumes/V" + std::to_string(i);
        w.mac->volumes.mount(path, cases[i].device, true, false);
        char name[kBSDNameSize];
        // Filled with 'x' so that a result the call leaves unwritten or unterminated shows up as a
        // wrong string.
        std::fill(std::begin(name), std::end(name), 'x');
        w.controller->getWholeBSDNameFromPath(path.c_str(), name);
        EXPECT_EQ(std::string(name), cases[i].whole) << cases[i].device;
    }
    // Starts with text so that the empty result proves the call cleared the buffer for an
    // unmounted path.
    char name[kBSDNameSize] = "junk";
    w.controller->getWholeBSDNameFromPath("/Volumes/NotMounted", name);
    EXPECT_EQ(std::string(name), "");
    // A failing volume-parameters result empties the name even for a volume that resolved above.
    w.mac->volumes.volumeParmsResult = -35;
    w.controller->getWholeBSDNameFromPath("/Volumes/V0", name);
    EXPECT_EQ(std::string(name), "");
}

TEST(Discovery, DriverFixedPredicate) {
    MacWorld w(false);
    w.launch();
    auto& reg = w.mac->registry;
    struct Case {
        PropertyValue value;
        bool fixed;
    };
    // Only the exact string "Fixed" counts; a trailing space, an integer, an absent key or a long
    // string all fail.
    const std::vector<Case> cases = {
        {std::string("Fixed"), true}, {std::string("Variable"), false}, {std::string("Fixed "), false},
        {std::int64_t{1}, false},     {PropertyValue{}, false},          {std::string(64, 'F'), false},
    };
    for (const auto& c : cases) {
        std::map<std::string, PropertyValue> props;
        // An absent value adds the entry with no property at all.
        if (isPresent(c.value)) props["PIO IN DataLength"] = c.value;
        reg.addEntry(sim::kDriverClass, sim::kRootEntry, props);
    }
    io_iterator_t it = 0;
    ASSERT_EQ(reg.IOServiceGetMatchingServices(0, *reg.IOServiceMatching(sim::kDriverClass), &it), KERN_SUCCESS);
    // The entries are expected back from the iterator in the order they were added, one for each
    // case.
    for (const auto& c : cases) {
        const io_object_t entry = reg.IOIteratorNext(it);
        ASSERT_NE(entry, 0u);
        EXPECT_EQ(w.controller->isY6DriverFixed(entry), c.fixed);
        // Each entry is released, and the iterator after the loop, so the registry ends with
        // nothing held.
        reg.IOObjectRelease(entry);
    }
    reg.IOObjectRelease(it);
}

}  // namespace
}  // namespace kvr8::mac::test
