// The text form of faults: what parses, into what, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/drive_emulator.h"
#include "emulator/fault.h"

namespace kvr8::emulator {
namespace {

// Parsing normalizes the text: operation names are uppercased and actions lowercased, numbers are
// printed in decimal, and sense is written as key/ASC/ASCQ with two uppercase hex digits. For
// example "2/3a/0" becomes "2/3A/00", and 0x00050005 = 5 × 65536 + 5 = 327685.
TEST(FaultLanguage, GoodSpecsReadBack) {
    struct Case {
        std::string text;
        std::string canonical;  // describe() of what was parsed
    };
    const std::vector<Case> cases = {
        {"E4/1#3:fail", "E4/1#3:fail"},
        {"e4/1#3:FAIL", "E4/1#3:fail"},
        {"E7#2:progress=2", "E7#2:progress=2"},
        {"E7#1:progress=0x00050005", "E7#1:progress=327685"},
        {"E7#*:stick", "E7#*:stick"},
        {"E9#1:never-return", "E9#1:never-return"},
        {"E6#1:check=5/24/00", "E6#1:check=5/24/00"},
        {"E6#1:check=2/3a/0", "E6#1:check=2/3A/00"},
        {"E1#1:magic", "E1#1:magic"},
        {"E5#1:size", "E5#1:size"},
        {"E5#2:size=65536", "E5#2:size=65536"},
        {"E5#1:checksum", "E5#1:checksum"},
        {"E8#1:checksum=17", "E8#1:checksum=17"},
        {"E6#1:status=2", "E6#1:status=2"},
        {"E4/1#2:leave", "E4/1#2:leave"},
        {"E4/1#2:leave=2500", "E4/1#2:leave=2500"},
        {"E1#1:timeout", "E1#1:timeout"},
        {"E9#1:late=30000", "E9#1:late=30000"},
        {"E9#1:other-os", "E9#1:other-os"},
        {"INQ#2:fail", "INQ#2:fail"},
        {"tur#1:check=2/04/00", "TUR#1:check=2/04/00"},
        {"card-out@12000", "card-out@12000"},
        {"card-in@0", "card-in@0"},
        {"unplug@5", "unplug@5"},
        {"plug@0x10", "plug@16"},
    };
    for (const auto& c : cases) {
        FaultScript script;
        std::string error;
        ASSERT_TRUE(parseFaultScript(c.text, script, error)) << c.text << ": " << error;
        // Each item lands in exactly one of the two lists: faults for commands, events for card
        // and plug times.
        ASSERT_EQ(script.faults.size() + script.events.size(), 1u) << c.text;
        const std::string back = script.faults.empty() ? describe(script.events[0]) : describe(script.faults[0]);
        EXPECT_EQ(back, c.canonical) << c.text;
    }
}

// Semicolon, comma, tab and space all separate items. Times are written in milliseconds and stored
// in microseconds: late=30000 becomes 30000000, and card-out@12000 becomes 12000000. E6 written
// with no sub-command matches any sub-command.
TEST(FaultLanguage, ParsedFields) {
    FaultScript script;
    std::string error;
    ASSERT_TRUE(parseFaultScript("E4/1#3:fail; E6#1:check=5/24/01, E9#2:late=30000\tcard-out@12000", script, error))
        << error;
    ASSERT_EQ(script.faults.size(), 3u);
    ASSERT_EQ(script.events.size(), 1u);
    EXPECT_EQ(script.faults[0].command.operation, 0xE4);
    EXPECT_EQ(script.faults[0].command.subCommand, 1);
    EXPECT_EQ(script.faults[0].occurrence, 3u);
    EXPECT_EQ(script.faults[0].action, FaultAction::TransportFailure);
    EXPECT_EQ(script.faults[1].command.subCommand, kAnySubCommand);
    EXPECT_EQ(script.faults[1].action, FaultAction::CheckCondition);
    EXPECT_EQ(script.faults[1].senseKey, 5);
    EXPECT_EQ(script.faults[1].asc, 0x24);
    EXPECT_EQ(script.faults[1].ascq, 1);
    EXPECT_EQ(script.faults[2].awayUs, std::optional<std::uint64_t>(30000000));
    EXPECT_EQ(script.events[0].event, DriveEvent::CardOut);
    EXPECT_EQ(script.events[0].atUs, 12000000u);
}

TEST(FaultLanguage, BadSpecsAreRefusedWithAReason) {
    const std::vector<std::string> bad = {
        "",
        " ; ",
        "E4/1#3",           // no action
        "E4/1:fail",        // no occurrence
        "E4/1#0:fail",      // occurrences count from 1
        "E4/1#-1:fail",
        "E4/1#x:fail",
        "E0#1:fail",        // not a vendor operation
        "EA#1:fail",
        "E4/256#1:fail",
        "E4/#1:fail",
        "XYZ#1:fail",
        "E1#1:explode",
        "E1#1:fail=3",
        "E6#1:check",
        "E6#1:check=5/24",
        "E6#1:check=5/24/00/01",
        "E6#1:check=10/24/00",  // sense key is four bits
        "E6#1:check=5/124/00",
        "E7#1:progress",
        "E7#1:progress=",
        "E7#1:progress=0x1FFFFFFFF",
        "E6#1:status=two",
        "E9#1:late",
        "E9#1:late=soon",
        "E1#1:progress=2",  // progress only for E7
        "E2#1:magic",       // magic only for E1
        "E1#1:checksum",    // checksums only for E5 and E8
        "E8#1:size",
        "E4/1#1:never-return",
        "E1#1:stick",
        "card-sideways@100",
        "card-out@",
        "card-out@soon",
        "card-out@18446744073709551615",  // beyond the clock in microseconds
        "E1#1:fail E1#1:bogus",           // one bad item spoils the list
    };
    // The script starts with one fault so the test can show that a refused parse appends nothing,
    // not even items that came before the bad one, and always sets an error text.
    for (const auto& text : bad) {
        FaultScript script;
        script.faults.push_back(Fault{});
        std::string error;
        EXPECT_FALSE(parseFaultScript(text, script, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(script.faults.size(), 1u) << "left unchanged: " << text;
        EXPECT_TRUE(script.events.empty()) << text;
    }
}

// injectFaults returns "" on success and an error text otherwise. The bad list schedules no event;
// the good one schedules card-out at 10 ms = 10000 µs.
TEST(FaultLanguage, DriveRefusesABadListWhole) {
    DriveEmulator drive;
    EXPECT_NE(drive.injectFaults("card-out@10 E1#1:nonsense"), "");
    EXPECT_EQ(drive.nextEventUs(), std::nullopt);
    EXPECT_EQ(drive.injectFaults("card-out@10 E1#1:magic"), "");
    EXPECT_EQ(drive.nextEventUs(), std::optional<TimeUs>(10000));
}

}  // namespace
}  // namespace kvr8::emulator
