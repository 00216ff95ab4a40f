/*
 * Walks a text one UTF-8 sequence at a time with sequenceAt, which both isValidUtf8 and putText
 * use, so they agree on exactly which bytes break a text. putText stores a valid text as it is.
 * Otherwise it stores a repaired copy plus the raw bytes in hex.
 */
#include "tools/common/json_text.h"

#include <cstddef>
#include <cstdint>

namespace kvr8::tools {
namespace {

// The length of the valid UTF-8 sequence that starts at `at`, or 0 when none does there.
std::size_t sequenceAt(const std::string& s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b = byte(at);
    if (b < 0x80) return 1;
    std::size_t length = 0;
    // The narrowed second-byte ranges reject overlong forms (lead E0 and F0), surrogates (ED) and
    // code points above U+10FFFF (F4).
    std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b == 0xE0) length = 3, low = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC) length = 3;
    else if (b == 0xED) length = 3, high = 0x9F;  // no surrogates
    else if (b >= 0xEE && b <= 0xEF) length = 3;
    else if (b == 0xF0) length = 4, low = 0x90;
    else if (b >= 0xF1 && b <= 0xF3) length = 4;
    else if (b == 0xF4) length = 4, high = 0x8F;
    else return 0;
    // A sequence cut short by the end of the text is invalid, and no byte past the end is read.
    if (at + length > s.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

bool isValidUtf8(const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = sequenceAt(bytes, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

void putText(Json& object, const std::string& key, const std::string& bytes) {
    if (isValidUtf8(bytes)) {
        object[key] = bytes;
        return;
    }
    std::string text, hex;
    static const char digits[] = "0123456789abcdef";
    for (const char c : bytes) {
        // High nibble first, so the byte 0xE3 becomes "e3".
        hex += digits[static_cast<std::uint8_t>(c) >> 4];
        hex += digits[static_cast<std::uint8_t>(c) & 0xF];
    }
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = sequenceAt(bytes, at);
        // Only the byte at `at` is replaced, and the scan resumes at the next one: a trailing E3
        // 81 gives two U+FFFD, one for the cut lead byte and one for the lone continuation byte.
        if (n == 0) {
            text += "\xEF\xBF\xBD";
            ++at;
        } else {
            text.append(bytes, at, n);
            at += n;
        }
    }
    object[key] = text;
    // The hex copy covers every byte of the text, not just the broken ones.
    object[key + "_hex"] = hex;
}

// dump() with no indent gives compact output on one line.
std::string jsonLine(const Json& value) { return value.dump() + "\n"; }

}  // namespace kvr8::tools
