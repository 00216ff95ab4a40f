// The scenario language: every action's spelling, its arguments, comments, order, and
// the line number of the first bad line.
#include <gtest/gtest.h>

#include "tools/sim/script.h"

namespace kvr8::sim {
namespace {

// The action one line should give: its time, kind, argument text, and whether "other" followed the
// path.
struct GoodLine {
    const char* text;
    std::uint64_t atMs;
    ActionKind kind;
    const char* argument;
    bool other;
};

class GoodLines : public ::testing::TestWithParam<GoodLine> {};

TEST_P(GoodLines, ParseIntoOneAction) {
    const GoodLine& g = GetParam();
    const ScriptResult r = parseScript(g.text);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.actions.size(), 1u);
    EXPECT_EQ(r.actions[0].atMs, g.atMs);
    EXPECT_EQ(r.actions[0].kind, g.kind);
    EXPECT_EQ(r.actions[0].argument, g.argument);
    EXPECT_EQ(r.actions[0].otherDisk, g.other);
    EXPECT_EQ(r.actions[0].line, 1u);
}

// Tabs, runs of spaces and a trailing CR are accepted. "other" after a mount path sets otherDisk
// and is not part of the argument. A trailing '#' comment is dropped, "none" stays a literal vdt
// argument, and 999999999999999 is accepted while one more digit is refused below.
INSTANTIATE_TEST_SUITE_P(
    Script, GoodLines,
    ::testing::Values(GoodLine{"at 0 plug", 0, ActionKind::Plug, "", false},
                      GoodLine{"at 12000 unplug", 12000, ActionKind::Unplug, "", false},
                      GoodLine{"  at\t2000   press  ", 2000, ActionKind::Press, "", false},
                      GoodLine{"at 5 close", 5, ActionKind::Close, "", false},
                      GoodLine{"at 1 card-in", 1, ActionKind::CardIn, "", false},
                      GoodLine{"at 1 card-out\r", 1, ActionKind::CardOut, "", false},
                      GoodLine{"at 3000 mount /Volumes/CARD", 3000, ActionKind::Mount, "/Volumes/CARD", false},
                      GoodLine{"at 3000 mount /Volumes/STICK other", 3000, ActionKind::Mount, "/Volumes/STICK", true},
                      GoodLine{"at 4000 unmount /Volumes/CARD", 4000, ActionKind::Unmount, "/Volumes/CARD", false},
                      GoodLine{"at 0 locale 0x0409", 0, ActionKind::Locale, "0x0409", false},
                      GoodLine{"at 0 locale ja", 0, ActionKind::Locale, "ja", false},
                      GoodLine{"at 700 pick /tmp/a.vdt", 700, ActionKind::Pick, "/tmp/a.vdt", false},
                      GoodLine{"at 700 cancel # the user changes their mind", 700, ActionKind::Cancel, "", false},
                      GoodLine{"at 9000 vdt /tmp/b.vdt", 9000, ActionKind::Vdt, "/tmp/b.vdt", false},
                      GoodLine{"at 9000 vdt none", 9000, ActionKind::Vdt, "none", false},
                      GoodLine{"at 9000 end-session", 9000, ActionKind::EndSession, "", false},
                      GoodLine{"at 999999999999999 press", 999999999999999ull, ActionKind::Press, "", false}));

struct BadLine {
    const char* text;
    const char* error;  // the message after "line N: "
};

class BadLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadLines, AreRefusedNamingTheLine) {
    // Two good lines and a comment before it: the error names line 4.
    const ScriptResult r = parseScript(std::string("at 0 plug\n# comment\nat 10 press\n") + GetParam().text + "\nat 20 close\n");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.actions.empty());
    EXPECT_EQ(r.error, std::string("line 4: ") + GetParam().error);
}

// Action names are case-sensitive. Times must be plain digits below 1000000000000000. mount
// accepts only the single word "other" after its path, and a locale id containing '/' is refused.
INSTANTIATE_TEST_SUITE_P(
    Script, BadLines,
    ::testing::Values(BadLine{"plug", "expected 'at MS ACTION', found 'plug'"},
                      BadLine{"at", "missing time after 'at'"},
                      BadLine{"at 10", "missing action"},
                      BadLine{"at -1 plug", "bad time '-1' (milliseconds, digits only)"},
                      BadLine{"at 1.5 plug", "bad time '1.5' (milliseconds, digits only)"},
                      BadLine{"at 1000000000000000 plug", "bad time '1000000000000000' (milliseconds, digits only)"},
                      BadLine{"at 10 jump", "unknown action 'jump'"},
                      BadLine{"at 10 PLUG", "unknown action 'PLUG'"},
                      BadLine{"at 10 plug now", "plug takes no arguments"},
                      BadLine{"at 10 press twice", "press takes no arguments"},
                      BadLine{"at 10 mount", "mount needs a path"},
                      BadLine{"at 10 mount /V other disk", "usage: mount PATH [other]"},
                      BadLine{"at 10 mount /V another", "usage: mount PATH [other]"},
                      BadLine{"at 10 unmount", "unmount needs exactly one path"},
                      BadLine{"at 10 pick a b", "pick needs exactly one path"},
                      BadLine{"at 10 vdt", "vdt needs exactly one path"},
                      BadLine{"at 10 locale", "locale needs exactly one id"},
                      BadLine{"at 10 locale ja/en", "bad locale id 'ja/en'"}));

TEST(Script, ANulCharacterIsRefused) {
    const ScriptResult r = parseScript(std::string("at 0 plug\nat 10 press\0x\n", 24));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "line 2: NUL character");
}

TEST(Script, EmptyTextsAndCommentsGiveNoActions) {
    // An empty text, blank lines, comment-only lines and whitespace with CR all parse successfully
    // into no actions.
    for (const char* text : {"", "\n\n", "# only a comment\n   # another\n", "\t \r\n"}) {
        const ScriptResult r = parseScript(text);
        EXPECT_TRUE(r.ok) << text;
        EXPECT_TRUE(r.actions.empty()) << text;
    }
}

TEST(Script, ActionsComeInOrderOfTimeKeepingTheWrittenOrderWithinOneTime) {
    const ScriptResult r = parseScript("at 5000 press\nat 0 plug\nat 5000 close\nat 0 card-in\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.actions.size(), 4u);
    EXPECT_EQ(r.actions[0].kind, ActionKind::Plug);
    EXPECT_EQ(r.actions[1].kind, ActionKind::CardIn);
    EXPECT_EQ(r.actions[2].kind, ActionKind::Press);
    EXPECT_EQ(r.actions[3].kind, ActionKind::Close);
    EXPECT_EQ(r.actions[2].line, 1u);
    EXPECT_EQ(r.actions[3].line, 3u);
}

TEST(Script, ALastLineWithoutLineFeedCounts) {
    // The final line counts even without a line feed.
    const ScriptResult r = parseScript("at 1 plug\nat 2 press");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.actions.size(), 2u);
}

TEST(Script, EveryActionNameReadsBack) {
    // Every argument-less action's name, as actionName prints it, parses back to the same kind.
    for (ActionKind k : {ActionKind::Plug, ActionKind::Unplug, ActionKind::Press, ActionKind::Close,
                         ActionKind::CardIn, ActionKind::CardOut, ActionKind::Cancel}) {
        const ScriptResult r = parseScript(std::string("at 0 ") + actionName(k));
        ASSERT_TRUE(r.ok) << actionName(k);
        EXPECT_EQ(r.actions.at(0).kind, k);
    }
}

}  // namespace
}  // namespace kvr8::sim
