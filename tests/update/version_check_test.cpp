/*
 * Tests the version checks of both programs. On Windows, compareVersions works on the package
 * header alone: it returns an overall state and labels, and it rewrites each slot's data size,
 * zeroing the slots that need not be sent. GetVerupFileData first reads and validates the file. On
 * macOS, compareModuleCopy judges one loaded copy and flags it, and compareModuleCopies judges the
 * whole list. Drive records are built from the package itself by recordOf, so each case changes
 * only the field it tests.
 */
#include "update/version_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "package/byte_order.h"
#include "package/memory_file_system.h"
#include "package/mac_file_reader.h"
#include "tests/package/package_fixture.h"

namespace kvr8::update {
namespace {

using package::test::FixtureModule;
using package::test::makePackage;
using package::test::patternBytes;
using protocol::_Y6DRIVE_VERSION_INFO;

// One module per slot, with distinct lengths (40 + slot) and byte patterns, and version texts
// "v1.0a" to "v1.0i", so slot 8 holds "v1.0i".
std::vector<FixtureModule> nineModules() {
    std::vector<FixtureModule> modules;
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
        modules.push_back({slot, patternBytes(40 + slot, static_cast<std::uint32_t>(slot + 1)),
                           "v1.0" + std::string(1, static_cast<char>('a' + slot))});
    return modules;
}

// A drive record holding exactly what a package holds.
_Y6DRIVE_VERSION_INFO recordOf(const std::vector<std::uint8_t>& file) {
    _Y6DRIVE_VERSION_INFO record;
    record.setSignature();
    // The record takes each slot's checksum and version text from the package's own descriptor
    // table, so by default the drive matches the package.
    const auto table = package::decodeTable(file.data());
    for (std::size_t i = 0; i < package::kSlotCount; ++i) {
        record.VersionChecksum[i].CheckSum = table[i].checksum;
        const std::string text = table[i].versionText();
        std::copy(text.begin(), text.end(), record.VersionChecksum[i].Version.begin());
    }
    return record;
}

void setDriveText(_Y6DRIVE_VERSION_INFO& record, std::size_t slot, const std::string& text) {
    // The field is zeroed first so that a shorter text leaves no tail of the one before.
    record.VersionChecksum[slot].Version.fill(0);
    std::copy(text.begin(), text.end(), record.VersionChecksum[slot].Version.begin());
}

std::uint32_t dataSizeIn(const std::vector<std::uint8_t>& header, std::size_t slot) {
    // Reads a slot's data size, little-endian, from the header that compareVersions has just
    // rewritten; a non-zero value means the slot stays to be sent.
    return loadLE32(&header[package::test::descriptorAt(slot) + package::descriptor::kDataSize]);
}

TEST(WindowsVersionCheck, DecidesPerSlotAndOverall) {
    struct Case {
        const char* name;
        std::function<void(_Y6DRIVE_VERSION_INFO&)> drive;
        VerupFileState state;
        std::vector<std::size_t> toSend;  // slots whose data size stays non-zero
    };
    // The Windows text compare ignores case ("V1.0I" against "v1.0i"). A difference in slot 3 or 4
    // alone keeps that slot to send but leaves the state NothingToUpdate; together with slot 0 it
    // becomes UpdateNeeded. Trailing spaces after a matching text still count as a difference.
    const std::vector<Case> cases = {
        {"all current", [](auto&) {}, VerupFileState::NothingToUpdate, {}},
        {"case differs only", [](auto& r) { setDriveText(r, 8, "V1.0I"); }, VerupFileState::NothingToUpdate, {}},
        {"rootfs text differs", [](auto& r) { setDriveText(r, 8, "v1.1i"); }, VerupFileState::UpdateNeeded, {8}},
        {"kernel checksum differs", [](auto& r) { r.VersionChecksum[7].CheckSum ^= 1; }, VerupFileState::UpdateNeeded,
         {7}},
        {"only DTB1 differs", [](auto& r) { setDriveText(r, 3, "old"); }, VerupFileState::NothingToUpdate, {3}},
        {"only DTB2 differs", [](auto& r) { r.VersionChecksum[4].CheckSum = 0; }, VerupFileState::NothingToUpdate, {4}},
        {"DTB1 and 1STBOOT differ", [](auto& r) { setDriveText(r, 3, "x"); setDriveText(r, 0, "x"); },
         VerupFileState::UpdateNeeded, {0, 3}},
        {"drive text longer than the field",
         [](auto& r) { setDriveText(r, 5, "v1.0f" + std::string(20, ' ')); }, VerupFileState::UpdateNeeded, {5}},
        {"no drive: record all zeros", [](auto& r) { r = _Y6DRIVE_VERSION_INFO{}; }, VerupFileState::UpdateNeeded,
         {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        auto header = makePackage(nineModules());
        auto record = recordOf(header);
        c.drive(record);
        // The header is cut to kHeaderSize, which shows that the compare needs no module data.
        header.resize(package::kHeaderSize);
        const auto result = compareVersions(header.data(), record);
        EXPECT_EQ(result.state, c.state) << c.name;
        std::vector<std::size_t> toSend;
        for (std::size_t slot = 0; slot < package::kSlotCount; ++slot)
            if (dataSizeIn(header, slot) != 0) toSend.push_back(slot);
        EXPECT_EQ(toSend, c.toSend) << c.name;
    }
}

TEST(WindowsVersionCheck, SlotWithChecksumZeroIsNeverComparedAndStaysToSend) {
    auto modules = nineModules();
    modules[2].data = std::vector<std::uint8_t>(8, 0);  // sums to 0
    auto header = makePackage(modules);
    auto record = recordOf(header);  // the drive holds the same: checksum 0, same text
    header.resize(package::kHeaderSize);
    const auto result = compareVersions(header.data(), record);
    // A package checksum of 0 gets an empty label, keeps its data size of 8 and makes the state
    // UpdateNeeded, although the drive holds the same values.
    EXPECT_EQ(result.fileModuleLabels[2], "");
    EXPECT_EQ(dataSizeIn(header, 2), 8u);
    EXPECT_EQ(result.state, VerupFileState::UpdateNeeded);
}

TEST(WindowsVersionCheck, LabelsAndVersions) {
    auto modules = nineModules();
    modules[8].version = "a2.05-rc";
    auto header = makePackage(modules);
    auto record = recordOf(header);
    record.VersionChecksum[8].CheckSum = 0x1BEEF;
    setDriveText(record, 8, "b3.1x");
    header.resize(package::kHeaderSize);
    const auto table = package::decodeTable(header.data());
    const auto result = compareVersions(header.data(), record);

    char expected[64];
    // The file label is the version upper-cased, then "  /  0x", then the checksum in upper-case
    // hex padded to four digits.
    std::snprintf(expected, sizeof expected, "A2.05-RC  /  0x%04X", table[8].checksum);
    EXPECT_EQ(result.fileModuleLabels[8], expected);
    EXPECT_EQ(result.updateVersion, "a2.0");  // as stored, not upper-cased

    const auto drive = driveModuleLabels(record);
    // A checksum wider than four digits, 0x1BEEF, is printed in full, while 0x2A below is padded
    // to 002A.
    EXPECT_EQ(drive[8], "b3.1x  /  0x1BEEF");
    // The current version is the first four characters of the drive's slot 8 text, here "b3.1"
    // from "b3.1x".
    EXPECT_EQ(currentVersion(record), "b3.1");
    EXPECT_EQ(moduleLabel("", 0x2A), "  /  0x002A");
}

TEST(WindowsVersionCheck, GetVerupFileDataStates) {
    struct Case {
        const char* name;
        std::function<void(package::MemoryFileSystem&, std::vector<std::uint8_t>&)> setUp;
        VerupFileState state;
    };
    const std::vector<Case> cases = {
        {"missing", [](auto& fs, auto&) { fs.remove("u.vdt"); }, VerupFileState::Missing},
        {"unopenable", [](auto& fs, auto&) { fs.failOpen("u.vdt"); }, VerupFileState::Invalid},
        {"header string", [](auto& fs, auto& f) { f[13] = '!'; fs.put("u.vdt", f); }, VerupFileState::Invalid},
        {"module checksum", [](auto& fs, auto& f) { f.back() ^= 1; fs.put("u.vdt", f); }, VerupFileState::Invalid},
        {"current", [](auto&, auto&) {}, VerupFileState::NothingToUpdate},
    };
    for (const auto& c : cases) {
        auto file = makePackage(nineModules());
        const auto record = recordOf(file);
        package::MemoryFileSystem fs;
        fs.put("u.vdt", file);
        // Cases that change the file put it back into fs, replacing the good copy stored just
        // before.
        c.setUp(fs, file);
        // Filled with 0xEE so that the zeroing on a missing file is visible.
        std::vector<std::uint8_t> header(package::kHeaderSize, 0xEE);
        const auto result = GetVerupFileData(fs, "u.vdt", header.data(), record);
        EXPECT_EQ(result.state, c.state) << c.name;
        // A missing or invalid file yields empty labels and an empty update version; only a
        // missing file also zeroes the caller's header.
        if (c.state == VerupFileState::Missing || c.state == VerupFileState::Invalid) {
            EXPECT_EQ(result.fileModuleLabels[0], "") << c.name;
            EXPECT_EQ(result.updateVersion, "") << c.name;
        } else {
            // Labels are upper-cased, so slot 0's "v1.0a" begins as "V1.0A".
            EXPECT_EQ(result.fileModuleLabels[0].substr(0, 5), "V1.0A") << c.name;
        }
        if (c.state == VerupFileState::Missing) {
            EXPECT_EQ(header, std::vector<std::uint8_t>(package::kHeaderSize, 0));
        }
    }
}

std::vector<package::ModuleCopy> copiesOf(const std::vector<std::uint8_t>& file) {
    return package::loadModuleFile(std::make_shared<const std::vector<std::uint8_t>>(file)).modules;
}

TEST(MacVersionCheck, ComparesEachCopyExactly) {
    struct Case {
        const char* name;
        std::function<void(_Y6DRIVE_VERSION_INFO&)> drive;
        std::function<void(std::vector<std::uint8_t>&)> file;
        std::size_t slot;
        CopyVerdict verdict;
        bool flag;
    };
    const auto nothing = [](auto&) {};
    // Unlike Windows, the macOS compare is exact, so a difference in case alone needs an update.
    // The copy's module number, not its position, picks the drive entry. Slot 2 renumbered to 1 is
    // compared with entry 1, which holds entry 2's values, so it is Current. Numbers 9 and
    // 0xFFFFFFFF give UnknownModule and set the flag.
    const std::vector<Case> cases = {
        {"current", nothing, nothing, 6, CopyVerdict::Current, false},
        {"case differs", [](auto& r) { setDriveText(r, 6, "V1.0G"); }, nothing, 6, CopyVerdict::NeedsUpdate, true},
        {"checksum differs", [](auto& r) { r.VersionChecksum[3].CheckSum++; }, nothing, 3,
         CopyVerdict::NeedsUpdate, true},
        {"module number picks the entry",
         [](auto& r) { r.VersionChecksum[1] = r.VersionChecksum[2]; },
         [](auto& f) { package::test::setField(f, 2, package::descriptor::kNumber, 1); }, 2, CopyVerdict::Current,
         false},
        {"module number above 8", nothing,
         [](auto& f) { package::test::setField(f, 5, package::descriptor::kNumber, 9); }, 5,
         CopyVerdict::UnknownModule, true},
        {"module number far out of range", nothing,
         [](auto& f) { package::test::setField(f, 5, package::descriptor::kNumber, 0xFFFFFFFF); }, 5,
         CopyVerdict::UnknownModule, true},
    };
    for (const auto& c : cases) {
        auto file = makePackage(nineModules());
        auto record = recordOf(file);
        c.drive(record);
        c.file(file);
        auto copies = copiesOf(file);
        ASSERT_EQ(copies.size(), package::kSlotCount) << c.name;
        bool isUpdateNeeded = false;
        // The verdict, the copy's own flag and the caller's out-flag must all agree.
        EXPECT_EQ(compareModuleCopy(copies[c.slot], record, isUpdateNeeded), c.verdict) << c.name;
        EXPECT_EQ(copies[c.slot].needUpdate(), c.flag) << c.name;
        EXPECT_EQ(isUpdateNeeded, c.flag) << c.name;
    }
}

TEST(MacVersionCheck, EmptyCopyIsSkippedAndKeepsItsFlag) {
    // Only slot 1 holds a module, so the copy at index 0 is empty.
    auto file = makePackage({{1, patternBytes(12, 1), "1"}});
    auto copies = copiesOf(file);
    copies[0].setNeedUpdate(true);
    bool isUpdateNeeded = false;
    // An empty copy keeps its preset flag and never sets isUpdateNeeded.
    EXPECT_EQ(compareModuleCopy(copies[0], _Y6DRIVE_VERSION_INFO{}, isUpdateNeeded), CopyVerdict::Empty);
    EXPECT_TRUE(copies[0].needUpdate());
    EXPECT_FALSE(isUpdateNeeded);
}

TEST(MacVersionCheck, WholeListAndTheVersionUpOs) {
    struct Case {
        std::uint32_t bootArea;
        bool dtbDiffers;
        bool expected;
    };
    // With every module current, BootAreaNumber 1 alone makes an update needed, while 0 and 2 do
    // not. A differing slot 4 needs an update whatever the boot area.
    const std::vector<Case> cases = {
        {0, false, false}, {1, false, true}, {2, false, false}, {0, true, true}, {2, true, true},
    };
    for (const auto& c : cases) {
        auto file = makePackage(nineModules());
        auto record = recordOf(file);
        record.BootAreaNumber = c.bootArea;
        if (c.dtbDiffers) setDriveText(record, 4, "old");
        auto copies = copiesOf(file);
        for (auto& copy : copies) copy.setNeedUpdate(true);  // stale flags are rewritten
        EXPECT_EQ(compareModuleCopies(copies, record), c.expected) << c.bootArea << " " << c.dtbDiffers;
        // Only the slot 4 copy stays flagged; every other preset flag is cleared.
        EXPECT_EQ(flaggedCount(copies), c.dtbDiffers ? 1u : 0u);
    }
}

TEST(MacVersionCheck, CurrentVersionTextAndProgressStep) {
    _Y6DRIVE_VERSION_INFO record;
    setDriveText(record, 8, "2.31-final");
    // The current text is the first four characters of the slot 8 text.
    EXPECT_EQ(curVerString(record), "2.31");
    record.BootAreaNumber = 1;
    // With BootAreaNumber 1 or kNoVersionRecord, the text is "*.**" instead.
    EXPECT_EQ(curVerString(record), "*.**");
    record.BootAreaNumber = kNoVersionRecord;
    EXPECT_EQ(curVerString(record), "*.**");

    // The step is 100 divided by the count, truncated: 3 gives 33, 9 gives 11, and a count of 0
    // gives 0 instead of a division.
    EXPECT_EQ(progressIncreaseFor(0), 0);
    EXPECT_EQ(progressIncreaseFor(1), 100);
    EXPECT_EQ(progressIncreaseFor(3), 33);
    EXPECT_EQ(progressIncreaseFor(9), 11);
}

}  // namespace
}  // namespace kvr8::update
