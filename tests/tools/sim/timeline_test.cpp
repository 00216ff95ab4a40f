// The printed timeline: command lines, escapes, the window's changes folded per instant,
// and events merged with the commands in the order they happened.
#include <gtest/gtest.h>

#include "tools/sim/timeline.h"

namespace kvr8::sim {
namespace {

emulator::TraceEntry vendor(std::uint64_t us, std::uint8_t op, std::uint8_t sub, protocol::Direction dir,
                            std::size_t length) {
    emulator::TraceEntry e;
    e.timeUs = us;
    e.blockLength = 16;
    e.block[0] = op;
    e.block[1] = sub;
    e.block[15] = 0x32;
    e.direction = dir;
    e.length = length;
    return e;
}

TEST(Timeline, CommandLinesCarryBlockDirectionLengthSumAndResult) {
    auto out = vendor(0, 0xE4, 1, protocol::Direction::Out, 65536);
    out.dataSum = 0x1A2B;
    EXPECT_EQ(formatCommand(out), "cmd E4010000000000000000000000000032 out 65536 sum=1A2B -> ok");

    auto in = vendor(0, 0xE1, 0, protocol::Direction::In, 336);
    in.status = emulator::CommandStatus::CheckCondition;
    in.senseKey = 5;
    in.asc = 0x24;
    in.ascq = 0;
    EXPECT_EQ(formatCommand(in), "cmd E1000000000000000000000000000032 in 336 -> check 5/24/00");

    emulator::TraceEntry tur;
    tur.blockLength = 6;
    tur.status = emulator::CommandStatus::TransportFailure;
    EXPECT_EQ(formatCommand(tur), "cmd 000000000000 none 0 -> fail");
}

TEST(Timeline, EscapesKeepEveryTextOnOneLine) {
    EXPECT_EQ(escapeText("a\r\nb\tc\\d"), "a\\r\\nb\\tc\\\\d");
    EXPECT_EQ(escapeText(std::string("x\0y\x7F", 4)), "x\\x00y\\x7F");
    EXPECT_EQ(escapeText("バージョン"), "バージョン");  // UTF-8 passes through
}

TEST(Timeline, LinesBeginWithVirtualMilliseconds) {
    EXPECT_EQ(formatLine(TimelineLine{12345678, "exit 0"}), "t=12345 exit 0");
}

TEST(Timeline, StrokesOfOneInstantShowOnlyTheirLastState) {
    Timeline t;
    t.window(0, 0, "A");
    t.window(5000, 2, "B1");
    t.window(5000, 2, "B2");  // same instant, no command between: one change
    t.window(5000, 3, "C");   // a command came between: its own change
    t.window(6000, 3, "C");   // nothing changed
    const auto lines = t.merge({}, false);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "window A");
    EXPECT_EQ(lines[1].text, "window B2");
    EXPECT_EQ(lines[2].text, "window C");
    EXPECT_EQ(t.lastWindow(), "C");
}

TEST(Timeline, AChangeUndoneWithinItsInstantLeavesNoTrace) {
    Timeline t;
    t.window(0, 0, "A");
    t.window(10, 0, "B");
    t.window(10, 0, "A");
    const auto lines = t.merge({}, false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(t.lastWindow(), "A");
}

TEST(Timeline, AUserActionKeepsTheStateBeforeIt) {
    Timeline t;
    t.window(100, 4, "ready");
    t.userActed();
    t.window(100, 4, "running");
    EXPECT_EQ(t.merge({}, false).size(), 2u);
}

TEST(Timeline, EventsSitBetweenTheCommandsTheyFollowed) {
    Timeline t;
    t.window(0, 0, "W0");
    t.add(3000, 2, "box caption=39 text=162");
    std::vector<emulator::TraceEntry> trace{vendor(1000, 0xE1, 0, protocol::Direction::In, 336),
                                            vendor(3000, 0xE2, 1, protocol::Direction::None, 0),
                                            vendor(3000, 0xE9, 0, protocol::Direction::None, 0)};
    const auto with = t.merge(trace, true);
    ASSERT_EQ(with.size(), 5u);
    EXPECT_EQ(with[0].text, "window W0");
    EXPECT_EQ(with[1].text.substr(0, 6), "cmd E1");
    EXPECT_EQ(with[2].text.substr(0, 6), "cmd E2");
    EXPECT_EQ(with[3].text, "box caption=39 text=162");
    EXPECT_EQ(with[4].text.substr(0, 6), "cmd E9");
    EXPECT_EQ(t.merge(trace, false).size(), 2u);
}

TEST(Timeline, DriveSummaryNamesTheOsAndEverySlot) {
    emulator::DriveEmulator drive;
    drive.setFlashModule(8, 0x1234, "2.00 rootfs");
    drive.setRunningOs(1);
    const auto lines = driveSummary(drive);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "drive os=1");
    EXPECT_EQ(lines[1], "drive slot=0 version= checksum=0x0000");
    EXPECT_EQ(lines[9], "drive slot=8 version=2.00 rootfs checksum=0x1234");
}

}  // namespace
}  // namespace kvr8::sim
