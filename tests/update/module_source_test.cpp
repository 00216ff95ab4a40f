/*
 * Checks the two ways a module's bytes are handed out. BufferModuleSource points straight into the
 * shared package buffer and holds nothing. FileModuleSource reads the module into its own held
 * buffer, padded with zeros to a multiple of four bytes. Both refuse a descriptor whose data runs
 * past the end of the file.
 */
#include "update/module_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "package/memory_file_system.h"
#include "tests/package/package_fixture.h"

namespace kvr8::update {
namespace {

constexpr char kPath[] = "C:\\pkg\\update.vdt";

// macOS holds the file and sends from it: no second copy of a module. Windows holds one
// module at a time, read into a buffer of its padded length.
TEST(ModuleSource, EachProgramHoldsWhatItMust) {
    // 0 is the empty module, 1 and 13 are not multiples of four so padding shows, and 65536 and
    // 65537 sit on either side of a 64 KiB boundary.
    for (const std::uint32_t size : {0u, 1u, 13u, 65536u, 65537u}) {
        SCOPED_TRACE(size);
        const auto data = package::test::patternBytes(size, 5);
        const auto file = std::make_shared<const std::vector<std::uint8_t>>(
            package::test::makePackage({{6, package::test::patternBytes(7, 1), "a"}, {8, data, "b"}}));
        // A module in slot 6 comes before module 8 in the package, so the expected pointer is a
        // real offset into the file.
        const package::ModuleDescriptor module = package::decodeTable(file->data())[8];

        ModuleBytes fromBuffer;
        ASSERT_TRUE(BufferModuleSource(file).moduleBytes(8, module, fromBuffer));
        EXPECT_EQ(fromBuffer.data, file->data() + module.dataOffset);
        EXPECT_EQ(fromBuffer.length, size);
        EXPECT_TRUE(fromBuffer.held.empty());

        package::MemoryFileSystem fs;
        fs.put(kPath, file);
        ModuleBytes fromFile;
        ASSERT_TRUE(FileModuleSource(fs, kPath).moduleBytes(8, module, fromFile));
        EXPECT_EQ(fromFile.data, fromFile.held.data());
        // Padded length, for example 13 gives (13+3)/4*4 = 16, 0 gives 0 and 65537 gives 65540.
        ASSERT_EQ(fromFile.length, (size + 3) / 4 * 4);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), fromFile.data));
        EXPECT_TRUE(std::all_of(fromFile.data + size, fromFile.data + fromFile.length, [](auto b) { return b == 0; }));
    }
}

TEST(ModuleSource, DataPastTheFileIsRefused) {
    const auto file = std::make_shared<const std::vector<std::uint8_t>>(
        package::test::makePackage({{8, package::test::patternBytes(100, 2), "b"}}));
    package::ModuleDescriptor module = package::decodeTable(file->data())[8];
    // One byte more than the package holds, so the range reaches past the end of the file.
    module.dataSize += 1;
    package::MemoryFileSystem fs;
    fs.put(kPath, file);
    ModuleBytes bytes;
    EXPECT_FALSE(BufferModuleSource(file).moduleBytes(8, module, bytes));
    EXPECT_EQ(bytes.data, nullptr);
    EXPECT_FALSE(FileModuleSource(fs, kPath).moduleBytes(8, module, bytes));
    // A refused read leaves data null and the held buffer empty, just as a fresh ModuleBytes is.
    EXPECT_EQ(bytes.data, nullptr);
    EXPECT_TRUE(bytes.held.empty());
    // A null package buffer is refused the same way.
    EXPECT_FALSE(BufferModuleSource(nullptr).moduleBytes(8, module, bytes));
}

}  // namespace
}  // namespace kvr8::update
