/*
 * Parses the localised strings format into a sorted key-to-value map with a hand-written scanner.
 * skip passes over blanks and comments, quoted reads one string with its escapes, and parseStrings
 * alternates them through key, '=', value and ';' until the text ends.
 */
#include "mac/sim/strings_file.h"

#include <cctype>

namespace kvr8::mac::sim {

namespace {

// Loops because blanks and comments may alternate; an unclosed block comment, or a last line
// comment without a line feed, consumes the rest of the text.
void skip(const std::string& s, std::size_t& i) {
    for (;;) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        if (s.compare(i, 2, "/*") == 0) {
            const auto end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 2;
        } else if (s.compare(i, 2, "//") == 0) {
            const auto end = s.find('\n', i);
            i = end == std::string::npos ? s.size() : end + 1;
        } else {
            return;
        }
    }
}

std::optional<std::string> quoted(const std::string& s, std::size_t& i) {
    if (i >= s.size() || s[i] != '"') return std::nullopt;
    std::string out;
    for (++i; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            return out;
        }
        // Any other escaped character stands for itself, so \" adds a quote without ending the
        // string.
        if (c == '\\' && i + 1 < s.size()) {
            const char e = s[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
        } else {
            out += c;
        }
    }
    // Reached when the text ends before the closing quote.
    return std::nullopt;
}

}  // namespace

std::optional<StringsTable> parseStrings(const std::string& text, std::string* error) {
    StringsTable table;
    std::size_t i = 0;
    // A UTF-8 byte-order mark is allowed.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    auto fail = [&](const char* why) -> std::optional<StringsTable> {
        if (error) *error = std::string(why) + " at offset " + std::to_string(i);
        return std::nullopt;
    };
    for (;;) {
        skip(text, i);
        // Empty input, or input of only blanks and comments, gives an empty table.
        if (i >= text.size()) return table;
        auto key = quoted(text, i);
        if (!key) return fail("expected a quoted key");
        skip(text, i);
        if (i >= text.size() || text[i] != '=') return fail("expected '='");
        ++i;
        skip(text, i);
        auto value = quoted(text, i);
        if (!value) return fail("expected a quoted value");
        skip(text, i);
        if (i >= text.size() || text[i] != ';') return fail("expected ';'");
        ++i;
        // A key seen twice keeps its last value.
        table[*key] = *value;
    }
}

}  // namespace kvr8::mac::sim
