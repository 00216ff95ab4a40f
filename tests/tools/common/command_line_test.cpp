// The command line's words: what CLI11 complains about, said as the tools say it, and
// --help and --version seen before anything is parsed.
#include <gtest/gtest.h>

#include "tools/common/command_line.h"

namespace kvr8::tools {
namespace {

// args follow the program name; error is the expected text from parseCommandLine, empty when
// parsing succeeds.
struct Case {
    std::vector<std::string> args;
    std::string error;
};

// An app with a subcommand, as kvr8-vdt has them.
std::string parseWithCommands(const std::vector<std::string>& args) {
    CLI::App app{"t"};
    // Called with no name, this removes CLI11's own help flag, leaving help to askedFor.
    app.set_help_flag();
    std::string out;
    std::vector<std::string> files;
    bool json = false;
    CLI::App* info = app.add_subcommand("info");
    info->add_option("--out", out);
    // --vdt shares its variable with --out; its type name is what the complaint names, so it gives
    // "needs a file" where --out gives "needs a value".
    info->add_option("--vdt", out)->type_name("a file");
    // With overrides disabled, --json=yes is a parse error, which the tools word as "takes no
    // value".
    info->add_flag("--json", json)->disable_flag_override();
    info->add_option("FILE", files);
    return parseCommandLine(app, args);
}

TEST(CommandLine, ComplaintsInTheToolsWords) {
    const Case cases[] = {
        {{"info", "a.vdt"}, ""},
        {{"info", "--", "--json"}, ""},
        {{"frob"}, "unknown command 'frob'"},
        {{"info", "--bogus"}, "unknown option '--bogus' for info"},
        {{"info", "--bogus=1"}, "unknown option '--bogus' for info"},
        {{"info", "--out"}, "--out needs a value"},
        {{"info", "--vdt"}, "--vdt needs a file"},
        {{"info", "--json=yes"}, "--json takes no value"},
    };
    for (const auto& c : cases) {
        std::string joined;
        // The joined words name the failing case in the message.
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(parseWithCommands(c.args), c.error) << joined;
    }
}

TEST(CommandLine, StrayArgumentsOfAnAppWithoutCommands) {
    CLI::App app{"t"};
    app.set_help_flag();
    bool trace = false;
    app.add_flag("--trace", trace);
    EXPECT_EQ(parseCommandLine(app, {"extra"}), "unexpected argument 'extra'");
    // Each check parses a freshly built app; after "--" a flag name is a plain argument, and with
    // no positionals it is unexpected.
    CLI::App again{"t"};
    again.set_help_flag();
    again.add_flag("--trace", trace);
    EXPECT_EQ(parseCommandLine(again, {"--", "--trace"}), "unexpected argument '--trace'");
}

// A help flag before "--" wins even after an unknown option, while after "--" it is data.
// "--version" alone asks for the version, but after a command word it is left to that command.
TEST(CommandLine, HelpWinsBeforeTheEndOfOptionsAndVersionComesFirst) {
    EXPECT_EQ(askedFor({"info", "--bogus", "-h"}), Asked::Help);
    EXPECT_EQ(askedFor({"--help"}), Asked::Help);
    EXPECT_EQ(askedFor({"verify", "--", "--help"}), Asked::Run);
    EXPECT_EQ(askedFor({"--version"}), Asked::Version);
    EXPECT_EQ(askedFor({"sample", "--version", "2.00"}), Asked::Run);
    EXPECT_EQ(askedFor({}), Asked::Run);
}

}  // namespace
}  // namespace kvr8::tools
