// Program entry and window: language, single instance, the end without a package info
// file, the window as it first appears, and closing.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/windows/windows_world.h"

namespace kvr8::windows::test {
namespace {

// ifo is the text written to the package info file, or nullptr to remove that file.
// refuseNotification makes the platform refuse device-change registration.
struct StartupFailure {
    const char* name;
    const char* ifo;  // nullptr: no package info file
    bool refuseNotification;
};

class StartupFailures : public ::testing::TestWithParam<StartupFailure> {};

// Each case must end with -1 before any window is shown, with no box and no drive command.
TEST_P(StartupFailures, EndWithStatusMinusOneAndNoWindow) {
    WindowsWorld w;
    if (GetParam().ifo)
        w.files.put(kIfoPath, std::string(GetParam().ifo));
    else
        w.files.remove(kIfoPath);
    w.platform.refuseDeviceNotification(GetParam().refuseNotification);
    w.start();
    w.runUntilEnded(1000);
    ASSERT_TRUE(w.programEnded());
    EXPECT_EQ(w.exitCode(), -1);
    EXPECT_FALSE(w.platform.windowShown());
    EXPECT_TRUE(w.platform.messageBoxes().empty());
    EXPECT_TRUE(w.drive.trace().empty());
}

// The cases are no file, a file without a DATA section, an empty FileName, FileName set to Error,
// and a valid file with the notification refused.
INSTANTIATE_TEST_SUITE_P(
    , StartupFailures,
    ::testing::Values(StartupFailure{"NoPackageInfoFile", nullptr, false},
                      StartupFailure{"NoDataSection", "[OTHER]\r\nFileName=update.vdt\r\n", false},
                      StartupFailure{"EmptyValue", "[DATA]\r\nFileName=\r\n", false},
                      StartupFailure{"ValueIsTheReadersDefault", "[DATA]\r\nFileName=Error\r\n", false},
                      StartupFailure{"NotificationRefused", "[DATA]\r\nFileName=update.vdt\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, ASecondCopyEndsAtOnceAndLeavesTheFirstAlone) {
    WindowsWorld w;
    w.start();
    w.runUntilMs(2000);
    ASSERT_EQ(w.message(), ja(sid::kReadyToUpdate));

    // The second platform shares the scheduler and the mutexes with the first, so the
    // single-instance check sees the running copy. The copy must end with 0 without creating a
    // window, and the first must stay ready with its button on.
    sim::SimPlatform second(w.scheduler, w.mutexes);
    int secondExit = 12345;
    auto copy = w.scheduler.spawn([&] { secondExit = KVR8UpdateMain(second); }, "second copy");
    w.scheduler.join(copy);
    EXPECT_EQ(secondExit, 0);
    EXPECT_FALSE(second.windowCreated());
    EXPECT_FALSE(w.programEnded());
    EXPECT_EQ(w.message(), ja(sid::kReadyToUpdate));
    EXPECT_TRUE(w.form().ButtonVerup_Exec.Enabled());
}

TEST(Startup, TheWindowAsItFirstAppears) {
    WindowsWorld w;
    w.start();
    w.runUntilMs(50);  // before the first scan
    TForm_Main& f = w.form();
    EXPECT_TRUE(w.platform.windowShown());
    EXPECT_EQ(f.Caption(), "TL-KVR8 Update Tool");
    EXPECT_EQ(w.platform.applicationTitle(), "TL-KVR8 Update Tool");
    EXPECT_EQ(f.ClientWidth(), 556);
    EXPECT_EQ(f.ClientHeight(), 208);
    EXPECT_TRUE(f.StayOnTop());
    EXPECT_FALSE(f.MaximizeBox());
    EXPECT_EQ(f.Font().name, "ＭＳ Ｐゴシック");
    EXPECT_EQ(f.Font().height, 12);
    EXPECT_EQ(f.m_asVerupFileName, "C:\\KVR8Update\\update.vdt");

    EXPECT_EQ(w.steps(), "DDDDDD");
    // Label k sits at top 16 + 32·k with height 17, e.g. 176 for the sixth; all six use font
    // height 15.
    for (std::size_t k = 0; k < 6; ++k) {
        const ui::TLabel& l = *f.StepLabels[k];
        EXPECT_EQ(l.Caption(), ja(144 + static_cast<unsigned>(k)));
        EXPECT_EQ(l.Bounds(), (ui::TRect{24, 16 + 32 * static_cast<int>(k), 233, 17}));
        EXPECT_EQ(l.Font().height, 15);
    }
    EXPECT_EQ(f.Label13.Caption(), "現在のバージョン");
    EXPECT_EQ(f.Label14.Caption(), "更新後のバージョン");
    EXPECT_EQ(f.LabelCurrentVersion.Bounds(), (ui::TRect{400, 24, 41, 17}));
    EXPECT_EQ(f.MemoVerupMessage.Bounds(), (ui::TRect{280, 80, 265, 113}));
    EXPECT_EQ(f.MemoVerupMessage.Font().height, 13);
    EXPECT_EQ(f.MemoVerupMessage.Color(), ui::clWhite);
    EXPECT_TRUE(f.MemoVerupMessage.ReadOnly());
    EXPECT_EQ(f.MemoVerupMessage.TabOrder(), 0);
    EXPECT_EQ(f.ButtonVerup_Exec.Caption(), "実行(&E)");
    EXPECT_EQ(f.ButtonVerup_Exec.Bounds(), (ui::TRect{456, 24, 81, 33}));
    EXPECT_EQ(f.ButtonVerup_Exec.TabOrder(), 1);
    EXPECT_FALSE(f.ButtonVerup_Exec.Enabled());
    EXPECT_EQ(w.message(), "");

    // The module lines lie below the client area.
    ASSERT_EQ(f.FileModuleLabels.size(), 9u);
    EXPECT_EQ(f.FileModuleLabels[3]->Name(), "Label15");
    EXPECT_EQ(f.FileModuleLabels[3]->ParentName(), "GroupBox2");
    // Drive module label 8 has top 16 + 24·8 = 208, the same as the client height.
    EXPECT_EQ(f.DriveModuleLabels[8]->Bounds(), (ui::TRect{8, 16 + 24 * 8, 161, 17}));
    // The group box starts below the client area, so the module lines are out of view.
    EXPECT_GT(f.GroupBox1.Bounds().top, f.ClientHeight());
    EXPECT_TRUE(w.drive.trace().empty()) << "no scan before 100 ms";
}

// locale is the system locale id the platform reports. moduleFile, if set, is a file placed beside
// the program.
struct LanguageCase {
    const char* name;
    std::uint16_t locale;
    const char* moduleFile;  // nullptr: none beside the program
    bool english;
};

class Languages : public ::testing::TestWithParam<LanguageCase> {};

// English is expected only when the locale is neither Japanese (0x0411) nor Chinese (0x0804) and a
// .ENU or .EN module file is present. Otherwise every checked text is Japanese.
TEST_P(Languages, EnglishOnlyOutsideJapanAndChinaAndOnlyWithTheModule) {
    WindowsWorld w;
    w.platform.setLocale(GetParam().locale);
    if (GetParam().moduleFile) w.files.put(GetParam().moduleFile, std::string("resources"));
    w.start();
    w.runUntilMs(2000);
    EXPECT_EQ(w.platform.language() == Language::English, GetParam().english);
    const Language lang = GetParam().english ? Language::English : Language::Japanese;
    EXPECT_EQ(w.message(), *tableText(lang, sid::kReadyToUpdate));
    EXPECT_EQ(w.form().Label13.Caption(), *tableText(lang, sid::kCurrentVersionHeading));
    EXPECT_EQ(w.form().ButtonVerup_Exec.Caption(), *tableText(lang, sid::kExecuteButton));
}

INSTANTIATE_TEST_SUITE_P(
    , Languages,
    ::testing::Values(LanguageCase{"EnglishWithEnu", 0x0409, "C:\\KVR8Update\\KVR8Update.ENU", true},
                      LanguageCase{"EnglishWithEn", 0x0409, "C:\\KVR8Update\\KVR8Update.EN", true},
                      LanguageCase{"GermanWithEnu", 0x0407, "C:\\KVR8Update\\KVR8Update.ENU", true},
                      LanguageCase{"EnglishWithoutModule", 0x0409, nullptr, false},
                      LanguageCase{"JapaneseIgnoresModule", 0x0411, "C:\\KVR8Update\\KVR8Update.ENU", false},
                      LanguageCase{"ChineseIgnoresModule", 0x0804, "C:\\KVR8Update\\KVR8Update.ENU", false}),
    [](const auto& info) { return std::string(info.param.name); });

// After the first scan exactly one device handle is open. Closing must release it and the
// device-change registration, destroy the window, and end with 0.
TEST(Closing, IdleWindowClosesReleasingEverything) {
    WindowsWorld w;
    w.start();
    w.runUntilMs(2000);
    ASSERT_EQ(w.platform.openDeviceHandles(), 1u);
    w.platform.requestClose();
    w.runUntilEnded(1000);
    ASSERT_TRUE(w.programEnded());
    EXPECT_EQ(w.exitCode(), 0);
    EXPECT_TRUE(w.platform.windowDestroyed());
    EXPECT_EQ(w.platform.openDeviceHandles(), 0u);
    EXPECT_FALSE(w.platform.notificationRegistered());
}

// A platform whose calls can be made to throw, as a failing system library would.
class ThrowingPlatform : public sim::SimPlatform {
public:
    using sim::SimPlatform::SimPlatform;
    bool throwOnCreateWindow = false;
    // Counts down once per call. While it is positive, each getLogicalDrives call throws instead
    // of answering.
    int scansToThrowIn = 0;
    WindowHandle createWindow(ui::TForm& form, WindowProcedure& procedure) override {
        if (throwOnCreateWindow) throw std::runtime_error("window class not registered");
        return sim::SimPlatform::createWindow(form, procedure);
    }
    std::uint32_t getLogicalDrives() override {
        if (scansToThrowIn > 0) {
            --scansToThrowIn;
            throw std::runtime_error("drive list unavailable");
        }
        return sim::SimPlatform::getLogicalDrives();
    }
};

class Exceptions : public ::testing::Test {
protected:
    // The platform runs on the world's scheduler and is installed with equip, so the world drives
    // time while this platform serves the program.
    Exceptions() : platform(world.scheduler) { world.equip(platform); }
    // The program's thread goes before the platform it uses.
    ~Exceptions() override { world.scheduler.shutdown(); }
    // Runs the program entry on a scheduler thread named "window"; exitCode keeps 12345 until that
    // entry returns.
    void start() {
        program = world.scheduler.spawn([this] { exitCode = KVR8UpdateMain(platform); }, "window");
    }
    WindowsWorld world;
    ThrowingPlatform platform;
    sim::Scheduler::ThreadId program = 0;
    int exitCode = 12345;
};

// An exception from window creation must appear in one error box titled with the tool's name, and
// the program must still end with 0.
TEST_F(Exceptions, WhileTheWindowIsCreatedAreShownAndEndTheProgramWithZero) {
    platform.throwOnCreateWindow = true;
    start();
    world.scheduler.join(program);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(platform.messageBoxes().size(), 1u);
    EXPECT_EQ(platform.messageBoxes()[0].text, "window class not registered");
    EXPECT_EQ(platform.messageBoxes()[0].caption, "TL-KVR8 Update Tool");
    EXPECT_EQ(platform.messageBoxes()[0].flags & kMbIconError, kMbIconError);
}

TEST_F(Exceptions, InAHandlerAreShownAndTheWindowGoesOn) {
    platform.scansToThrowIn = 1;
    start();
    // sleepUntil takes microseconds, so 1000 * 1000 is 1000 ms, after the first scan.
    world.scheduler.sleepUntil(1000 * 1000);
    ASSERT_EQ(platform.messageBoxes().size(), 1u);
    EXPECT_EQ(platform.messageBoxes()[0].text, "drive list unavailable");
    EXPECT_FALSE(world.scheduler.finished(program));
    // The next scan runs normally.
    platform.broadcastDeviceChange();
    world.scheduler.sleepUntil(3000 * 1000);
    auto* form = dynamic_cast<TForm_Main*>(platform.form());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->MemoVerupMessage.Text(), ja(sid::kReadyToUpdate));
}

}  // namespace
}  // namespace kvr8::windows::test
