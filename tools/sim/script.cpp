/*
 * Parses the scenario script's text into a list of actions ordered by time. parseScript splits the
 * text at newlines, counts lines, rejects NUL bytes, cuts each line into words and hands every
 * non-empty word list to parseLine, which checks the "at MS ACTION" form and each action's
 * arguments. The first error ends parsing, clears the actions gathered so far and is prefixed with
 * its line number. On success a stable sort orders the actions by time, keeping lines of one time
 * in written order. The kSpellings table serves both parseLine and actionName.
 */
#include "tools/sim/script.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace kvr8::sim {
namespace {

struct Spelling {
    const char* name;
    ActionKind kind;
};
// Both directions read this one table: a kind without an entry cannot be written in a script and
// actionName shows it as "?".
constexpr Spelling kSpellings[] = {
    {"plug", ActionKind::Plug},       {"unplug", ActionKind::Unplug},   {"press", ActionKind::Press},
    {"close", ActionKind::Close},     {"mount", ActionKind::Mount},     {"unmount", ActionKind::Unmount},
    {"card-in", ActionKind::CardIn},  {"card-out", ActionKind::CardOut}, {"locale", ActionKind::Locale},
    {"pick", ActionKind::Pick},       {"cancel", ActionKind::Cancel},   {"vdt", ActionKind::Vdt},
    {"end-session", ActionKind::EndSession},
};

// Blank-separated words up to a word that starts a comment.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // A '#' starts a comment only at the start of a word: "at 5 press # now" gives at, 5,
        // press, while "press#x" stays one word.
        if (i >= line.size() || line[i] == '#') break;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool parseMillis(const std::string& text, std::uint64_t& ms) {
    // Digits only, no sign or blanks; 15 digits keep the value below 10^15 ms, which still fits in
    // 64 bits after conversion to microseconds.
    if (text.empty() || text.size() > 15) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    ms = value;
    return true;
}

bool plainId(const std::string& text) {
    // Ids such as "en-US" or "pt_BR" pass; a dot, slash or blank is refused.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// The action of one line's words, or an error without the line number.
std::string parseLine(const std::vector<std::string>& w, Action& action) {
    // w is never empty here, since parseScript skips lines without words, so w[0] is safe.
    if (w[0] != "at") return "expected 'at MS ACTION', found '" + w[0] + "'";
    if (w.size() < 2 || !parseMillis(w[1], action.atMs))
        return w.size() < 2 ? std::string("missing time after 'at'") : "bad time '" + w[1] + "' (milliseconds, digits only)";
    if (w.size() < 3) return "missing action";
    const Spelling* spelling = nullptr;
    for (const Spelling& s : kSpellings)
        if (w[2] == s.name) spelling = &s;
    if (!spelling) return "unknown action '" + w[2] + "'";
    action.kind = spelling->kind;
    const std::size_t args = w.size() - 3;
    switch (action.kind) {
        case ActionKind::Mount:
            if (args == 0) return "mount needs a path";
            // With two arguments w has five words, so w[4] exists; "mount /Volumes/X other" sets
            // otherDisk.
            if (args > 2 || (args == 2 && w[4] != "other")) return "usage: mount PATH [other]";
            action.argument = w[3];
            action.otherDisk = args == 2;
            return {};
        case ActionKind::Unmount:
        case ActionKind::Pick:
        case ActionKind::Vdt:
            if (args != 1) return std::string(spelling->name) + " needs exactly one path";
            action.argument = w[3];
            return {};
        case ActionKind::Locale:
            if (args != 1) return "locale needs exactly one id";
            if (!plainId(w[3])) return "bad locale id '" + w[3] + "'";
            action.argument = w[3];
            return {};
        // Plug, unplug, press, close, card-in, card-out, cancel and end-session take no arguments.
        default:
            if (args != 0) return std::string(spelling->name) + " takes no arguments";
            return {};
    }
}

}  // namespace

const char* actionName(ActionKind kind) {
    for (const Spelling& s : kSpellings)
        if (s.kind == kind) return s.name;
    return "?";
}

ScriptResult parseScript(const std::string& text) {
    ScriptResult result;
    unsigned lineNumber = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // A final newline leaves pos at the text's end, so no extra empty line is counted; a '\r'
        // before it is blank to isspace, so CRLF text parses the same.
        pos = end + 1;
        ++lineNumber;
        // NUL is refused before splitting into words, whatever the line holds besides.
        if (line.find('\0') != std::string::npos) {
            result.error = "line " + std::to_string(lineNumber) + ": NUL character";
            result.actions.clear();
            return result;
        }
        const auto w = words(line);
        if (w.empty()) continue;
        Action action;
        action.line = lineNumber;
        const std::string error = parseLine(w, action);
        if (!error.empty()) {
            result.error = "line " + std::to_string(lineNumber) + ": " + error;
            result.actions.clear();
            return result;
        }
        result.actions.push_back(std::move(action));
    }
    // Stable, so that "at 0 plug" written before "at 0 press" keeps that order.
    std::stable_sort(result.actions.begin(), result.actions.end(),
                     [](const Action& a, const Action& b) { return a.atMs < b.atMs; });
    result.ok = true;
    return result;
}

}  // namespace kvr8::sim
