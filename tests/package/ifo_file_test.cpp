/*
 * Tests readProfileValue, which looks up one key in one section of an INI-style text read through
 * the file-system seam. It also tests ifoFilePath and verupFilePath, which join a directory and a
 * file name with a backslash. Most cases run on MemoryFileSystem, which can force an open to fail
 * and records the largest single read. The last test runs on DriveMappedFileSystem over temporary
 * folders, so paths, the 259-character value limit and kMaxAnsiPath are checked together.
 */
#include "package/ifo_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "package/memory_file_system.h"
#include "package_fixture.h"

namespace kvr8::package {
namespace {

using test::TempFolder;

TEST(ReadProfileValue, FollowsTheProfileReaderRules) {
    const std::string path = R"(C:\pkg\filename.ifo)";
    const std::string longValue(300, 'v');
    // Each case pairs a profile text with the value expected for kIfoSection and kIfoKey; the
    // cases show these match [DATA] and FileName in any letter case.
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> value;
    } cases[] = {
        {"plain", "[DATA]\nFileName=update.vdt\n", "update.vdt"},
        {"names in any case", "[data]\nFILENAME=update.vdt", "update.vdt"},
        {"blanks around name and value", "  [ DATA ]  \r\n  FileName \t=  update 2.vdt \t\r\n", "update 2.vdt"},
        {"value after the first equals", "[DATA]\nFileName==a=b", "=a=b"},
        {"double quotes removed", "[DATA]\nFileName=\" update.vdt \"", " update.vdt "},
        {"single quotes removed", "[DATA]\nFileName='update.vdt'", "update.vdt"},
        {"unmatched quotes kept", "[DATA]\nFileName=\"update.vdt'", "\"update.vdt'"},
        {"lone quote kept", "[DATA]\nFileName=\"", "\""},
        {"cut to 259 characters", "[DATA]\nFileName=" + longValue, longValue.substr(0, 259)},
        {"first key wins", "[DATA]\nFileName=a\nFileName=b\n", "a"},
        {"other sections ignored", "[OTHER]\nFileName=x\n[DATA]\nKey=1\nFileName=y\n", "y"},
        {"key only in another section", "[DATA]\nName=x\n[OTHER]\nFileName=y\n", std::nullopt},
        {"empty value", "[DATA]\nFileName=\n", ""},
        {"no section", "FileName=update.vdt\n", std::nullopt},
        {"no key", "[DATA]\nFile=update.vdt\n", std::nullopt},
        {"line without equals", "[DATA]\nFileName\n", std::nullopt},
        {"empty text", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFileSystem fs;
        // A fresh file system per case keeps one case's text from affecting the next.
        fs.put(path, c.text);
        EXPECT_EQ(readProfileValue(fs, path, kIfoSection, kIfoKey), c.value);
    }
}

TEST(ReadProfileValue, NoValueWithoutAReadableFile) {
    const std::string path = R"(C:\pkg\filename.ifo)";
    MemoryFileSystem fs;
    EXPECT_EQ(readProfileValue(fs, path, kIfoSection, kIfoKey), std::nullopt);
    fs.put(path, std::string("[DATA]\nFileName=update.vdt\n"));
    // A file that exists but cannot be opened gives the same nullopt as a missing one.
    fs.failOpen(path);
    EXPECT_EQ(readProfileValue(fs, path, kIfoSection, kIfoKey), std::nullopt);
}

TEST(ReadProfileValue, ReadsLongFilesInPieces) {
    // The key lies past the first read, and a line spans two reads.
    std::string text = "[OTHER]\n" + std::string(10000, ';') + "\n[DATA]\n" + std::string(4090, ' ') +
                       "FileName=update.vdt\n";
    MemoryFileSystem fs;
    fs.put("f.ifo", text);
    EXPECT_EQ(readProfileValue(fs, "f.ifo", "DATA", "FileName"), "update.vdt");
    EXPECT_LE(fs.largestRead(), 4096u);
}

TEST(PackageInfoPaths, FormedFromTheCurrentDirectory) {
    EXPECT_EQ(ifoFilePath(R"(C:\pkg)"), R"(C:\pkg\filename.ifo)");
    EXPECT_EQ(verupFilePath(R"(C:\pkg)", "update.vdt"), R"(C:\pkg\update.vdt)");
    // The root of a drive comes with its backslash: the separator doubles it.
    EXPECT_EQ(ifoFilePath(R"(D:\)"), R"(D:\\filename.ifo)");
    EXPECT_EQ(verupFilePath(R"(D:\)", "update.vdt"), R"(D:\\update.vdt)");
    // An absolute value is appended all the same.
    EXPECT_EQ(verupFilePath(R"(C:\pkg)", R"(C:\other\update.vdt)"), R"(C:\pkg\C:\other\update.vdt)");
}

TEST(PackageInfoPaths, FindTheFilesOnMappedDrives) {
    TempFolder c, d;
    std::filesystem::create_directories(c.path() / "pkg");
    // CRLF line ends on C and LF on D, so both line endings are read through a real mapped drive.
    std::ofstream(c.path() / "pkg" / "filename.ifo") << "[DATA]\r\nFileName=update.vdt\r\n";
    std::ofstream(c.path() / "pkg" / "update.vdt") << "x";
    std::ofstream(d.path() / "filename.ifo") << "[DATA]\nFileName=root.vdt\n";
    DriveMappedFileSystem fs;
    fs.mapDrive('C', c.path().string());
    fs.mapDrive('D', d.path().string());

    const auto value = readProfileValue(fs, ifoFilePath(R"(C:\pkg)"), kIfoSection, kIfoKey);
    ASSERT_TRUE(value);
    EXPECT_TRUE(fs.exists(verupFilePath(R"(C:\pkg)", *value)));
    EXPECT_EQ(readProfileValue(fs, ifoFilePath(R"(D:\)"), kIfoSection, kIfoKey), "root.vdt");
    EXPECT_FALSE(fs.exists(verupFilePath(R"(C:\pkg)", R"(C:\pkg\update.vdt)")));

    // A data path beyond the ANSI limit names no file, even though the name would resolve.
    const std::string deep = R"(C:\pkg)" + std::string(kMaxAnsiPath, '\\');
    EXPECT_FALSE(fs.exists(verupFilePath(deep, "update.vdt")));
    // The length limit applies to the profile reader as well: a too-long ifo path yields no value.
    EXPECT_FALSE(readProfileValue(fs, ifoFilePath(deep), kIfoSection, kIfoKey));
}

}  // namespace
}  // namespace kvr8::package
