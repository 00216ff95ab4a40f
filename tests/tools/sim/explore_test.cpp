// The explorer's scenarios (the same seed gives the same scenario, and each replays as
// printed), and short explorations of both programs that must find every promise kept.
#include "tools/sim/explore.h"

#include <gtest/gtest.h>

#include <sstream>

#include "package/mac_file_reader.h"
#include "tools/sim/exit_status.h"
#include "tools/sim/explore_scenarios.h"
#include "tools/sim/promises.h"

namespace kvr8::sim {
namespace {

// Built once, on the first call, and shared by every test in the file, from two sample packages
// labelled 2.00 and 1.00. The folder "/nonexistent" is only joined into each file's path: nothing
// here writes the files there, and the tests read only the bytes and path strings.
const ExploreFiles& files() {
    static const ExploreFiles f =
        makeExploreFiles("/nonexistent", samplePackage(2, "2.00"), samplePackage(1, "1.00"));
    return f;
}

TEST(ExploreFiles, TheVariantsAreWhatTheirNamesSay) {
    // Each variant's bytes go through the module-file loader, and only the fault in its verdict is
    // compared: three variants load with no fault, broken fails its checksum and cut fails its
    // bounds.
    auto verdict = [](const ExploreFiles::File& f) { return package::loadModuleFile(f.bytes).verdict.fault; };
    EXPECT_EQ(verdict(files().update), package::FileFault::None);
    EXPECT_EQ(verdict(files().drive), package::FileFault::None);
    EXPECT_EQ(verdict(files().other), package::FileFault::None);
    EXPECT_EQ(verdict(files().broken), package::FileFault::Checksum);
    EXPECT_EQ(verdict(files().cut), package::FileFault::Bounds);
    // A file's path is the folder given to makeExploreFiles plus its own name.
    EXPECT_EQ(files().update.path, "/nonexistent/update.vdt");
}

TEST(ExploreScenarios, TheSameSeedGivesTheSameScenarioAndItReplaysAsPrinted) {
    for (const Program program : {Program::Windows, Program::Mac}) {
        for (std::uint64_t seed = 0; seed < 50; ++seed) {
            // Two generators seeded alike must give the same script and the same replay command;
            // 50 seeds per program.
            std::mt19937_64 a(seed), b(seed);
            const GeneratedScenario first = generateScenario(program, files(), a);
            const GeneratedScenario second = generateScenario(program, files(), b);
            EXPECT_EQ(first.script, second.script);
            EXPECT_EQ(replayCommand(first), replayCommand(second));
            // The printed script must parse back into exactly as many actions as the generated
            // scenario holds, so a replay runs the same steps.
            const ScriptResult parsed = parseScript(first.script);
            ASSERT_TRUE(parsed.ok) << parsed.error;
            EXPECT_EQ(parsed.actions.size(), first.scenario.actions.size());
            // The replay command carries the script as a shell here-document fed to "--script -";
            // the quoted 'EOF' delimiter stops the shell from expanding anything inside it.
            EXPECT_NE(replayCommand(first).find("--script - <<'EOF'\n" + first.script + "EOF"), std::string::npos);
        }
    }
}

TEST(ExploreArguments, AreReadAndRefused) {
    // Both forms are accepted: "--runs 20" with the value as the next argument, and "--seed=7"
    // joined by '='.
    const ParsedExplore good = parseExploreArguments({"mac", "--runs", "20", "--seed=7"});
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.options.program, Program::Mac);
    EXPECT_EQ(good.options.runs, 20u);
    EXPECT_EQ(good.options.seed, 7u);
    struct Bad {
        std::vector<std::string> args;
        const char* error;
    };
    // Each refusal must give exactly this message, prefixed "explore: ". --vdt without --drive-fw
    // is refused, and so is an option whose value is missing at the end of the line.
    for (const Bad& b : std::vector<Bad>{
             {{}, "explore: which program: windows or mac"},
             {{"linux"}, "explore: unknown program 'linux' (windows or mac)"},
             {{"windows", "--runs", "0"}, "explore: --runs: '0' is not a count"},
             {{"windows", "--seed", "x"}, "explore: --seed: 'x' is not a number"},
             {{"windows", "--vdt", "a.vdt"}, "explore: --vdt and --drive-fw go together"},
             {{"windows", "--runs"}, "explore: --runs needs a value"},
             {{"windows", "--fast", "1"}, "explore: unknown option '--fast'"},
         }) {
        const ParsedExplore r = parseExploreArguments(b.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, b.error);
    }
}

// A few hundred runs per program on a fixed seed: every promise holds.
TEST(Explore, EveryPromiseHoldsOnAFixedSeed) {
    for (const Program program : {Program::Windows, Program::Mac}) {
        ExploreOptions options;
        options.program = program;
        options.runs = 300;
        // A fixed seed makes the 300 runs the same on every execution; on failure, both output
        // streams are attached to the message.
        options.seed = 20261212;
        std::ostringstream out, err;
        EXPECT_EQ(explore(options, out, err), kExitSuccess) << out.str() << err.str();
    }
}

}  // namespace
}  // namespace kvr8::sim
