// The program's read of the package info file: the platform's profile reader with the
// default "Error", and what counts as no value.
#include "windows/ifo_reader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "package/ifo_file.h"
#include "package/memory_file_system.h"
#include "windows/sim/scheduler.h"
#include "windows/sim/sim_platform.h"

namespace kvr8::windows {
namespace {

using package::kIfoKey;
using package::kIfoSection;

TEST(GetIfoFileKeyData, NoValueCases) {
    const std::string path = R"(C:\pkg\filename.ifo)";
    struct Case {
        const char* text;
        std::optional<std::string> value;
    } cases[] = {
        {"[DATA]\nFileName=update.vdt\n", "update.vdt"},
        {"[DATA]\nFileName=Error\n", std::nullopt},  // the reader's default: no value
        {"[DATA]\nFileName=error\n", "error"},       // only the exact word
        {"[DATA]\nFileName=\"Error\"\n", std::nullopt},
        {"[DATA]\nFileName=\n", std::nullopt},
        {"[DATA]\nFileName=\"\"\n", std::nullopt},
        {"[DATA]\n", std::nullopt},
    };
    sim::Scheduler scheduler;
    sim::SimPlatform platform(scheduler);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        package::MemoryFileSystem fs;
        fs.put(path, std::string(c.text));
        platform.useFileSystem(fs);
        EXPECT_EQ(GetIfoFileKeyData(platform, path, kIfoSection, kIfoKey), c.value);
    }
    package::MemoryFileSystem fs;
    platform.useFileSystem(fs);
    EXPECT_EQ(GetIfoFileKeyData(platform, path, kIfoSection, kIfoKey), std::nullopt);
    fs.put(path, std::string("[DATA]\nFileName=update.vdt\n"));
    fs.failOpen(path);
    EXPECT_EQ(GetIfoFileKeyData(platform, path, kIfoSection, kIfoKey), std::nullopt);
}

}  // namespace
}  // namespace kvr8::windows
