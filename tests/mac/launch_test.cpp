// The launch: settings, the update data file from the bundle, the first drive read and
// the window row each combination ends in.
#include "mac/localization_keys.h"
#include "mac/settings_keys.h"
#include "mac/status_codes.h"
#include "mac_fixture.h"

namespace kvr8::mac::test {
namespace {

// Each TEST_P below runs once for each language code in INSTANTIATE_TEST_SUITE_P ("en" and "ja").
// Expected texts are fetched through w.text in that same language rather than written out, so one
// expectation covers both string tables.
class LaunchInLanguage : public ::testing::TestWithParam<std::string> {};

TEST_P(LaunchInLanguage, WithoutDriveShowsNotConnected) {
    // The drive is absent but the bundle's file still loads. The new version "2.00" therefore
    // shows while the current version stays empty, because no drive was ever read.
    MacWorld w(/*drivePresent=*/false, oldModules(), GetParam());
    w.launch();
    EXPECT_EQ(w.controller->y6Error, kStatusNotConnected);
    EXPECT_EQ(w.status(), w.lines(keys::alertTitleNotConnected, keys::statusMsgUnpluged));
    EXPECT_FALSE(w.text(keys::statusMsgUnpluged).empty());
    // visibleEnd equal to the text length means the status view has been scrolled so that its last
    // character is visible.
    EXPECT_EQ(w.window.statusMsg.visibleEnd(), w.status().size());  // scrolled to the end
    EXPECT_FALSE(w.buttonEnabled());
    EXPECT_EQ(w.highlightedStep(), 0);
    EXPECT_FALSE(w.controller->isConnected);
    EXPECT_EQ(w.window.newVerString.stringValue(), "2.00");
    EXPECT_EQ(w.window.curVerString.stringValue(), "");
}

// Every title and label must equal the localized text of its key. step3Msg is checked against the
// literal key "step3Msg" rather than a keys constant.
TEST_P(LaunchInLanguage, TitlesComeFromTheStringsTable) {
    MacWorld w(true, oldModules(), GetParam());
    w.launch();
    EXPECT_EQ(w.window.kvrToolWindow.title(), w.text(keys::windowTitle));
    EXPECT_EQ(w.window.menuItemQuit.title(), w.text(keys::menuTitleQuit));
    EXPECT_EQ(w.window.menuItemAbout.title(), w.text(keys::menuTitleAbout));
    EXPECT_EQ(w.window.step3Msg.stringValue(), w.text("step3Msg"));
    EXPECT_EQ(w.window.execBtn.title(), w.text(keys::execBtnTitle));
    EXPECT_EQ(w.window.curVerTitle.stringValue(), w.text(keys::curVerTitle));
    EXPECT_EQ(w.window.newVerTitle.stringValue(), w.text(keys::newVerTitle));
}

// The flash holds 1.50 modules and the file holds 2.00 ones, so the launch offers the update: no
// error code, button enabled, and no step highlighted yet.
TEST_P(LaunchInLanguage, DriveWithOlderModulesIsReady) {
    MacWorld w(true, oldModules(), GetParam());
    w.launch();
    EXPECT_EQ(w.controller->y6Error, kStatusNoError);
    EXPECT_EQ(w.status(), w.text(keys::statusMsgDeviceReady));
    EXPECT_TRUE(w.buttonEnabled());
    EXPECT_EQ(w.highlightedStep(), 0);
    EXPECT_TRUE(w.controller->isConnected);
    EXPECT_TRUE(w.controller->isUpdateNeeded);
    EXPECT_EQ(w.window.curVerString.stringValue(), "1.50");
    EXPECT_EQ(w.window.newVerString.stringValue(), "2.00");
}

// The flash is built from the same module list as the bundle file, so every module matches and
// step 6 is highlighted with the button disabled.
TEST_P(LaunchInLanguage, EveryModuleCurrentShowsStepSix) {
    MacWorld w(true, newModules(), GetParam());
    w.launch();
    EXPECT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded);
    EXPECT_EQ(w.status(), w.lines(keys::alertTitleNoNeedUpdate, keys::statusMsgNoNeedUpdate));
    EXPECT_EQ(w.highlightedStep(), 6);
    EXPECT_FALSE(w.buttonEnabled());
}

INSTANTIATE_TEST_SUITE_P(Languages, LaunchInLanguage, ::testing::Values("en", "ja"));

// The card volume comes from the drive config. The second volume is mounted before launch, so
// cardArray lists both paths in mount order.
TEST(Launch, CardVolumeOfTheDriveBlocksUntilItsLastVolumeUnmounts) {
    MacWorld w(true, oldModules(), "en", /*cardPresent=*/true);
    w.mac->volumes.mount("/Volumes/SECOND", "disk2s2", true, false);
    w.launch();
    ASSERT_EQ(w.controller->cardArray, (std::vector<std::string>{"/Volumes/KVR8CARD", "/Volumes/SECOND"}));
    EXPECT_EQ(w.status(), w.text(keys::statusMsgCardPresent));
    EXPECT_FALSE(w.buttonEnabled());
    // The drive was read at once, without the wait for mounts.
    EXPECT_EQ(w.window.curVerString.stringValue(), "1.50");

    // runFor gives the run loop time to deliver the unmount notification. With one volume still
    // listed, the card state and its status text stay as they were.
    w.mac->volumes.unmount("/Volumes/KVR8CARD");
    w.runFor(0.1);
    EXPECT_TRUE(w.controller->isCardPresent);
    EXPECT_EQ(w.status(), w.text(keys::statusMsgCardPresent));

    // Only when the last listed volume goes does the controller clear the card state and fall back
    // to the ready row with the button enabled.
    w.mac->volumes.unmount("/Volumes/SECOND");
    w.runFor(0.1);
    EXPECT_FALSE(w.controller->isCardPresent);
    EXPECT_TRUE(w.controller->cardArray.empty());
    EXPECT_EQ(w.status(), w.text(keys::statusMsgDeviceReady));
    EXPECT_TRUE(w.buttonEnabled());
}

TEST(Launch, NoFileResourceOutsideServiceModeShowsFileNotFoundOverNotConnected) {
    // MacWorld(false) has no drive, yet the missing file's code wins. y6Error and the status show
    // file-not-found rather than not-connected.
    MacWorld w(false);
    w.removeVdt();
    w.launch();
    EXPECT_EQ(w.controller->y6Error, kStatusFileNotFound);
    EXPECT_EQ(w.status(), w.text(keys::statusMsgVerupFileNotFound));
    EXPECT_FALSE(w.buttonEnabled());
}

TEST(Launch, InvalidFileShowsItsText) {
    MacWorld w(true);
    // The file is built from newModules so that the corrupted header byte is its only defect.
    auto bad = makeVdt(newModules());
    bad[13] = 'X';  // the header string's NUL
    w.putVdt(bad);
    w.launch();
    EXPECT_EQ(w.controller->y6Error, kStatusFileInvalid);
    EXPECT_EQ(w.status(), w.text(keys::statusMsgInvalVerupFile));
    EXPECT_FALSE(w.buttonEnabled());
}

// No code is recorded, but a drive with no file to update it with is not offered the update.
TEST(Launch, WithoutTheFileKeyNothingIsLoaded) {
    MacWorld w(true);
    // Erasing the Info.plist key leaves the controller no resource name at all. This differs from
    // removeVdt, which keeps the key and deletes only the file.
    w.mac->bundle.info().erase(settings::kVerupFileKey);
    w.launch();
    EXPECT_EQ(w.controller->y6Error, kStatusNoError);
    EXPECT_EQ(w.controller->y6ModuleFile, nullptr);
    EXPECT_TRUE(w.controller->y6Modules.empty());
    EXPECT_EQ(w.status(), w.text(keys::statusMsgVerupFileNotFound));
    EXPECT_FALSE(w.buttonEnabled());
}

// The interval is accepted as a real, an integer or a numeric string. An absent key gives 0.001,
// the same value the shipped Info.plist holds (see resources_test).
TEST(Launch, TransmitIntervalFromTheBundle) {
    struct Case {
        PropertyValue value;
        double expected;
    };
    const std::vector<Case> cases = {
        {PropertyValue{}, 0.001},
        {PropertyValue{0.01}, 0.01},
        {PropertyValue{std::int64_t{2}}, 2.0},
        {PropertyValue{std::string("0.25")}, 0.25},
    };
    for (const auto& c : cases) {
        MacWorld w(false);
        // An empty PropertyValue stands for an absent key, so that case erases the entry instead
        // of storing an empty value.
        if (isPresent(c.value)) w.mac->bundle.info()[settings::kTxIntervalKey] = c.value;
        else w.mac->bundle.info().erase(settings::kTxIntervalKey);
        w.launch();
        EXPECT_DOUBLE_EQ(w.controller->txInterval, c.expected);
    }
}

// Only the exact key with the exact value turns service mode on. The trailing-space case shows the
// value is compared as-is, with no trimming.
TEST(Launch, ServiceModeOnlyForTheExactStoredEntry) {
    struct Case {
        std::string key, value;
        bool on;
    };
    const std::vector<Case> cases = {
        {settings::kServiceModeKey, settings::kServiceModeValue, true},
        {settings::kServiceModeKey, "ffo", false},
        {"KVR8Service", "FactoryUpdate-42", false},  // the entry read forwards is not it
        {settings::kServiceModeKey, std::string(settings::kServiceModeValue) + " ", false},
    };
    for (const auto& c : cases) {
        MacWorld w(false);
        // The real entry is erased first so that each case's entry is the only candidate; in the
        // third case the real key is absent altogether.
        w.mac->bundle.info().erase(settings::kServiceModeKey);
        w.mac->bundle.info()[c.key] = c.value;
        w.launch();
        EXPECT_EQ(w.controller->isInServiceMode, c.on) << c.key << "=" << c.value;
    }
}

TEST(Launch, TheBundlesOwnInfoPlistKeepsServiceModeOff) {
    // The Info.plist loaded by the fixture is left untouched here, so this checks the shipped
    // values themselves.
    MacWorld w(false);
    w.launch();
    EXPECT_FALSE(w.controller->isInServiceMode);
    EXPECT_DOUBLE_EQ(w.controller->txInterval, 0.001);
}

TEST(Launch, NoMasterPortMeansNoDriveEventsAndNoNotConnectedCode) {
    MacWorld w(false);
    // With no master port the launch creates no notification port and records no not-connected
    // code. A drive plugged in afterwards is never seen, even after 5 s.
    w.mac->registry.masterPortNull = true;
    w.launch();
    EXPECT_EQ(w.controller->ioNotifyPort, nullptr);
    EXPECT_EQ(w.controller->y6Error, kStatusNoError);
    w.mac->drive.plug(w.nowUs());
    w.runFor(5);
    EXPECT_FALSE(w.controller->isConnected);
}

TEST(Launch, CloseQuitsTheTool) {
    MacWorld w(false);
    w.launch();
    // performClose returns true, and the application is asked to terminate exactly once.
    EXPECT_TRUE(w.window.kvrToolWindow.performClose());
    EXPECT_EQ(w.mac->application.terminations(), 1);
}

TEST(Launch, AlertButtonStopsTheModalRun) {
    MacWorld w(false);
    w.launch();
    // The alert button ends the modal run; modalStops counts how many times that was requested.
    w.window.btnAlert.performClick();
    EXPECT_EQ(w.mac->application.modalStops(), 1);
}

TEST(Launch, TeardownReleasesEverything) {
    MacWorld w(true);
    w.launch();
    // Destroying the controller must leave no registry objects, notification ports or volume
    // observers alive, and must clear the application delegate.
    w.controller.reset();
    EXPECT_EQ(w.mac->registry.liveObjects(), 0u);
    EXPECT_EQ(w.mac->registry.notificationPortsAlive(), 0u);
    // notificationCenter is cast to the sim type because observerCount exists only there.
    EXPECT_EQ(static_cast<sim::SimNotificationCenter&>(w.mac->volumes.notificationCenter()).observerCount(), 0u);
    EXPECT_EQ(w.mac->application.delegate(), nullptr);
}

// A drive holding every module of the file is up to date only while it runs its normal
// OS; in its version-up OS (whatever number it reports) it is offered the update, and the
// run brings it back to its normal OS.
TEST(Launch, UpToDateOnlyInTheNormalOs) {
    // Only OS 0 counts as normal. In that case the launch ends at step 6 with the button off; 1
    // and 2 both stand for the version-up OS and leave the update offered.
    for (std::uint32_t os : {0u, 1u, 2u}) {
        MacWorld w(true, newModules());
        w.mac->drive.setRunningOs(os);
        w.launch();
        const bool normal = os == 0;
        EXPECT_EQ(w.controller->y6Error, normal ? kStatusNoUpdateNeeded : kStatusNoError) << os;
        EXPECT_EQ(w.highlightedStep(), normal ? 6 : 0) << os;
        EXPECT_EQ(w.buttonEnabled(), !normal) << os;
        // In the normal OS the button is disabled, so there is no run to check.
        if (normal) continue;
        // The run in the version-up OS sends no E4/0, because every module already matches. It
        // still ends with no-update-needed and the drive back in OS 0.
        w.window.execBtn.performClick();
        EXPECT_EQ(w.controller->y6Error, kStatusNoUpdateNeeded) << os;
        EXPECT_EQ(w.count("E4/0"), 0u) << os;
        EXPECT_EQ(w.mac->drive.runningOs(), 0u) << os;
    }
}

}  // namespace
}  // namespace kvr8::mac::test
