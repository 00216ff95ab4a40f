/*
 * Tests the update-file reader against packages built by the fixture and held in an in-memory file
 * system under one path. GetVerupFileHeader is checked for the order in which it applies its
 * rules, the fault and slot its verdict names, the header bytes it hands back and the size of its
 * reads. GetModuleData is checked for padding module data to a multiple of four and for leaving
 * the buffer empty when it fails. Each case builds its own file system, so a failure set up for
 * one case cannot reach another.
 */
#include "package/windows_file_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "package/memory_file_system.h"
#include "package_fixture.h"

namespace kvr8::package {
namespace {

using namespace test;

const std::string kPath = R"(C:\pkg\update.vdt)";

struct HeaderRun {
    bool ok;
    Verdict verdict;
    std::vector<std::uint8_t> header;
};

HeaderRun readHeader(MemoryFileSystem& fs) {
    // The header starts zeroed, so bytes a short file does not supply show up as zero, as the
    // short-file test relies on.
    HeaderRun run{false, {}, std::vector<std::uint8_t>(kHeaderSize, 0)};
    run.ok = Versionup::GetVerupFileHeader(fs, kPath, run.header.data(), &run.verdict);
    return run;
}

HeaderRun readHeader(std::vector<std::uint8_t> file) {
    MemoryFileSystem fs;
    fs.put(kPath, std::move(file));
    return readHeader(fs);
}

struct ValidationCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    FileFault fault;
    // Empty when the verdict names no slot, as for header faults and valid files.
    std::optional<std::size_t> failedSlot;
};

// Each case starts from a valid package with a module in every slot.
TEST(GetVerupFileHeader, JudgesEachRuleInOrder) {
    const ValidationCase cases[] = {
        {"untouched", [](auto&) {}, FileFault::None, std::nullopt},
        {"bytes 14 and 15 are not examined", [](auto& f) { f[14] = 'x'; f[15] = 0xFF; }, FileFault::None, std::nullopt},
        {"non-NUL after the header string", [](auto& f) { f[13] = '!'; }, FileFault::Header, std::nullopt},
        {"header string differs", [](auto& f) { f[0] = 'k'; }, FileFault::Header, std::nullopt},
        {"header checked before any module",
         [](auto& f) { f[3] = '9'; setField(f, 0, descriptor::kChecksum, 1); }, FileFault::Header, std::nullopt},
        {"checksum differs", [](auto& f) { f.back() ^= 1; }, FileFault::Checksum, 8},
        {"checksum high bits set",
         [](auto& f) { setField(f, 5, descriptor::kChecksum, fieldOf(f, 5, descriptor::kChecksum) | 0x10000); },
         FileFault::Checksum, 5},
        {"first failing slot wins",
         [](auto& f) {
             // Slot 2's checksum and slot 6's offset are both wrong; slots are judged from 0
             // upward, so slot 2 is the one reported.
             setField(f, 2, descriptor::kChecksum, fieldOf(f, 2, descriptor::kChecksum) ^ 1);
             setField(f, 6, descriptor::kDataOffset, 0xFFFFFF00u);
         },
         FileFault::Checksum, 2},
        {"empty slot is never read",
         [](auto& f) {
             // With size 0 the offset and checksum are ignored, even values that would fail on
             // their own.
             setField(f, 4, descriptor::kDataSize, 0);
             setField(f, 4, descriptor::kDataOffset, 0xFFFFFFFFu);
             setField(f, 4, descriptor::kChecksum, 0xDEADBEEFu);
         },
         FileFault::None, std::nullopt},
        {"data past the end",
         [](auto& f) { setField(f, 8, descriptor::kDataSize, fieldOf(f, 8, descriptor::kDataSize) + 1); },
         FileFault::Bounds, 8},
        {"offset past the end", [](auto& f) { setField(f, 1, descriptor::kDataOffset, 0x7FFFFFFFu); },
         FileFault::Bounds, 1},
        {"offset plus size overflows 32 bits",
         [](auto& f) {
             // 0xFFFFFFF0 + 0x20 is 0x100000010, which would wrap to 0x10 in 32 bits; the expected
             // verdict is Bounds, so the sum must not be taken modulo 2^32.
             setField(f, 3, descriptor::kDataOffset, 0xFFFFFFF0u);
             setField(f, 3, descriptor::kDataSize, 0x20u);
         },
         FileFault::Bounds, 3},
        {"data in the header region still counts",
         [](auto& f) {
             // Offset 0 and size 3 cover the file's first three bytes, and the checksum given is
             // their sum, so data overlapping the header is accepted.
             setField(f, 0, descriptor::kDataOffset, 0);
             setField(f, 0, descriptor::kDataSize, 3);
             setField(f, 0, descriptor::kChecksum, 'K' + 'V' + 'R');
         },
         FileFault::None, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = fullPackage();
        c.damage(file);
        const auto run = readHeader(file);
        EXPECT_EQ(run.ok, c.fault == FileFault::None);
        EXPECT_EQ(run.verdict.fault, c.fault);
        EXPECT_EQ(run.verdict.failedSlot, c.failedSlot);
        // The header holds the file's first bytes unchanged, whatever the verdict.
        EXPECT_TRUE(std::equal(run.header.begin(), run.header.end(), file.begin()));
    }
}

TEST(GetVerupFileHeader, EdgeFilesThatAreValid) {
    // A module whose data sums to 0 modulo 65536 has checksum 0.
    std::vector<std::uint8_t> wraps(257, 0xFF);
    // 257 × 0xFF is 65535, and adding 1 makes 65536, which the 16-bit checksum turns into 0.
    wraps.push_back(1);
    auto zeroSum = makePackage({{7, wraps, "1.00"}});
    EXPECT_EQ(fieldOf(zeroSum, 7, descriptor::kChecksum), 0u);
    EXPECT_TRUE(readHeader(zeroSum).ok);

    // Nine empty slots: valid, nothing to send.
    EXPECT_TRUE(readHeader(makePackage({})).ok);

    // A file shorter than the header: the missing part reads as zero, so those slots are empty.
    auto shortFile = makePackage({});
    // The cut lands four bytes into slot 2's descriptor: its index survives, and its size and
    // every later slot read as zero.
    shortFile.resize(descriptorAt(2) + 4);
    const auto run = readHeader(shortFile);
    EXPECT_TRUE(run.ok);
    EXPECT_TRUE(std::all_of(run.header.begin() + shortFile.size(), run.header.end(), [](auto b) { return b == 0; }));
}

TEST(GetVerupFileHeader, ShortAndEmptyFilesThatAreInvalid) {
    // The cut leaves slot 1's offset and size but no data behind them.
    auto file = fullPackage();
    // Slot 0's data also lay past the cut and slot 0 is judged first, so the verdict names slot 0
    // rather than slot 1.
    file.resize(descriptorAt(1) + descriptor::kChecksum);
    const auto cut = readHeader(file);
    EXPECT_EQ(cut.verdict.fault, FileFault::Bounds);
    EXPECT_EQ(cut.verdict.failedSlot, 0u);

    EXPECT_EQ(readHeader(std::vector<std::uint8_t>{}).verdict.fault, FileFault::Header);
    // A file holding only a short text fails on its header.
    EXPECT_EQ(readHeader(bytesOf("KVR8Verup")).verdict.fault, FileFault::Header);
}

TEST(GetVerupFileHeader, FilesThatCannotBeReached) {
    MemoryFileSystem fs;
    auto missing = readHeader(fs);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.verdict.fault, FileFault::Missing);

    fs.put(kPath, fullPackage());
    fs.failOpen(kPath);
    EXPECT_EQ(readHeader(fs).verdict.fault, FileFault::Unreadable);

    fs.put(kPath, fullPackage());
    // fullPackage is deterministic, so a fresh copy gives the same offset; a read failing 10 bytes
    // into slot 6's data is reported as unreadable against slot 6.
    fs.failReadsFrom(kPath, fieldOf(fullPackage(), 6, descriptor::kDataOffset) + 10);
    const auto badSector = readHeader(fs);
    EXPECT_FALSE(badSector.ok);
    EXPECT_EQ(badSector.verdict.fault, FileFault::Unreadable);
    EXPECT_EQ(badSector.verdict.failedSlot, 6u);
}

TEST(GetVerupFileHeader, StreamsModulesInBoundedChunks) {
    const auto big = patternBytes(5 * Versionup::kChunkSize + 123, 9);
    MemoryFileSystem fs;
    fs.put(kPath, makePackage({{8, big, "2.00"}}));
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    EXPECT_TRUE(Versionup::GetVerupFileHeader(fs, kPath, header.data()));
    // The module is five chunks and 123 bytes long, yet no single read is larger than one chunk.
    EXPECT_EQ(fs.largestRead(), Versionup::kChunkSize);
}

TEST(GetModuleData, ReadsTheDataPaddedToAMultipleOfFour) {
    for (std::size_t size = 0; size <= 9; ++size) {
        SCOPED_TRACE(size);
        const auto data = patternBytes(size, static_cast<std::uint32_t>(size) + 1);
        MemoryFileSystem fs;
        // Slot 0's three bytes mean slot 5's data does not start right after the header; the four
        // 0xAA bytes after it show that the padding is zeros, not file bytes.
        auto file = makePackage({{0, bytesOf("xyz"), ""}, {5, data, "v"}});
        file.insert(file.end(), {0xAA, 0xAA, 0xAA, 0xAA});  // bytes after the module are not taken
        fs.put(kPath, file);
        ModuleBuffer got;
        ASSERT_TRUE(got.allocate(3));  // a buffer from an earlier module is let go
        ASSERT_TRUE(Versionup::GetModuleData(fs, kPath, decodeTable(file.data())[5], got));
        // Rounds up to four: size 5 gives 8, and size 0 gives 0.
        ASSERT_EQ(got.size(), (size + 3) / 4 * 4);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
        EXPECT_TRUE(std::all_of(got.begin() + size, got.end(), [](auto b) { return b == 0; }));
    }
}

TEST(GetModuleData, FailsWithoutReadingPastTheFile) {
    const auto file = fullPackage();
    const auto table = decodeTable(file.data());
    auto pastEnd = table[8];
    // Slot 8's data is last in the file, so one byte more runs past the end.
    pastEnd.dataSize += 1;
    auto huge = table[8];
    // 0xFFFFFFFC + 0xFFFFFFFF would wrap to 0xFFFFFFFB in 32 bits; the true end lies far past 4
    // GiB.
    huge.dataOffset = 0xFFFFFFFCu;
    huge.dataSize = 0xFFFFFFFFu;

    struct Case {
        const char* name;
        std::function<void(MemoryFileSystem&)> prepare;
        ModuleDescriptor module;
    } cases[] = {
        {"missing", [](auto& fs) { fs.remove(kPath); }, table[8]},
        {"cannot be opened", [](auto& fs) { fs.failOpen(kPath); }, table[8]},
        {"read fails", [&](auto& fs) { fs.failReadsFrom(kPath, table[8].dataOffset + 1); }, table[8]},
        {"data past the end", [](auto&) {}, pastEnd},
        {"offset and size past 4 GiB", [](auto&) {}, huge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        fs.put(kPath, file);
        c.prepare(fs);
        ModuleBuffer got;
        ASSERT_TRUE(got.allocate(3));
        EXPECT_FALSE(Versionup::GetModuleData(fs, kPath, c.module, got));
        // Every failure leaves the buffer empty, dropping the three bytes allocated before the
        // call.
        EXPECT_TRUE(got.empty());
    }
}

}  // namespace
}  // namespace kvr8::package
