// The command line: what each option sets, and a clear message for everything refused.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/sim/options.h"

namespace kvr8::sim {
namespace {

// Splits on whitespace so a test can write a command line as one string; there is no quoting, so
// no argument can contain a space.
std::vector<std::string> split(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(Options, DefaultsSayNothingBeyondTheProgram) {
    // Only the program is given: every optional field stays empty or false, driveOs is 0, and
    // there are no faults.
    const ParsedArguments p = parseArguments({"mac"});
    ASSERT_TRUE(p.ok) << p.error;
    const Options& o = p.options;
    EXPECT_EQ(o.program, Program::Mac);
    EXPECT_FALSE(o.vdt || o.driveFw || o.script || o.untilMs || o.realtime || o.writeReading);
    EXPECT_FALSE(o.noIfo || o.card || o.unit2 || o.trace || o.serviceMode || o.json);
    EXPECT_EQ(o.driveOs, 0u);
    EXPECT_TRUE(o.faults.empty());
}

TEST(Options, EveryOptionLandsInItsField) {
    // Mixes "--opt value" and "--opt=value" forms. --write-reading takes a program name, and
    // --fault may repeat, keeping each fault in the order given.
    const ParsedArguments p = parseArguments(
        split("windows --vdt a.vdt --drive-fw=b.vdt --drive-os 1 --card --unit2 --write-reading mac "
              "--fault E4/1#3:fail --fault=card-out@12000 --script - --until 90000 --realtime=8 --trace --json"));
    ASSERT_TRUE(p.ok) << p.error;
    const Options& o = p.options;
    EXPECT_EQ(o.program, Program::Windows);
    EXPECT_EQ(o.vdt, "a.vdt");
    EXPECT_EQ(o.driveFw, "b.vdt");
    EXPECT_EQ(o.driveOs, 1u);
    EXPECT_TRUE(o.card);
    EXPECT_TRUE(o.unit2);
    EXPECT_EQ(o.writeReading, Program::Mac);
    EXPECT_EQ(o.faults, (std::vector<std::string>{"E4/1#3:fail", "card-out@12000"}));
    EXPECT_EQ(o.script, "-");
    EXPECT_EQ(o.untilMs, 90000u);
    EXPECT_EQ(o.realtime, 8.0);
    EXPECT_TRUE(o.trace);
    EXPECT_TRUE(o.json);
}

TEST(Options, RealtimeWithoutFactorIsWallClockSpeed) {
    // A bare --realtime, with no factor, gives 1.0.
    const ParsedArguments p = parseArguments({"windows", "--realtime"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.realtime, 1.0);
}

TEST(Options, HelpWinsWherever) {
    // -h or --help anywhere counts as a help request even after an unknown option, and parsing
    // still reports ok. An empty argument list is not help: it fails.
    for (const auto& args : {std::vector<std::string>{"--help"}, {"mac", "--bogus", "-h"}, {}}) {
        const ParsedArguments p = parseArguments(args);
        if (args.empty()) {
            EXPECT_FALSE(p.ok);
            continue;
        }
        EXPECT_TRUE(p.ok && p.help);
    }
    // The usage text must document --fault with its LIST argument.
    EXPECT_NE(usageText().find("--fault LIST"), std::string::npos);
}

// One refused command line with the exact message expected; unlike the explore parser, these
// messages carry no "explore: " prefix.
struct Refusal {
    const char* args;
    const char* error;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

// A refusal must report neither success nor help, and give exactly the expected message.
TEST_P(Refusals, SayWhatIsWrong) {
    const ParsedArguments p = parseArguments(split(GetParam().args));
    EXPECT_FALSE(p.ok);
    EXPECT_FALSE(p.help);
    EXPECT_EQ(p.error, GetParam().error);
}

// The program must come first, so "--vdt a.vdt" reads --vdt as a program name. "--vdt=" with an
// empty value fails like a missing one. After "--", "--trace" is a plain argument and is refused.
// Options that belong to one program are refused for the other, and a bad fault's message wraps
// the fault parser's own text.
INSTANTIATE_TEST_SUITE_P(
    Options, Refusals,
    ::testing::Values(
        Refusal{"", "which program: windows or mac"},
        Refusal{"linux", "unknown program 'linux' (windows or mac)"},
        Refusal{"--vdt a.vdt", "unknown program '--vdt' (windows or mac)"},
        Refusal{"mac --vdt", "--vdt needs a file"},
        Refusal{"mac --vdt=", "--vdt needs a file"},
        Refusal{"mac --script", "--script needs a file"},
        Refusal{"mac --drive-os 2", "--drive-os: '2' is not 0 or 1"},
        Refusal{"mac --drive-os x", "--drive-os: 'x' is not 0 or 1"},
        Refusal{"mac --card --no-card", "--card and --no-card together"},
        Refusal{"mac --card=yes", "--card takes no value"},
        Refusal{"mac --write-reading linux", "--write-reading: 'linux' is not windows or mac"},
        Refusal{"mac --fault E4#0x:fail", "--fault 'E4#0x:fail': bad fault 'E4#0x:fail': occurrence must be a number from 1, or *"},
        Refusal{"mac --until soon", "--until: 'soon' is not a number of milliseconds"},
        Refusal{"mac --until -5", "--until: '-5' is not a number of milliseconds"},
        Refusal{"mac --realtime=0", "--realtime: '0' is not a positive factor"},
        Refusal{"mac --realtime=fast", "--realtime: 'fast' is not a positive factor"},
        Refusal{"mac --no-ifo", "--no-ifo applies to the windows program only"},
        Refusal{"windows --service-mode", "--service-mode applies to the mac program only"},
        Refusal{"windows --verbose", "unknown option '--verbose'"},
        Refusal{"windows extra", "unexpected argument 'extra'"},
        Refusal{"windows -- --trace", "unexpected argument '--trace'"},
        Refusal{"mac --json=yes", "--json takes no value"},
        Refusal{"mac --fault", "--fault needs a fault, e.g. E4/1#3:fail"},
        Refusal{"mac --drive-os", "--drive-os needs 0 or 1"}));

}  // namespace
}  // namespace kvr8::sim
