// Service mode: the chooser sheet instead of the bundle's update data file.
#include "mac/localization_keys.h"
#include "mac/settings_keys.h"
#include "mac/status_codes.h"
#include "mac_fixture.h"

namespace kvr8::mac::test {
namespace {

struct ServiceMode : ::testing::Test {
    std::unique_ptr<MacWorld> w;
    // Builds a world with service mode on through the exact stored value. It optionally removes
    // the bundle file, then launches; w is a pointer so that each test can choose these arguments
    // first.
    void make(bool drivePresent, bool withResource) {
        w = std::make_unique<MacWorld>(drivePresent);
        w->mac->bundle.info()[settings::kServiceModeKey] = std::string(settings::kServiceModeValue);
        if (!withResource) w->removeVdt();
        w->launch();
    }
};

TEST_F(ServiceMode, MissingResourceOpensTheChooserOnTheMainWindowForVdtOnly) {
    // While the chooser is open, no error code is recorded. The sheet hangs on the main window, is
    // limited to "vdt", and starts with no directory or file.
    make(true, false);
    auto& panel = w->mac->panel;
    ASSERT_TRUE(panel.isOpen());
    EXPECT_EQ(panel.sheetWindow(), &w->window.kvrToolWindow);
    EXPECT_EQ(panel.types(), std::vector<std::string>{"vdt"});
    EXPECT_EQ(panel.directory(), "");
    EXPECT_EQ(panel.file(), "");
    EXPECT_EQ(w->controller->y6Error, kStatusNoError);
}

TEST_F(ServiceMode, PickingAValidFileLeadsToTheReadyRow) {
    make(true, false);
    w->mac->files.put("/Users/service/update.vdt", makeVdt(newModules()));
    // Both files hold the same valid bytes. The .bin one is refused only because the panel offers
    // "vdt" alone.
    w->mac->files.put("/Users/service/update.bin", makeVdt(newModules()));
    EXPECT_FALSE(w->mac->panel.choose("/Users/service/update.bin"));  // not offered
    ASSERT_TRUE(w->mac->panel.choose("/Users/service/update.vdt"));
    EXPECT_EQ(w->controller->y6Error, kStatusNoError);
    EXPECT_EQ(w->status(), w->text(keys::statusMsgDeviceReady));
    EXPECT_TRUE(w->buttonEnabled());
    EXPECT_EQ(w->window.newVerString.stringValue(), "2.00");
    // The controller loaded the chosen file's modules, one for each slot that newModules fills.
    EXPECT_EQ(w->controller->y6Modules.size(), 9u);
}

TEST_F(ServiceMode, CancellingShowsFileNotFound) {
    make(true, false);
    // Cancelling the chooser leaves the same code and text as a missing bundle file outside
    // service mode.
    w->mac->panel.cancel();
    EXPECT_EQ(w->controller->y6Error, kStatusFileNotFound);
    EXPECT_EQ(w->status(), w->text(keys::statusMsgVerupFileNotFound));
    EXPECT_FALSE(w->buttonEnabled());
}

TEST_F(ServiceMode, InvalidResourceAlsoOpensTheChooser) {
    // The world is built by hand because make() cannot corrupt the file. Changing the header's
    // first byte makes the resource invalid, and that too opens the chooser.
    w = std::make_unique<MacWorld>(true);
    w->mac->bundle.info()[settings::kServiceModeKey] = std::string(settings::kServiceModeValue);
    auto bad = makeVdt(newModules());
    bad[0] = 'x';
    w->putVdt(bad);
    w->launch();
    EXPECT_TRUE(w->mac->panel.isOpen());
}

TEST_F(ServiceMode, DriveAbsentShowsNotConnectedWithoutChooser) {
    make(false, false);
    EXPECT_FALSE(w->mac->panel.isOpen());
    // sheetsBegun 0 shows the chooser was never started, not merely opened and closed again.
    EXPECT_EQ(w->mac->panel.sheetsBegun(), 0);
    EXPECT_EQ(w->controller->y6Error, kStatusNotConnected);
    EXPECT_EQ(w->status(), w->lines(keys::alertTitleNotConnected, keys::statusMsgUnpluged));
}

TEST_F(ServiceMode, ValidResourceNeedsNoChooser) {
    // With a valid bundle file, service mode goes straight to the ready row.
    make(true, true);
    EXPECT_FALSE(w->mac->panel.isOpen());
    EXPECT_EQ(w->status(), w->text(keys::statusMsgDeviceReady));
}

}  // namespace
}  // namespace kvr8::mac::test
