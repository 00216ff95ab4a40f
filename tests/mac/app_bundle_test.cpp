// The application bundle as the build lays it out, run on the stand-in.
#include <fstream>
#include <sstream>

#include "mac/localization_keys.h"
#include "mac/sim/plist.h"
#include "mac/sim/sim_app.h"
#include "mac/sim/window_timeline.h"
#include "mac/status_codes.h"
#include "mac_fixture.h"

namespace kvr8::mac::test {
namespace {

TEST(AppBundle, LaunchesFromTheBuiltBundleAndUpdatesTheDrive) {
#ifndef KVR8_MAC_APP_DIR
    GTEST_SKIP() << "the bundle is not part of this build";
#else
    emulator::DriveConfig config;
    config.progressReading = emulator::ProgressReading::Mac;
    sim::SimMac mac(config);
    std::string error;
    ASSERT_TRUE(mac.loadBundleFromHostFolder(KVR8_MAC_APP_DIR, &error)) << error;
    mac.bundle.setLanguage("ja");
    sim::SimKVR8UpdateMac app(mac);
    sim::WindowTimeline timeline(app.window, mac.clock);
    app.launch();
    UpdateController& c = *app.controller;
    EXPECT_EQ(c.y6Error, kStatusNoError);
    EXPECT_EQ(app.window.statusMsg.string(), mac.bundle.localizedStringForKey(keys::statusMsgDeviceReady, "", ""));
    EXPECT_EQ(app.window.newVerString.stringValue(), "2.00");
    ASSERT_TRUE(app.window.execBtn.performClick());
    EXPECT_EQ(c.y6Error, kStatusNoUpdateNeeded);
    EXPECT_EQ(mac.drive.flashModule(8).version, "2.00");

    // The timeline tells the run as the user saw it: the button off, the bar's steps,
    // the spinner per module, step 5 and then step 6.
    const std::string told = timeline.describe();
    EXPECT_NE(told.find("button   disabled"), std::string::npos) << told;
    EXPECT_NE(told.find("progress 88"), std::string::npos) << told;
    EXPECT_NE(told.find("progress 100"), std::string::npos) << told;
    const auto five = told.find("step     5");
    ASSERT_NE(five, std::string::npos) << told;
    EXPECT_NE(told.find("step     6", five), std::string::npos) << told;
    std::size_t spins = 0;
    for (const auto& e : timeline.entries()) spins += e.control == "spinner" && e.value == "spinning";
    EXPECT_EQ(spins, 9u);
#endif
}

// What the bundle's Info.plist says of the bundle holds: the project's version, and every
// key that names a file of the bundle names one that is there.
TEST(AppBundle, InfoPlistCarriesTheVersionAndNamesOnlyFilesTheBundleHas) {
#ifndef KVR8_MAC_APP_DIR
    GTEST_SKIP() << "the bundle is not part of this build";
#else
    const std::string contents = std::string(KVR8_MAC_APP_DIR) + "/Contents";
    std::ifstream in(contents + "/Info.plist");
    std::ostringstream text;
    text << in.rdbuf();
    std::string error;
    const auto info = sim::parsePlist(text.str(), &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->at("CFBundleShortVersionString"), PropertyValue{std::string(KVR8_PROJECT_VERSION)});
    EXPECT_EQ(info->at("CFBundleVersion"), PropertyValue{std::string(KVR8_PROJECT_VERSION)});
    EXPECT_EQ(info->at("CFBundlePackageType"), PropertyValue{std::string("APPL")});
    auto exists = [](const std::string& path) { return static_cast<bool>(std::ifstream(path)); };
    // Keys that name a file: the executable lives in Contents/MacOS/ of a Mac build only.
    for (const char* key : {"NSMainNibFile", "NSMainStoryboardFile", "CFBundleHelpBookFolder"})
        EXPECT_FALSE(info->count(key)) << key << " names a file the bundle does not have";
    if (info->count("CFBundleIconFile")) {
        const std::string* icon = stringValue(info->at("CFBundleIconFile"));
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(exists(contents + "/Resources/" + *icon)) << *icon;
    }
    const std::string* vdt = stringValue(info->at("KVR8VerupFile"));
    ASSERT_NE(vdt, nullptr);
    EXPECT_TRUE(exists(contents + "/Resources/" + *vdt));
    EXPECT_TRUE(exists(contents + "/PkgInfo"));
#endif
}

}  // namespace
}  // namespace kvr8::mac::test
