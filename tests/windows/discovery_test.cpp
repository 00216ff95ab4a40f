// Drive discovery on the stand-in: which letters are examined, the identity check, what the
// window shows for each situation, the delayed re-scan after device changes, the one-time
// access-denied box, the update data file's messages and the drive's two units.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/windows/windows_world.h"

namespace kvr8::windows::test {
namespace {

// Bit positions 4 and 5 of letters E and F in m_dwOpenedDrives, which are also their indices in
// m_hDrive. 1u << kE is 0x10.
constexpr std::size_t kE = 'E' - 'A';
constexpr std::size_t kF = 'F' - 'A';

// Times, in whole milliseconds, of each INQUIRY (operation 0x12) the drive received from fromMs
// on. Microseconds are truncated, so 6000999 µs counts as 6000. Each entry marks one examination
// of the drive by a scan.
std::vector<std::uint64_t> inquiryTimesMs(const emulator::DriveEmulator& drive, std::uint64_t fromMs = 0) {
    std::vector<std::uint64_t> out;
    for (const auto& e : drive.trace())
        if (e.operation() == 0x12 && e.timeUs / 1000 >= fromMs) out.push_back(e.timeUs / 1000);
    return out;
}

// The module line as the form shows it: version, two spaces, slash, two spaces, then the checksum
// in upper-case hex of at least four digits, e.g. "1.00.0  /  0x00AB" for 0xAB.
std::string moduleLine(const std::string& version, std::uint32_t checksum) {
    char text[64];
    std::snprintf(text, sizeof text, "%s  /  0x%04X", version.c_str(), checksum);
    return text;
}

TEST(Discovery, NoDriveAskedForThenPluggedInOneSecondLater) {
    WindowsWorld w;
    w.drive.unplug(0);
    w.start();
    w.runUntilMs(1000);
    EXPECT_EQ(w.message(), ja(sid::kConnectDrive));
    EXPECT_EQ(w.messageColor(), ui::clWindowText);
    EXPECT_EQ(w.steps(), "DDDDDD");
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    // The update version comes from the data file and shows even with no drive, while the current
    // version stays empty.
    EXPECT_EQ(w.form().LabelUpdateVersion.Caption(), "2.00");
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "");

    w.runUntilMs(5000);
    w.drive.plug(w.scheduler.nowUs());
    // Plugged in at 5000, the drive is not examined by 5999 but exactly at 6000, one second after
    // the change.
    w.runUntilMs(5999);
    EXPECT_EQ(w.message(), ja(sid::kConnectDrive));
    w.runUntilMs(6000);
    EXPECT_EQ(inquiryTimesMs(w.drive), (std::vector<std::uint64_t>{6000}));
    w.runUntilMs(6100);
    EXPECT_EQ(w.message(), ja(sid::kReadyToUpdate));
    EXPECT_EQ(w.steps(), "gggggg");
    EXPECT_TRUE(w.form().ButtonVerup_Exec.Enabled());
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "1.00");
    const auto flash = w.drive.flashModule(0);
    EXPECT_EQ(w.form().DriveModuleLabels[0]->Caption(), moduleLine("1.00.0", flash.checksum));
    EXPECT_EQ(w.form().m_dwOpenedDrives, 1u << kE);
}

TEST(Discovery, UpToDateDriveShowsStepSixAndNoButton) {
    WindowsWorld w;
    w.flashUpToDate();
    w.start();
    w.runUntilMs(1000);
    EXPECT_EQ(w.message(), ja(sid::kAlreadyUpdated));
    EXPECT_EQ(w.steps(), "gggggB");
    EXPECT_EQ(w.form().LabelStep6.Font().color, ui::clWindowText);
    EXPECT_EQ(w.form().LabelStep1.Font().color, ui::clGray);
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "2.00");
    EXPECT_EQ(w.form().m_nVerupFileState, update::VerupFileState::NothingToUpdate);
}

TEST(Discovery, DriveLeftInItsVersionUpOsIsStillOffered) {
    WindowsWorld w;
    w.flashUpToDate();
    // With the drive reporting running OS 1, its version shows as *.** and the update is offered,
    // although its flash already matches.
    w.drive.setRunningOs(1);
    w.start();
    w.runUntilMs(1000);
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "*.**");
    EXPECT_EQ(w.message(), ja(sid::kReadyToUpdate));
    EXPECT_EQ(w.steps(), "gggggg");
    EXPECT_TRUE(w.form().ButtonVerup_Exec.Enabled());
}

TEST(Discovery, UnpluggingTheIdleDriveClearsItsLinesAndPluggingBringsThemBack) {
    WindowsWorld w;
    w.start();
    w.runUntilMs(3000);
    ASSERT_EQ(w.message(), ja(sid::kReadyToUpdate));
    // The drive is unplugged at 3000. By 4100 the delayed re-scan has run, closed the handle and
    // put E's slot back to the invalid handle.
    w.drive.unplug(w.scheduler.nowUs());
    w.runUntilMs(4100);
    EXPECT_EQ(w.message(), ja(sid::kConnectDrive));
    EXPECT_EQ(w.steps(), "DDDDDD");
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "");
    for (ui::TLabel* l : w.form().DriveModuleLabels) EXPECT_EQ(l->Caption(), "");
    EXPECT_EQ(w.platform.openDeviceHandles(), 0u);
    EXPECT_EQ(w.form().m_hDrive[kE], kInvalidHandleValue);

    w.drive.plug(w.scheduler.nowUs());
    w.runUntilMs(5200);
    EXPECT_EQ(w.message(), ja(sid::kReadyToUpdate));
    EXPECT_EQ(w.form().LabelCurrentVersion.Caption(), "1.00");
}

TEST(Discovery, ABurstOfDeviceChangesGivesOneScanOneSecondAfterItsFirst) {
    WindowsWorld w;
    w.start();
    w.runUntilMs(3000);
    // Ten changes come 50 ms apart, from 3000 to 3450. The only scan comes at 4000, one second
    // after the first change, so later changes do not push it back.
    for (int i = 0; i < 10; ++i) {
        w.platform.broadcastDeviceChange();
        w.runForMs(50);
    }
    // Other device-change events never start a scan.
    w.platform.broadcastDeviceChange(kDbtDeviceArrival);
    w.platform.broadcastDeviceChange(kDbtDeviceRemoveComplete);
    w.runUntilMs(9000);
    // Reading from 2000 leaves out the scan at start. Running on to 9000 leaves time for a second
    // scan, which must not come.
    EXPECT_EQ(inquiryTimesMs(w.drive, 2000), (std::vector<std::uint64_t>{4000}));
}

TEST(Discovery, AChangeDuringAScansBoxLeadsToOneMoreScanAfterIt) {
    WindowsWorld w;
    // The same drive under F is refused, so the first scan raises the access-denied box, which is
    // held open here for 3000 ms.
    w.platform.attachDrive(w.drive, 'F');
    w.platform.refuseAccess('F');
    w.platform.setMessageBoxOpenMs(3000);
    w.start();
    w.runUntilMs(500);
    ASSERT_EQ(w.platform.messageBoxes().size(), 1u);  // open from 100 to 3100
    w.platform.broadcastDeviceChange();
    w.runUntilMs(8000);
    // The timer comes due at 1500 and 2500 while the box is open; the scan runs once the
    // first one has finished.
    EXPECT_EQ(inquiryTimesMs(w.drive), (std::vector<std::uint64_t>{100, 3500}));
}

TEST(Discovery, AccessDeniedIsReportedInABoxOnceAndThenInRed) {
    WindowsWorld w;
    w.platform.refuseAccess('E');
    w.start();
    w.runUntilMs(1000);
    ASSERT_EQ(w.platform.messageBoxes().size(), 1u);
    EXPECT_EQ(w.platform.messageBoxes()[0].caption, ja(sid::kCaptionError));
    EXPECT_EQ(w.platform.messageBoxes()[0].text, ja(sid::kNeedAdministrator));
    EXPECT_EQ(w.platform.messageBoxes()[0].flags, kMbIconError | kMbTopmost);
    EXPECT_EQ(w.message(), ja(sid::kNeedAdministrator));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    EXPECT_TRUE(w.form().m_bAccessDenied);

    // A later scan meets the same refusal but raises no second box. The message stays red and the
    // button disabled.
    w.platform.broadcastDeviceChange();
    w.runUntilMs(3000);
    EXPECT_EQ(w.platform.messageBoxes().size(), 1u);
    EXPECT_EQ(w.message(), ja(sid::kNeedAdministrator));
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
}

// One broken-data-file case: text is the expected string id, and boxes is how many error boxes the
// first second brings.
struct FileProblem {
    const char* name;
    bool remove;  // else corrupt one module byte
    bool driveConnected;
    unsigned text;
    std::size_t boxes;
};

class DataFileProblems : public ::testing::TestWithParam<FileProblem> {};

TEST_P(DataFileProblems, ShowTheirBoxAndStayInRed) {
    const FileProblem& p = GetParam();
    WindowsWorld w;
    if (p.remove) {
        w.files.remove(kVdtPath);
    } else {
        auto bytes = releasePackage("2.00", 2);
        // XOR with a non-zero value always changes the byte, here the eleventh one after the
        // package header.
        bytes[package::kHeaderSize + 10] ^= 0x5A;
        w.files.put(kVdtPath, bytes);
    }
    // Unplugged at time 0, so the file is judged with no drive present.
    if (!p.driveConnected) w.drive.unplug(0);
    w.start();
    w.runUntilMs(1000);
    ASSERT_EQ(w.platform.messageBoxes().size(), p.boxes);
    for (const auto& b : w.platform.messageBoxes()) {
        EXPECT_EQ(b.caption, ja(sid::kCaptionError));
        EXPECT_EQ(b.text, ja(p.text));
    }
    EXPECT_EQ(w.message(), ja(p.text));
    EXPECT_EQ(w.messageColor(), ui::clRed);
    EXPECT_FALSE(w.form().ButtonVerup_Exec.Enabled());
    EXPECT_EQ(w.form().LabelUpdateVersion.Caption(), "");
}

// With the drive connected each case expects two boxes, and without it one.
INSTANTIATE_TEST_SUITE_P(, DataFileProblems,
                         ::testing::Values(FileProblem{"MissingWithDrive", true, true, 163, 2},
                                           FileProblem{"MissingWithoutDrive", true, false, 163, 1},
                                           FileProblem{"CorruptWithDrive", false, true, 164, 2},
                                           FileProblem{"CorruptWithoutDrive", false, false, 164, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Discovery, TheSecondUnitIsTrackedButNeverTheCommandTarget) {
    WindowsWorld w;
    w.drive.setUnits({emulator::Identity::firstUnit(), emulator::Identity::secondUnit()});
    // F shows the same drive as its unit 1.
    w.platform.attachDrive(w.drive, 'F', 1);
    w.start();
    w.runUntilMs(1000);
    TForm_Main& f = w.form();
    // Both letters are opened (mask 0x30), yet E alone serves as unit 0 and F as unit 1.
    EXPECT_EQ(f.m_dwOpenedDrives, (1u << kE) | (1u << kF));
    EXPECT_EQ(w.message(), ja(sid::kReadyToUpdate));
    EXPECT_EQ(f.GetY6DriveHandle(0), f.m_hDrive[kE]);
    EXPECT_EQ(f.GetY6DriveHandle(1), f.m_hDrive[kF]);
}

TEST(Discovery, ADriveShowingOnlyItsSecondUnitGivesNoCommandTarget) {
    WindowsWorld w;
    w.drive.setUnits({emulator::Identity::secondUnit()});
    w.start();
    w.runUntilMs(1000);
    // E stays open, but no handle serves as unit 0.
    EXPECT_EQ(w.form().m_dwOpenedDrives, 1u << kE);
    EXPECT_EQ(w.form().GetY6DriveHandle(0), kInvalidHandleValue);
}

struct Impostor {
    const char* name;
    const char* vendor;
    const char* product;
};

class Impostors : public ::testing::TestWithParam<Impostor> {};

TEST_P(Impostors, AreClosedAndIgnored) {
    WindowsWorld w;
    // Each impostor answers with a vendor or product text of its own. The program must close what
    // it opened and leave the mask at zero.
    w.drive.setUnits({emulator::Identity{GetParam().vendor, GetParam().product, "0100"}});
    w.start();
    w.runUntilMs(1000);
    EXPECT_EQ(w.message(), ja(sid::kConnectDrive));
    EXPECT_EQ(w.form().m_dwOpenedDrives, 0u);
    EXPECT_EQ(w.platform.openDeviceHandles(), 0u);
}

INSTANTIATE_TEST_SUITE_P(, Impostors,
                         ::testing::Values(Impostor{"OtherProductFamily", "VORLANDE", "TL-KVR80"},
                                           Impostor{"OtherVendor", "VORLANDF", "TL-KVR8"},
                                           Impostor{"OtherProduct", "VORLANDE", "TL-KVR6"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Discovery, WrongMagicInTheVersionRecordIsIgnored) {
    WindowsWorld w;
    // The assertion expects an empty reply, meaning the fault specification was taken.
    ASSERT_EQ(w.drive.injectFaults("E1#*:magic"), "");
    w.start();
    w.runUntilMs(1000);
    EXPECT_EQ(w.message(), ja(sid::kConnectDrive));
    EXPECT_EQ(w.platform.openDeviceHandles(), 0u);
}

TEST(Discovery, OnlyRemovableLettersFromBOnAreEverOpened) {
    emulator::DriveEmulator other;  // outlives the world that watches it
    WindowsWorld w;
    w.drive.unplug(0);
    w.platform.attachDrive(other, 'A');
    w.platform.attachDrive(other, 'G', 0, kDriveFixed);
    w.platform.attachDrive(other, 'H', 0, kDriveRemote);
    w.platform.attachDrive(other, 'I', 0, kDriveCdRom);
    w.start();
    w.runUntilMs(1000);
    EXPECT_EQ(w.message(), ja(sid::kConnectDrive));
    EXPECT_TRUE(other.trace().empty());
}

}  // namespace
}  // namespace kvr8::windows::test
