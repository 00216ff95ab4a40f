// The bundle's own resources, read the way the stand-in bundle reads them, and the
// formats of those files.
#include "mac/localization_keys.h"
#include "mac/settings_keys.h"
#include "mac/sim/plist.h"
#include "mac/sim/strings_file.h"
#include "mac_fixture.h"

namespace kvr8::mac::test {
namespace {

TEST(Resources, EveryKeyHasATextInEveryLanguage) {
    // The same checks run on each language's strings file, read straight from the resources
    // directory.
    for (const char* language : {"en.lproj", "ja.lproj"}) {
        std::string error;
        const auto table = sim::parseStrings(readSourceFile(std::string(language) + "/Localizable.strings"), &error);
        // ASSERT ends the test here, because a failed parse leaves no table to search.
        ASSERT_TRUE(table) << language << ": " << error;
        for (const char* key : keys::all) {
            auto it = table->find(key);
            ASSERT_NE(it, table->end()) << language << " lacks " << key;
            EXPECT_FALSE(it->second.empty()) << language << " " << key;
        }
        // The size check rejects any key in the file that keys::all does not list.
        EXPECT_EQ(table->size(), std::size(keys::all)) << language << " has keys nothing uses";
    }
}

// The shipped service-mode entry must exist but hold a value other than the enabling one. The file
// name must equal kVdtName, and the interval is stored as a real.
TEST(Resources, InfoPlistNamesTheFileTheIntervalAndKeepsServiceModeOff) {
    std::string error;
    const auto info = sim::parsePlist(readSourceFile("Info.plist"), &error);
    ASSERT_TRUE(info) << error;
    EXPECT_EQ(info->at(settings::kVerupFileKey), PropertyValue{std::string("KVR8Update.vdt")});
    EXPECT_EQ(info->at(settings::kTxIntervalKey), PropertyValue{0.001});
    ASSERT_TRUE(info->count(settings::kServiceModeKey));
    EXPECT_NE(info->at(settings::kServiceModeKey), PropertyValue{std::string(settings::kServiceModeValue)});
    EXPECT_EQ(info->at("CFBundleExecutable"), PropertyValue{std::string("KVR8UpdateMac")});
}

// Entities are decoded and <string/> is empty. The array, including its nested dict, is skipped
// with no "list" entry, yet parsing goes on, and the hex 0x10 after it reads as 16.
TEST(PlistFormat, ValuesAndSkippedContainers) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "x">
<plist version="1.0"><dict>
  <!-- a comment -->
  <key>s</key><string>a &amp; b &lt;c&gt;</string>
  <key>empty</key><string/>
  <key>i</key><integer>-12</integer>
  <key>r</key><real>0.25</real>
  <key>t</key><true/>
  <key>f</key><false/>
  <key>list</key><array><string>x</string><dict><key>k</key><integer>1</integer></dict></array>
  <key>after</key><integer>0x10</integer>
</dict></plist>)";
    std::string error;
    const auto d = sim::parsePlist(text, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->at("s"), PropertyValue{std::string("a & b <c>")});
    EXPECT_EQ(d->at("empty"), PropertyValue{std::string()});
    EXPECT_EQ(d->at("i"), PropertyValue{std::int64_t{-12}});
    EXPECT_EQ(d->at("r"), PropertyValue{0.25});
    EXPECT_EQ(d->at("t"), PropertyValue{true});
    EXPECT_EQ(d->at("f"), PropertyValue{false});
    EXPECT_FALSE(d->count("list"));
    EXPECT_EQ(d->at("after"), PropertyValue{std::int64_t{16}});
}

TEST(PlistFormat, BrokenTextIsRefused) {
    // The cases are: empty text, a root that is not a dict, a non-numeric integer, an unterminated
    // string, a value without a key, and an unclosed array. Each must fail and leave a non-empty
    // error.
    for (const std::string text : {"", "<plist><array></array></plist>", "<dict><key>a</key><integer>x</integer></dict>",
                                   "<dict><key>a</key><string>unterminated", "<dict><string>no key</string></dict>",
                                   "<dict><key>a</key><array><string>x</string>"}) {
        std::string error;
        EXPECT_FALSE(sim::parsePlist(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(StringsFormat, PairsCommentsAndEscapes) {
    const std::string text = "\xEF\xBB\xBF/* header */\n\"a\" = \"one\";\n// line\n\"b\"=\"two \\\"q\\\"\\n\\\\\" ;\n";
    const auto t = sim::parseStrings(text);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("a"), "one");
    EXPECT_EQ(t->at("b"), "two \"q\"\n\\");
    // The cases are a missing semicolon, a missing "=", an unquoted key and an unterminated value.
    for (const std::string bad : {"\"a\" = \"x\"", "\"a\" \"x\";", "a = \"x\";", "\"a\" = \"x;"}) {
        std::string error;
        EXPECT_FALSE(sim::parseStrings(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kvr8::mac::test
