// Texts in JSON: valid UTF-8 unchanged, anything else marked byte by byte and kept whole
// in KEY_hex.
#include <gtest/gtest.h>

#include "tools/common/json_text.h"

namespace kvr8::tools {
namespace {

// shown is the member's text when bytes is invalid: each bad byte becomes one U+FFFD.
struct Text {
    const char* name;
    std::string bytes;
    bool valid;
    std::string shown;  // what the member holds when not valid
};

class Texts : public ::testing::TestWithParam<Text> {};

TEST_P(Texts, AreKeptOrMarked) {
    const Text& t = GetParam();
    EXPECT_EQ(isValidUtf8(t.bytes), t.valid);
    Json object;
    putText(object, "version", t.bytes);
    if (t.valid) {
        EXPECT_EQ(object["version"], t.bytes);
        EXPECT_FALSE(object.contains("version_hex"));
        return;
    }
    EXPECT_EQ(object["version"], t.shown);
    std::string hex;
    // Expected hex is two lower-case digits per byte, high nibble first: 0xC0 gives "c0", and
    // "\xC0\x80" gives "c080".
    for (unsigned char c : t.bytes) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    EXPECT_EQ(object["version_hex"], hex);
    EXPECT_NO_THROW(object.dump());  // what is written is valid UTF-8
}

// U+FFFD encoded in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

// One replacement per bad byte: an overlong pair gives two, a surrogate's three bytes give three,
// and a cut-short sequence gives one for each byte present. NUL and control bytes count as valid.
INSTANTIATE_TEST_SUITE_P(
    JsonText, Texts,
    ::testing::Values(Text{"ascii", "2.00", true, ""}, Text{"empty", "", true, ""},
                      Text{"katakana", "\xE3\x83\x90\xE3\x83\xBC", true, ""},
                      Text{"two_byte", "\xC3\xA9t\xC3\xA9", true, ""},
                      Text{"four_byte", "\xF0\x9F\x92\xBE", true, ""},
                      Text{"control", std::string("a\0b\x01", 4), true, ""},
                      Text{"latin1", "\xE9t\xE9", false, kReplacement + "t" + kReplacement},
                      Text{"overlong", "\xC0\x80", false, kReplacement + kReplacement},
                      Text{"surrogate", "\xED\xA0\x80", false, kReplacement + kReplacement + kReplacement},
                      Text{"cut_short", "ab\xE3\x83", false, "ab" + kReplacement + kReplacement},
                      Text{"beyond_unicode", "\xF4\x90\x80\x80", false,
                           kReplacement + kReplacement + kReplacement + kReplacement},
                      Text{"stray_continuation", "\x80" "1.0", false, kReplacement + "1.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// No spaces, members in the order they were set rather than sorted, and a single line feed at the
// end.
TEST(JsonText, LinesAreCompactAndEndInALineFeed) {
    Json object;
    object["type"] = "drive";
    object["os"] = 0;
    EXPECT_EQ(jsonLine(object), "{\"type\":\"drive\",\"os\":0}\n");
}

}  // namespace
}  // namespace kvr8::tools
