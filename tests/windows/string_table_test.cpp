/*
 * Checks the string table through its two lookups: tableIds lists every message id, and tableText
 * gives the text for a language and id, or no value. The tests pin the exact set of ids, require
 * both languages to fill each one, compare chosen Japanese texts byte for byte, and check that the
 * file-dialog filters keep their embedded NUL characters.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "windows/string_table.h"

namespace kvr8::windows {
namespace {

TEST(StringTable, HoldsEveryMessageIdInBothLanguages) {
    const std::set<unsigned> expected = {1,   2,   3,   4,   32,  33,  34,  35,  36,  37,  38,  39,  40,  48,
                                         49,  50,  64,  65,  66,  128, 129, 130, 131, 132, 133, 134, 135, 144,
                                         145, 146, 147, 148, 149, 160, 161, 162, 163, 164, 165, 166, 167, 224,
                                         225, 226, 231, 232, 1000, 1001, 1002, 1003, 1004};
    std::size_t count = 0;
    const unsigned* ids = tableIds(&count);
    EXPECT_EQ(std::set<unsigned>(ids, ids + count), expected);
    // Comparing as sets hides duplicates, so only this count check notices an id listed twice.
    EXPECT_EQ(count, expected.size()) << "an id appears twice";
    for (unsigned id : expected) {
        // value_or("") turns a missing entry into an empty text, so a missing id and an empty one
        // fail alike.
        EXPECT_FALSE(tableText(Language::Japanese, id).value_or("").empty()) << id;
        EXPECT_FALSE(tableText(Language::English, id).value_or("").empty()) << id;
    }
    // 5 lies in a gap of the id list, so the lookup must give no value at all rather than an empty
    // text.
    EXPECT_FALSE(tableText(Language::Japanese, 5).has_value());
}

TEST(StringTable, JapaneseTextsAreTheProgramsOwn) {
    EXPECT_EQ(*tableText(Language::Japanese, 65),
              "Y6カードが挿入されている場合は取り外してください。\r\n\r\n実行ボタンをクリックするとバージョンアップを開始します。");
    EXPECT_EQ(*tableText(Language::Japanese, 135),
              "全てのデータファイルが正常に更新されました。\r\nTL-KVR8を再起動します。");
    EXPECT_EQ(*tableText(Language::Japanese, 149), "STEP6: バージョンアップ完了");
    EXPECT_EQ(*tableText(Language::Japanese, 232), "Administrator権限のユーザーでログインして実行してください。");
    EXPECT_EQ(*tableText(Language::Japanese, sid::kWindowCaption), "TL-KVR8 Update Tool");
    EXPECT_EQ(*tableText(Language::Japanese, sid::kExecuteButton), "実行(&E)");
}

TEST(StringTable, FileDialogFiltersKeepTheirNulSeparators) {
    const std::string vdt = *tableText(Language::Japanese, 224);
    // The length argument keeps the embedded NULs; a string built from the literal alone would
    // stop at the first one.
    EXPECT_EQ(vdt, std::string("vdtファイル(*.vdt)\0*.vdt\0すべてのファイル(*.*)\0*.*\0", 63));
    const std::string log = *tableText(Language::Japanese, 226);
    std::size_t parts = 0;
    // Each NUL ends one part of the filter, so counting them counts the parts.
    for (char c : log) parts += c == '\0';
    EXPECT_EQ(parts, 6u);
    EXPECT_EQ(log.back(), '\0');
}

}  // namespace
}  // namespace kvr8::windows
