// A missing or invalid update data file is never offered and never run, whatever the drive
// and its card volumes do meanwhile: the file's code stays on screen, the button stays
// disabled, and a run started anyway sends nothing.
#include "mac/localization_keys.h"
#include "mac/settings_keys.h"
#include "mac/status_codes.h"
#include "mac_fixture.h"

namespace kvr8::mac::test {
namespace {

// The file the bundle carries.
enum class FileState { Missing, BadHeader, BadSlot4 };

struct FileCase {
    FileState state;
    std::uint32_t code;
    const char* text;
};

void spoil(MacWorld& w, FileState state) {
    if (state == FileState::Missing) return w.removeVdt();
    auto bytes = makeVdt(newModules());
    if (state == FileState::BadHeader) bytes[0] = 'x';
    // Slot 4's checksum off by one: slots 0 to 3 pass and stay in the module list.
    if (state == FileState::BadSlot4)
        bytes[package::kModuleTableOffset + 4 * package::kDescriptorSize + package::descriptor::kChecksum] ^= 1;
    w.putVdt(bytes);
}

const std::vector<FileCase> kFiles = {
    {FileState::Missing, kStatusFileNotFound, keys::statusMsgVerupFileNotFound},
    {FileState::BadHeader, kStatusFileInvalid, keys::statusMsgInvalVerupFile},
    {FileState::BadSlot4, kStatusFileInvalid, keys::statusMsgInvalVerupFile},
};

// What the drive does after launch.
enum class Event { PluggedAfterLaunch, Replugged, CardMounted, CardMountedAndUnmounted };

struct Guard {
    MacWorld w;
    int enabledAt = 0;  // refreshes that enabled the button

    Guard(const FileCase& file, Event event) : w(event != Event::PluggedAfterLaunch) {
        spoil(w, file.state);
        w.window.execBtn.setChangeHook([this](const ui::Control&) { enabledAt += w.buttonEnabled() ? 1 : 0; });
        w.launch();
        switch (event) {
            case Event::PluggedAfterLaunch:
                w.mac->drive.plug(w.nowUs());
                break;
            case Event::Replugged:
                w.mac->drive.unplug(w.nowUs());
                w.runFor(1);
                w.mac->drive.plug(w.nowUs());
                break;
            case Event::CardMounted:
                w.mac->volumes.mount("/Volumes/CARD", "disk2s1");
                break;
            case Event::CardMountedAndUnmounted:
                w.mac->volumes.mount("/Volumes/CARD", "disk2s1");
                w.runFor(1);
                w.mac->volumes.unmount("/Volumes/CARD");
                break;
        }
        w.runFor(5);
    }
};

class FileGuard : public ::testing::TestWithParam<std::tuple<FileCase, Event>> {};

TEST_P(FileGuard, FileCodeStaysAndNothingIsOfferedOrSent) {
    const auto& [file, event] = GetParam();
    Guard g(file, event);
    MacWorld& w = g.w;
    ASSERT_TRUE(w.controller->isConnected);
    EXPECT_EQ(w.controller->y6Error, file.code);
    EXPECT_EQ(w.status(), w.text(file.text));
    EXPECT_FALSE(w.buttonEnabled());
    EXPECT_EQ(g.enabledAt, 0);
    EXPECT_FALSE(w.window.execBtn.performClick());

    // Started all the same: the run ends with the file's code before it opens the drive.
    w.mac->drive.clearTrace();
    w.controller->execBtnAction();
    EXPECT_TRUE(w.commands().empty());
    EXPECT_EQ(w.controller->y6Error, file.code);
    EXPECT_EQ(w.status(), w.text(file.text));
    EXPECT_FALSE(w.buttonEnabled());
    EXPECT_EQ(w.mac->drive.runningOs(), 0u);
    EXPECT_EQ(w.mac->drive.flashModule(0).version, "1.50");
    EXPECT_EQ(w.mac->registry.liveObjects(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FilesAndEvents, FileGuard,
                         ::testing::Combine(::testing::ValuesIn(kFiles),
                                            ::testing::Values(Event::PluggedAfterLaunch, Event::Replugged,
                                                              Event::CardMounted,
                                                              Event::CardMountedAndUnmounted)));

// Service mode: while the chooser is open no file is loaded, so nothing is offered, even
// when the card volumes come and go underneath it.
TEST(FileGuardServiceMode, NothingIsOfferedWhileTheChooserIsOpen) {
    for (const auto& file : kFiles) {
        MacWorld w(true);
        w.mac->bundle.info()[settings::kServiceModeKey] = std::string(settings::kServiceModeValue);
        spoil(w, file.state);
        int enabledAt = 0;
        w.window.execBtn.setChangeHook([&](const ui::Control&) { enabledAt += w.buttonEnabled() ? 1 : 0; });
        w.launch();
        ASSERT_TRUE(w.mac->panel.isOpen());
        EXPECT_EQ(w.status(), w.text(file.text));
        w.mac->volumes.mount("/Volumes/CARD", "disk2s1");
        w.runFor(1);
        EXPECT_EQ(w.status(), w.text(keys::statusMsgCardPresent));
        w.mac->volumes.unmount("/Volumes/CARD");
        w.runFor(1);
        EXPECT_EQ(w.status(), w.text(file.text));
        EXPECT_FALSE(w.buttonEnabled());
        EXPECT_EQ(enabledAt, 0);

        // A valid file picked: now it is offered.
        w.mac->files.put("/Users/service/update.vdt", makeVdt(newModules()));
        ASSERT_TRUE(w.mac->panel.choose("/Users/service/update.vdt"));
        EXPECT_EQ(w.status(), w.text(keys::statusMsgDeviceReady));
        EXPECT_TRUE(w.buttonEnabled());
    }
}

}  // namespace
}  // namespace kvr8::mac::test
