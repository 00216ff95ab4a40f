/*
 * Tests the file-system seam. DriveMappedFileSystem turns Windows drive-letter paths into host
 * paths under a folder mapped per letter, then checks, opens and reads the files found there.
 * MemoryFileSystem serves byte vectors held through shared_ptr. An opened file reports its size,
 * and readAt returns how many bytes it actually read. readExactly succeeds only when every
 * requested byte was read.
 */
#include "package/file_access.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "package/memory_file_system.h"
#include "package_fixture.h"

namespace kvr8::package {
namespace {

using test::TempFolder;

TEST(DriveMappedFileSystem, MapsDriveLetterPathsOntoHostFolders) {
    DriveMappedFileSystem fs;
    fs.mapDrive('C', "/host/c");
    fs.mapDrive('d', "/host/d");
    // Each case gives a Windows path and the host path expected for it, or nullopt where the path
    // maps to nothing.
    struct Case {
        const char* windowsPath;
        std::optional<std::string> host;
    } cases[] = {
        {R"(C:\pkg\update.vdt)", "/host/c/pkg/update.vdt"},
        {R"(c:\pkg\Update.VDT)", "/host/c/pkg/Update.VDT"},  // letter in any case, the rest as given
        {R"(D:\\filename.ifo)", "/host/d/filename.ifo"},     // the root's doubled backslash
        {R"(C:/pkg/update.vdt)", "/host/c/pkg/update.vdt"},
        {R"(C:\)", "/host/c"},
        {R"(E:\pkg\update.vdt)", std::nullopt},  // no such drive
        {R"(pkg\update.vdt)", std::nullopt},     // no drive letter
        {R"(C:\pkg\.\sub\..\update.vdt)", "/host/c/pkg/update.vdt"},
        {R"(C:\pkg\..\..\etc\passwd)", "/host/c/etc/passwd"},  // never above the drive's root
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowsPath);
        EXPECT_EQ(fs.hostPath(c.windowsPath), c.host);
    }
}

TEST(DriveMappedFileSystem, PathsLongerThanTheAnsiLimitNameNoFile) {
    DriveMappedFileSystem fs;
    fs.mapDrive('C', "/host/c");
    const std::string prefix = R"(C:\)";
    // The prefix "C:\" is 3 characters long, so a path of exactly kMaxAnsiPath characters still
    // maps, and one character more maps to nothing.
    EXPECT_TRUE(fs.hostPath(prefix + std::string(kMaxAnsiPath - prefix.size(), 'a')));
    EXPECT_FALSE(fs.hostPath(prefix + std::string(kMaxAnsiPath - prefix.size() + 1, 'a')));
}

TEST(DriveMappedFileSystem, OpensAndReadsHostFiles) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path() / "pkg");
    // The temporary ofstream writes the 5 bytes and closes at the end of the statement, so the
    // file is complete before fs opens it.
    std::ofstream(folder.path() / "pkg" / "update.vdt", std::ios::binary) << "hello";
    DriveMappedFileSystem fs;
    fs.mapDrive('C', folder.path().string());

    EXPECT_TRUE(fs.exists(R"(C:\pkg\update.vdt)"));
    EXPECT_FALSE(fs.exists(R"(C:\pkg)"));             // a folder is not a file
    EXPECT_FALSE(fs.open(R"(C:\pkg)"));
    EXPECT_FALSE(fs.open(R"(C:\pkg\other.vdt)"));

    auto file = fs.open(R"(C:\pkg\update.vdt)");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 5u);
    std::uint8_t buffer[8] = {};
    // Asking for 8 bytes at offset 1 of a 5-byte file returns the 4 that remain; offset 5 or any
    // offset beyond the end returns 0.
    EXPECT_EQ(file->readAt(1, buffer, 8), 4u);  // short at the end
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "ello");
    EXPECT_EQ(file->readAt(5, buffer, 8), 0u);
    EXPECT_EQ(file->readAt(100, buffer, 8), 0u);
    // Bytes 0 to 4 fit in the file, but 5 bytes from offset 1 run one byte past its end.
    EXPECT_TRUE(readExactly(*file, 0, buffer, 5));
    EXPECT_FALSE(readExactly(*file, 1, buffer, 5));
}

}  // namespace
}  // namespace kvr8::package

namespace kvr8::package {
namespace {

TEST(MemoryFileSystem, ServesSharedBytesWithoutACopy) {
    const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
    MemoryFileSystem fs;
    fs.put("update.vdt", bytes);
    // A count of 2 shows that put keeps the caller's shared_ptr itself rather than a copy of the
    // vector.
    EXPECT_EQ(bytes.use_count(), 2);  // the caller's and the disk's: one set of bytes
    auto file = fs.open("update.vdt");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size(), 5u);
    std::uint8_t got[5] = {};
    EXPECT_EQ(file->readAt(1, got, 4), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(got, got + 4), std::vector<std::uint8_t>({2, 3, 4, 5}));
    fs.remove("update.vdt");
    file.reset();
    // Only after both the removal and the file's reset does the count fall back to 1, so neither
    // the file system nor the open file keeps a reference.
    EXPECT_EQ(bytes.use_count(), 1);
}

}  // namespace
}  // namespace kvr8::package
