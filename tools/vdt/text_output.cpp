/*
 * Escapes a byte string for display. Each byte from 0x20 to 0x7E passes through, a backslash is
 * doubled, and every other byte becomes \xNN in upper-case hex.
 */
#include "tools/vdt/text_output.h"

#include <cstdio>

namespace kvr8::vdt {

namespace {
bool isPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

std::string hexEscape(const char* format, unsigned char c) {
    // Eight bytes hold the four characters of \xNN plus the terminator.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, c);
    return escaped;
}
}  // namespace

std::string printable(const std::string& bytes) {
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Doubling the backslash keeps a literal "\x41" in the input apart from an escape the
        // function made.
        if (c == '\\') {
            out += "\\\\";
        } else if (isPrintableAscii(c)) {
            out += ch;
        } else {
            out += hexEscape("\\x%02X", c);
        }
    }
    return out;
}

}  // namespace kvr8::vdt
