/*
 * Parses a tool's arguments with CLI11 and turns its complaints into the tools' own short
 * messages. parseCommandLine first makes every app and nested subcommand accept extras, so unknown
 * words are kept rather than thrown. It then parses and rewrites argument-mismatch errors, and
 * finally asks strayArgument for the first word nothing took. askedFor looks only at the raw
 * arguments, before any parsing.
 */
#include "tools/common/command_line.h"

#include <algorithm>

namespace kvr8::tools {
namespace {

// Recurses so that every nested subcommand also keeps unknown arguments as extras instead of
// failing the parse.
void allowExtras(CLI::App& app) {
    app.allow_extras();
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) allowExtras(*sub);
}

// A lone "-" is not treated as an option, because the test needs a character after the dash.
bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The first argument no option or operand took, in the words of the app it reached.
std::string strayArgument(CLI::App& app, bool topLevel) {
    // Subcommands are searched first, so a stray word is reported in the words of the innermost
    // app that reached it.
    for (CLI::App* sub : app.get_subcommands()) {
        const std::string inner = strayArgument(*sub, false);
        if (!inner.empty()) return inner;
    }
    bool operands = false;  // after "--"
    for (const std::string& arg : app.remaining(false)) {
        // Only the first "--" switches to operands; a second "--" is itself reported as an
        // unexpected argument.
        if (arg == "--" && !operands) {
            operands = true;
            continue;
        }
        const std::string where = topLevel ? "" : " for " + app.get_name();
        // Only the part before '=' is named, so "--bogus=3" is reported as unknown option
        // '--bogus'.
        if (!operands && looksLikeOption(arg)) return "unknown option '" + arg.substr(0, arg.find('=')) + "'" + where;
        // In an app that has subcommands, a plain word at the top level is taken as a mistyped
        // command name.
        if (topLevel && !app.get_subcommands([](CLI::App*) { return true; }).empty())
            return "unknown command '" + arg + "'";
        return "unexpected argument '" + arg + "'" + where;
    }
    return {};
}

std::string optionName(std::string name) {
    // Cuts the CLI11 message at its first colon or space, so a message starting "out: ..." yields
    // "out", which becomes "--out"; a name that already starts with '-' is kept as it is.
    name = name.substr(0, name.find_first_of(": "));
    return looksLikeOption(name) ? name : "--" + name;
}

}  // namespace

Asked askedFor(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        // Words after "--" are operands, so a "-h" there asks for nothing.
        if (arg == "--") break;
        if (arg == "-h" || arg == "--help") return Asked::Help;
    }
    // --version counts only as the very first argument, and help found anywhere before "--" wins
    // over it.
    return !args.empty() && args[0] == "--version" ? Asked::Version : Asked::Run;
}

std::string parseCommandLine(CLI::App& app, const std::vector<std::string>& args) {
    allowExtras(app);
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string what = e.what();
        if (what.find("flag override") != std::string::npos) return optionName(what) + " takes no value";
        const auto required = what.find(" required "), missing = what.rfind(" missing");
        if (required != std::string::npos && missing != std::string::npos && missing > required) {
            // "NAME: 1 required TYPE missing": a type named in words ("a file") is said.
            const std::string type = what.substr(required + 10, missing - required - 10);
            // A lowercase letter marks a type named in words such as "a file"; an upper-case type
            // name such as "TEXT" is said as "a value".
            const bool words = std::any_of(type.begin(), type.end(), [](char c) { return c >= 'a' && c <= 'z'; });
            return optionName(what) + " needs " + (words ? type : "a value");
        }
        return what;
    } catch (const CLI::ParseError& e) {
        return e.what();
    }
    // Parsing went through, but a leftover word is still an error; an empty result means none was
    // left.
    return strayArgument(app, true);
}

}  // namespace kvr8::tools
