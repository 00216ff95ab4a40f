/*
 * Tests loadModuleFile, which checks an update data file slot by slot and returns its state, a
 * verdict, one ModuleCopy per slot that passed, the update version and the shared file buffer. A
 * FlagCopy callback sees each copy as it is appended and may set its need-update flag. Packages
 * come from the package fixtures, and setField and fieldOf write and read single descriptor
 * fields. moduleData, tested last, points into the buffer at a module's bytes.
 */
#include "package/mac_file_reader.h"

#include <gtest/gtest.h>

#include "package/memory_file_system.h"
#include "package_fixture.h"

namespace kvr8::package {
namespace {

using namespace test;

LoadedModuleFile load(std::vector<std::uint8_t> file, const FlagCopy& flag = {}) {
    // The vector moves into a shared const buffer, the form loadModuleFile takes; the flag
    // argument defaults to an empty FlagCopy.
    return loadModuleFile(std::make_shared<const std::vector<std::uint8_t>>(std::move(file)), flag);
}

std::vector<std::uint8_t> withRemainderFilled(std::vector<std::uint8_t> file) {
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        // Filling every descriptor's remainder with 0xEE lets the first test show that the copies
        // clear those bytes.
        std::fill_n(file.begin() + descriptorAt(slot) + descriptor::kRemainder, descriptor::kRemainderSize, 0xEE);
    }
    return file;
}

TEST(LoadModuleFile, ValidFileGivesNineClearedCopiesAndTheUpdateVersion) {
    auto file = withRemainderFilled(fullPackage());
    // A 16-character version has no NUL; the update version is its first four characters.
    std::copy_n("2.34567890123456", 16, file.begin() + descriptorAt(8) + descriptor::kVersion);

    std::vector<std::uint32_t> flagged;
    // The callback records the order in which copies are handed out and flags even-numbered
    // modules only.
    const auto loaded = load(file, [&](ModuleCopy& copy) {
        flagged.push_back(copy.number());
        copy.setNeedUpdate(copy.number() % 2 == 0);
    });

    EXPECT_EQ(loaded.state, ModuleFileState::Loaded);
    EXPECT_TRUE(loaded.verdict.valid());
    ASSERT_TRUE(loaded.file);
    EXPECT_EQ(*loaded.file, file);
    ASSERT_EQ(loaded.modules.size(), kSlotCount);
    EXPECT_EQ(flagged, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const auto& copy = loaded.modules[slot];
        // Each copy's bytes before kRemainder equal the file's descriptor; every later byte except
        // the need-update flag reads 0 despite the 0xEE fill.
        EXPECT_TRUE(std::equal(copy.bytes().begin(), copy.bytes().begin() + descriptor::kRemainder,
                               file.begin() + descriptorAt(slot)));
        EXPECT_EQ(copy.needUpdate(), slot % 2 == 0);
        for (std::size_t i = descriptor::kRemainder; i < kDescriptorSize; ++i) {
            if (i != descriptor::kNeedUpdateFlag) {
                EXPECT_EQ(copy.bytes()[i], 0) << "slot " << slot << " byte " << i;
            }
        }
    }
    EXPECT_EQ(loaded.modules[8].versionText(), "2.34567890123456");
    EXPECT_EQ(loaded.updateVersion, "2.34");
}

TEST(LoadModuleFile, UpdateVersionComesFromModuleNumberEight) {
    auto file = fullPackage();
    // Slot 2 now carries number 8, and the test expects "1.02", the version in slot 2, so the
    // version is chosen by the number field and not by the slot position.
    setField(file, 8, descriptor::kNumber, 0xFFFFFFFFu);  // never used as an index
    setField(file, 2, descriptor::kNumber, 8);
    const auto loaded = load(file);
    EXPECT_EQ(loaded.state, ModuleFileState::Loaded);
    EXPECT_EQ(loaded.updateVersion, "1.02");

    auto shortVersion = makePackage({{8, bytesOf("data"), "v1"}});
    // A version shorter than four characters, here "v1", is returned whole.
    EXPECT_EQ(load(shortVersion).updateVersion, "v1");
}

TEST(LoadModuleFile, ChecksumFailureKeepsTheSlotsBeforeIt) {
    auto file = fullPackage();
    // XOR with 0x100 changes slot 4's stored checksum, so slots 0 to 3 pass, are copied and
    // flagged, and loading stops at slot 4.
    setField(file, 4, descriptor::kChecksum, fieldOf(file, 4, descriptor::kChecksum) ^ 0x100);
    setField(file, 1, descriptor::kNumber, 8);  // passes, so the update version is shown
    std::size_t flagged = 0;
    const auto loaded = load(file, [&](ModuleCopy&) { ++flagged; });
    EXPECT_EQ(loaded.state, ModuleFileState::Invalid);
    EXPECT_EQ(loaded.verdict.fault, FileFault::Checksum);
    EXPECT_EQ(loaded.verdict.failedSlot, 4u);
    EXPECT_EQ(loaded.modules.size(), 4u);
    EXPECT_EQ(flagged, 4u);
    EXPECT_TRUE(loaded.file);
    EXPECT_EQ(loaded.updateVersion, "1.01");
}

TEST(LoadModuleFile, NothingAppendedReleasesTheBuffer) {
    auto badFirst = fullPackage();
    // fieldOf returns slot 0's dataOffset value, so this flips the first byte of that module's
    // data and its checksum no longer matches.
    badFirst[fieldOf(badFirst, 0, descriptor::kDataOffset)] ^= 1;
    auto pastEnd = fullPackage();
    setField(pastEnd, 0, descriptor::kDataOffset, 0xFFFFFFFFu);
    auto badHeader = fullPackage();
    // Byte 13 is the NUL after the 13-character header string; replacing it with 'X' breaks the
    // header.
    badHeader[13] = 'X';

    const std::pair<std::vector<std::uint8_t>, FileFault> cases[] = {
        {badFirst, FileFault::Checksum},
        {pastEnd, FileFault::Bounds},
        {badHeader, FileFault::Header},
        {{}, FileFault::Header},
    };
    for (const auto& [file, fault] : cases) {
        SCOPED_TRACE(faultName(fault));
        const auto loaded = load(file);
        EXPECT_EQ(loaded.state, ModuleFileState::Invalid);
        EXPECT_EQ(loaded.verdict.fault, fault);
        // In each of these cases no slot passed, so no copy is made and no reference to the buffer
        // is kept.
        EXPECT_TRUE(loaded.modules.empty());
        EXPECT_FALSE(loaded.file);
    }
}

TEST(LoadModuleFile, ShortFileReadsAsZerosBeyondItsEnd) {
    auto file = makePackage({{0, bytesOf("abc"), "0.1"}});
    // Cut inside the descriptor table, slot 0 still points at data that now lies past the end, so
    // the fault is Bounds.
    file.resize(descriptorAt(3));  // the module's data is gone, slot 0 still says where it was
    EXPECT_EQ(load(file).verdict.fault, FileFault::Bounds);

    auto empty = makePackage({});
    empty.resize(descriptorAt(5) + 2);
    // Bytes past the cut read as zeros, so slots 5 to 8 decode as zero descriptors and the file
    // still loads, with an empty update version.
    const auto loaded = load(empty);
    EXPECT_EQ(loaded.state, ModuleFileState::Loaded);
    ASSERT_EQ(loaded.modules.size(), kSlotCount);
    EXPECT_EQ(loaded.modules[6].number(), 0u);
    EXPECT_EQ(loaded.updateVersion, "");
}

TEST(LoadModuleFile, ThroughTheFileSeam) {
    const std::string path = "/bundle/Resources/update.vdt";
    MemoryFileSystem fs;
    // A missing file, a failed open and a failed read all give NotFound, not Invalid.
    EXPECT_EQ(loadModuleFile(fs, path).state, ModuleFileState::NotFound);

    fs.put(path, fullPackage());
    fs.failOpen(path);
    EXPECT_EQ(loadModuleFile(fs, path).state, ModuleFileState::NotFound);

    fs.put(path, fullPackage());
    fs.failReadsFrom(path, 100);
    EXPECT_EQ(loadModuleFile(fs, path).state, ModuleFileState::NotFound);

    fs.put(path, fullPackage());
    const auto loaded = loadModuleFile(fs, path);
    EXPECT_EQ(loaded.state, ModuleFileState::Loaded);
    EXPECT_EQ(loaded.modules.size(), kSlotCount);
}

TEST(ModuleData, LiesInTheBufferAndNeverPastIt) {
    const auto data = patternBytes(13, 4);
    const auto file = makePackage({{6, data, "x"}});
    auto module = decodeTable(file.data())[6];
    const std::uint8_t* got = nullptr;
    ASSERT_TRUE(moduleData(file, module, got));
    // The pointer lands inside the buffer at dataOffset; no bytes are copied.
    EXPECT_EQ(got, file.data() + module.dataOffset);  // no copy
    EXPECT_TRUE(std::equal(data.begin(), data.end(), got));

    module.dataSize = 14;
    // A size of 14 asks for one byte more than the 13 the package holds, so the call fails and
    // sets got to null.
    EXPECT_FALSE(moduleData(file, module, got));
    EXPECT_EQ(got, nullptr);
    module.dataOffset = 0xFFFFFFF8u;
    module.dataSize = 0x10;
    // In 32 bits, 0xFFFFFFF8 + 0x10 would wrap to 8, yet the range is rejected, and got is cleared
    // even though it held a pointer.
    got = file.data();
    EXPECT_FALSE(moduleData(file, module, got));
    EXPECT_EQ(got, nullptr);
}

}  // namespace
}  // namespace kvr8::package
