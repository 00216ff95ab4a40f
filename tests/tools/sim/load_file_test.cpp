/*
 * Tests readFile and loadSharedFile against regular files of several sizes, a pipe, and paths that
 * cannot be read. Each regular-file case writes a fixed byte pattern to a temporary file, reads it
 * back under a byte limit, and compares the result with the start of that pattern. The pipe case
 * goes through /dev/fd, so the reader meets a stream it cannot size in advance. The refusal cases
 * check that the output vector is left empty and that the shared loader gives null.
 */
#include "tools/sim/load_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "package/module_table.h"

namespace kvr8::sim {
namespace {

namespace fs = std::filesystem;

// Byte i is i*7 + i/251, cut to 8 bits. The i/251 term shifts the sequence every 251 bytes, so
// bytes taken from a wrong offset would not match. For example, i=251 gives 1757+1=1758, stored as
// 222.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

struct TempFile {
    // The name depends only on the process id, so successive cases reuse one path: each TempFile
    // is removed before the next is written.
    fs::path path = fs::temp_directory_path() / ("kvr8-load-file-" + std::to_string(getpid()));
    explicit TempFile(const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TempFile() { fs::remove(path); }
};

TEST(LoadFile, ReadsAsMuchAsAskedOfARegularFile) {
    struct Case {
        std::size_t size;
        std::size_t limit;
    };
    // kWholeFile reads everything; a header-size limit reads min(size, limit) bytes. The empty
    // file checks that zero bytes is still a success.
    const std::vector<Case> cases = {
        {0, kWholeFile},
        {5, kWholeFile},
        {200000, kWholeFile},
        // As --drive-fw reads a package: its header only.
        {200000, package::kHeaderSize},
        {100, package::kHeaderSize},
        {package::kHeaderSize, package::kHeaderSize},
    };
    for (const auto& c : cases) {
        const auto content = pattern(c.size);
        TempFile file(content);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(readFile(file.path.string(), bytes, c.limit)) << c.size << " " << c.limit;
        // For example, {200000, kHeaderSize} expects exactly kHeaderSize bytes, while {5,
        // kWholeFile} expects all 5.
        const std::size_t expected = std::min(c.size, c.limit);
        EXPECT_EQ(bytes, std::vector<std::uint8_t>(content.begin(), content.begin() + expected)) << c.size;
        // One sized read: nothing held beyond the bytes.
        EXPECT_EQ(bytes.capacity(), expected) << c.size;
    }
}

TEST(LoadFile, ReadsAPipeToItsEnd) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const auto content = pattern(40000);
    // The whole 40000-byte pattern must go in one write, and the write end is closed before
    // reading, so the reader sees end of file right after the last byte.
    ASSERT_EQ(write(ends[1], content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(ends[1]);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(readFile("/dev/fd/" + std::to_string(ends[0]), bytes));
    close(ends[0]);
    EXPECT_EQ(bytes, content);
}

TEST(LoadFile, WhatCannotBeReadIsRefused) {
    // The vector starts non-empty so the test shows that a failed read empties it, not merely
    // leaves it alone.
    std::vector<std::uint8_t> bytes{1};
    EXPECT_FALSE(readFile("/nonexistent/kvr8.vdt", bytes));
    EXPECT_TRUE(bytes.empty());
    bytes = {1};
    // A directory opens as a path but is still refused.
    EXPECT_FALSE(readFile(fs::temp_directory_path().string(), bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(loadSharedFile("/nonexistent/kvr8.vdt"), nullptr);
}

TEST(LoadFile, SharedFileHoldsTheWholeFile) {
    const auto content = pattern(70000);
    TempFile file(content);
    // 70000 bytes, read whole, with no limit.
    const SharedBytes bytes = loadSharedFile(file.path.string());
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, content);
}

}  // namespace
}  // namespace kvr8::sim
