// The printed timeline: command lines with their names and sense data in words, the
// same lines as JSON, escapes, the window's changes folded per instant, events and the
// drive's scheduled events merged with the commands in the order they happened, each
// written once it is final, and the closing result.
#include <gtest/gtest.h>

#include "protocol/command_block.h"
#include "tests/tools/sim/window_codes.h"
#include "tools/sim/timeline.h"

namespace kvr8::sim {
namespace {

namespace msg = test::msg;
namespace status = test::status;

// Builds a trace entry for a 16-byte vendor block, with the opcode at byte 0, the sub-code at byte
// 1 and the signature's last byte at byte 15. The time is in microseconds, and lines print it in
// milliseconds.
emulator::TraceEntry vendor(std::uint64_t us, std::uint8_t op, std::uint8_t sub, protocol::Direction dir,
                            std::size_t length) {
    emulator::TraceEntry e;
    e.timeUs = us;
    e.blockLength = protocol::kVendorBlockSize;
    e.block[0] = op;
    e.block[1] = sub;
    e.block[15] = protocol::kSignature.back();  // the signature's last byte, enough for a trace
    e.direction = dir;
    e.length = length;
    return e;
}

TEST(Timeline, CommandLinesCarryNameBlockDirectionLengthSumAndResult) {
    auto out = vendor(0, protocol::kOpPutFile, protocol::kPutFileData, protocol::Direction::Out, 65536);
    // The sum is printed as four hex digits, and only in this out entry.
    out.dataSum = 0x1A2B;
    EXPECT_EQ(commandLine(out).text, "cmd E4/1 E4010000000000000000000000000032 out 65536 sum=1A2B -> ok");

    auto in = vendor(0, protocol::kOpGetVersionInfo, 0, protocol::Direction::In, 336);
    // A check condition prints its sense key, ASC and ASCQ as hex, followed by their meaning in
    // words.
    in.status = emulator::CommandStatus::CheckCondition;
    in.senseKey = 5;
    in.asc = 0x24;
    in.ascq = 0;
    EXPECT_EQ(commandLine(in).text,
              "cmd E1/0 E1000000000000000000000000000032 in 336 -> check 5/24/00 (illegal request: invalid field in CDB)");

    // A default entry has an all-zero standard block, so opcode 0 names it TUR. The 6-byte block
    // prints as 12 hex digits, and the direction is none.
    emulator::TraceEntry tur;
    tur.blockLength = protocol::kStandardBlockSize;
    tur.status = emulator::CommandStatus::TransportFailure;
    EXPECT_EQ(commandLine(tur).text, "cmd TUR 000000000000 none 0 -> fail");
    emulator::TraceEntry inquiry;
    inquiry.blockLength = protocol::kStandardBlockSize;
    // The standard INQUIRY opcode 0x12 names the command INQ.
    inquiry.block[0] = protocol::kOpInquiry;
    inquiry.status = emulator::CommandStatus::Timeout;
    EXPECT_EQ(commandLine(inquiry).text, "cmd INQ 120000000000 none 0 -> timeout");
}

TEST(Timeline, SenseDataReadsInWords) {
    struct Case {
        std::uint8_t key, asc, ascq;
        // The expected words start at the first '(' of the line.
        const char* words;
    } cases[] = {
        {2, 0x3A, 0x00, "(not ready: medium not present)"},
        {2, 0x04, 0x01, "(not ready: logical unit is in process of becoming ready)"},
        {2, 0x04, 0x07, "(not ready: logical unit not ready)"},
        {3, 0x0C, 0x00, "(medium error: write error)"},
        {6, 0x28, 0x00, "(unit attention: not ready to ready change, medium may have changed)"},
        {0xB, 0x47, 0x00, "(aborted command)"},  // an additional sense code the drive never gives
    };
    for (const auto& c : cases) {
        auto e = vendor(0, protocol::kOpMtdWrite, 0, protocol::Direction::In, 4);
        e.status = emulator::CommandStatus::CheckCondition;
        e.senseKey = c.key;
        e.asc = c.asc;
        e.ascq = c.ascq;
        const std::string text = commandLine(e).text;
        EXPECT_EQ(text.substr(text.find('(')), c.words) << text;
    }
}

TEST(Timeline, JsonLinesHoldTheSameFields) {
    auto e = vendor(7000, protocol::kOpMtdWrite, 0, protocol::Direction::In, 4);
    e.status = emulator::CommandStatus::CheckCondition;
    e.senseKey = 3;
    e.asc = 0x0C;
    // 7000 µs becomes "t":7. The sense appears both as "3/0C/00" and split into key and
    // additional-sense words.
    EXPECT_EQ(formatJsonLine(commandLine(e)),
              R"({"t":7,"type":"cmd","name":"E6/0","block":"E6000000000000000000000000000032","dir":"in","length":4,)"
              R"("result":"check","sense":"3/0C/00","sense_key":"medium error","additional_sense":"write error"})"
              "\n");
    TimelineLine w("window");
    w.timeUs = 12345678;
    // named adds key=value, and tail adds the message after " | ". In text the tail is escaped,
    // while JSON keeps the real characters and uses JSON's own escapes.
    w.named("msg", msg::kAlreadyUpdated).named("step", "6").tail("message", "a\r\nb");
    // 12345678 µs is cut to 12345 ms, not rounded.
    EXPECT_EQ(formatLine(w), "t=12345 window msg=" + msg::kAlreadyUpdated + " step=6 | a\\r\\nb");
    EXPECT_EQ(formatJsonLine(w), R"({"t":12345,"type":"window","msg":")" + msg::kAlreadyUpdated + R"(","step":"6","message":"a\r\nb"})" "\n");
    TimelineLine press("event");
    // bare prints only its value, and flag prints its name as text and becomes true in JSON. An
    // untimed line has no t= prefix and no "t" field.
    press.bare("action", "press").flag("disabled");
    press.timed = false;
    EXPECT_EQ(formatLine(press), "event press disabled");
    EXPECT_EQ(formatJsonLine(press), R"({"type":"event","action":"press","disabled":true})" "\n");
}

TEST(Timeline, EscapesKeepEveryTextOnOneLine) {
    // Carriage return, line feed and tab become their backslash forms, and a backslash is doubled,
    // so an escape stays readable.
    EXPECT_EQ(escapeText("a\r\nb\tc\\d"), "a\\r\\nb\\tc\\\\d");
    // NUL and DEL become \xNN escapes.
    EXPECT_EQ(escapeText(std::string("x\0y\x7F", 4)), "x\\x00y\\x7F");
    // UTF-8 bytes of 0x80 and above are not escaped.
    EXPECT_EQ(escapeText("バージョン"), "バージョン");  // UTF-8 passes through
}

TEST(Timeline, LinesBeginWithVirtualMilliseconds) {
    TimelineLine exit("exit");
    // bare also takes an integer, which is printed as a plain number.
    exit.bare("status", std::int64_t{0});
    exit.timeUs = 12345678;
    EXPECT_EQ(formatLine(exit), "t=12345 exit 0");
}

// Every line the timeline writes, as its sink sees it.
struct Recorder : TimelineSink {
    // Records each line in its text form, in the order the sink receives it.
    void line(const TimelineLine& l) override { texts.push_back(formatLine(l)); }
    std::vector<std::string> texts;
};

// A window line whose only content is a state name.
TimelineLine state(const std::string& name) { return TimelineLine("window").bare("state", name); }

TEST(Timeline, StrokesOfOneInstantShowOnlyTheirLastState) {
    emulator::DriveEmulator drive;
    Timeline t(drive, nullptr, false);
    // Of two window calls at the same instant, the later replaces the earlier when the second
    // argument is unchanged; a new value keeps both, as the comments below show.
    t.window(0, 0, state("A"));
    t.window(5000, 2, state("B1"));
    t.window(5000, 2, state("B2"));  // same instant, no command between: one change
    t.window(5000, 3, state("C"));   // a command came between: its own change
    t.window(6000, 3, state("C"));   // nothing changed
    t.close(6000, true, "msg", msg::kAlreadyUpdated);
    // lines() holds only the timeline lines, not the closing ones.
    const auto& lines = t.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "window A");
    EXPECT_EQ(lines[1].text, "window B2");
    EXPECT_EQ(lines[2].text, "window C");
    EXPECT_EQ(t.lastWindow().text, "window C");
}

TEST(Timeline, AChangeUndoneWithinItsInstantLeavesNoTrace) {
    emulator::DriveEmulator drive;
    Timeline t(drive, nullptr, false);
    t.window(0, 0, state("A"));
    // B and then A at the same instant with no command between fold back to A. The repeated A then
    // matches the line already written, so nothing new appears.
    t.window(10, 0, state("B"));
    t.window(10, 0, state("A"));
    t.close(10, true, "msg", msg::kAlreadyUpdated);
    ASSERT_EQ(t.lines().size(), 1u);
    EXPECT_EQ(t.lastWindow().text, "window A");
}

TEST(Timeline, AUserActionKeepsTheStateBeforeIt) {
    emulator::DriveEmulator drive;
    Timeline t(drive, nullptr, false);
    t.window(100, 4, state("ready"));
    // A user action between two states at the same instant keeps the earlier one as its own line.
    t.userActed();
    t.window(100, 4, state("running"));
    t.close(100, true, "msg", msg::kAlreadyUpdated);
    EXPECT_EQ(t.lines().size(), 2u);
}

// The drive's commands come from its trace; the ones the drive really received are used.
class TimelineWithDrive : public ::testing::Test {
protected:
    // Sends a 16-byte CDB with only the opcode set to the emulated drive at the given microsecond.
    // The drive records it in its trace, which the timeline reads.
    void command(std::uint64_t us, std::uint8_t op) {
        std::uint8_t cdb[16] = {op};
        emulator::Request r;
        r.cdb = cdb;
        r.cdbLength = 16;
        drive_.execute(us, drive_.instance(), r);
    }
    emulator::DriveEmulator drive_;
};

TEST_F(TimelineWithDrive, EventsSitBetweenTheCommandsTheyFollowedAndAreWrittenOnceFinal) {
    Recorder sink;
    // With a sink, lines are passed on as they become final.
    Timeline t(drive_, &sink, true);
    // The second list holds the injected faults. Here an unplug at 2 ms gets merged between the
    // commands at 1 ms and 3 ms.
    t.begin({}, {"unplug@2"});
    t.window(0, 0, state("W0"));
    command(1000, 0xE1);
    command(3000, 0xE2);
    EXPECT_TRUE(sink.texts.empty()) << "W0 may still change at its instant";
    // The box is a later line, so W0 and everything timed at or before it can no longer change and
    // is written.
    t.add(3000, 2, TimelineLine("box").named("caption", msg::kCaptionVerupAborted));
    EXPECT_EQ(sink.texts.size(), 4u) << "W0, E1, the unplug and E2 are final once the box comes";
    command(3000, 0xE9);
    t.close(3000, false, "msg", msg::kVerupError);
    std::vector<std::string> timed(sink.texts.begin(), sink.texts.begin() + 6);
    EXPECT_EQ(timed[0], "t=0 window W0");
    EXPECT_EQ(timed[1].substr(0, 15), "t=1 cmd E1/0 E1");
    EXPECT_EQ(timed[2], "t=2 event unplug injected");
    EXPECT_EQ(timed[3].substr(0, 15), "t=3 cmd E2/0 E2");
    EXPECT_EQ(timed[4], "t=3 box caption=39");
    EXPECT_EQ(timed[5].substr(0, 15), "t=3 cmd E9/0 E9");
    // Six timed lines, ten drive-summary lines (the OS plus nine slots) and the result line.
    ASSERT_EQ(sink.texts.size(), 6u + 10u + 1u);
    EXPECT_EQ(sink.texts.back(), "result failure msg=" + msg::kVerupError + " written=none");
    EXPECT_EQ(t.lines().size(), 6u);
    // The closing lines are the drive summary and the result.
    EXPECT_EQ(t.closingLines().size(), 11u);
}

TEST_F(TimelineWithDrive, WithoutCommandsOnlyEventsAreWritten) {
    Timeline t(drive_, nullptr, false);
    // Scripted actions given to begin are merged by their own time: this plug at 4 ms.
    Action plug;
    plug.atMs = 4;
    plug.kind = ActionKind::Plug;
    t.begin({plug}, {});
    t.window(0, 0, state("W0"));
    // With the third constructor argument false, this command gets no line.
    command(1000, 0xE1);
    Action mount;
    mount.kind = ActionKind::Mount;
    mount.argument = "/Volumes/CARD";
    // A mount of another disk adds the word "other" after its path.
    mount.otherDisk = true;
    t.action(5000, 1, mount);
    t.close(5000, true, "status", status::kNoUpdateNeeded);
    ASSERT_EQ(t.lines().size(), 3u);
    EXPECT_EQ(formatLine(t.lines()[1]), "t=4 event plug");
    EXPECT_EQ(formatLine(t.lines()[2]), "t=5 event mount /Volumes/CARD other");
}

TEST(Timeline, LinesAfterTheLimitAreLeftOut) {
    emulator::DriveEmulator drive;
    // The fourth argument is a limit in virtual milliseconds. A line at 1000 µs (1 ms) is kept,
    // and one at 1001 µs is left out.
    Timeline t(drive, nullptr, false, 1);
    t.window(1000, 0, state("shown"));
    t.window(1001, 0, state("too late"));
    t.close(2000, false, "msg", "none");
    ASSERT_EQ(t.lines().size(), 1u);
    // The result is still written after the limit.
    EXPECT_EQ(t.closingLines().back().text, "result failure msg=none written=none");
}

TEST(Timeline, TheResultNamesTheSlotsWhoseFlashChanged) {
    emulator::DriveEmulator drive;
    // The flash state at begin is the baseline. Only slots that differ from it at close are
    // listed.
    drive.setFlashModule(8, 0x1234, "1.00");
    Timeline t(drive, nullptr, false);
    t.begin({}, {});
    drive.setFlashModule(8, 0x4321, "2.00");
    // Slot 3 differs from its initial state and is listed. Slot 5 is set to what it already held
    // and is not.
    drive.setFlashModule(3, 0x0001, "");
    drive.setFlashModule(5, 0, "");  // as it was
    t.close(0, true, "msg", msg::kAlreadyUpdated);
    // The written slots are listed in ascending order, and as a number array in JSON.
    EXPECT_EQ(t.closingLines().back().text, "result success msg=" + msg::kAlreadyUpdated + " written=3,8");
    EXPECT_EQ(formatJsonLine(t.closingLines().back()),
              R"({"type":"result","success":true,"msg":")" + msg::kAlreadyUpdated + R"(","written":[3,8]})" "\n");
}

TEST(Timeline, DriveSummaryNamesTheOsAndEverySlot) {
    emulator::DriveEmulator drive;
    drive.setFlashModule(8, 0x1234, "2.00 rootfs");
    drive.setRunningOs(1);
    // One line for the running OS, then one line per slot with its version text as stored, spaces
    // included, and a four-digit checksum.
    const auto lines = driveSummary(drive);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "drive os=1");
    EXPECT_EQ(lines[1], "drive slot=0 version= checksum=0x0000");
    EXPECT_EQ(lines[9], "drive slot=8 version=2.00 rootfs checksum=0x1234");
}

}  // namespace
}  // namespace kvr8::sim
