// The real resources of KVR8Update.exe and its English module, as the program loads
// them: every id of the table from the program, every id from KVR8Update.ENU in English,
// the choice of the module by locale, and the process manifest. The test finds both files
// beside itself (the build copies them there).
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "windows/program.h"
#include "windows/string_table.h"
#include "windows/win32/win32_platform.h"

namespace kvr8::windows::win32 {
namespace {

std::string besideTest(const std::string& name) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of('\\') + 1) + name;
}

// A system of the given locale whose program is the built KVR8Update.exe.
class LocalePlatform : public Win32Platform {
public:
    LocalePlatform(std::uint16_t locale, std::string program) : locale_(locale), program_(std::move(program)) {}
    std::uint16_t getSystemDefaultLCID() override { return locale_; }
    std::string moduleFileName() override { return program_; }

private:
    std::uint16_t locale_;
    std::string program_;
};

void expectWholeTable(Win32Platform& platform, Language language) {
    std::size_t count = 0;
    const unsigned* ids = tableIds(&count);
    ASSERT_GE(count, 50u);
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<std::string> text = platform.loadString(ids[i]);
        ASSERT_TRUE(text.has_value()) << "id " << ids[i];
        EXPECT_EQ(*text, tableText(language, ids[i]).value()) << "id " << ids[i];
    }
    EXPECT_FALSE(platform.loadString(999).has_value());
}

TEST(Win32Resources, ProgramHoldsTheWholeJapaneseTable) {
    Win32Platform platform;
    // The program's own file, loaded as data the way a language module is.
    ASSERT_TRUE(platform.loadLanguageModule(besideTest("KVR8Update.exe")));
    expectWholeTable(platform, Language::Japanese);
}

TEST(Win32Resources, EnglishModuleHoldsTheWholeEnglishTable) {
    Win32Platform platform;
    ASSERT_TRUE(platform.loadLanguageModule(besideTest("KVR8Update.ENU")));
    expectWholeTable(platform, Language::English);
}

TEST(Win32Resources, LocaleChoosesTheModule) {
    struct Case {
        std::uint16_t locale;
        std::string program;
        bool english;
    };
    const Case cases[] = {
        {kLocaleJapanese, besideTest("KVR8Update.exe"), false},
        {kLocaleChinesePrc, besideTest("KVR8Update.exe"), false},
        {kLocaleEnglishUs, besideTest("KVR8Update.exe"), true},
        {0x0407, besideTest("KVR8Update.exe"), true},
        {kLocaleEnglishUs, besideTest("KVR8UpdateShort.exe"), true},  // only KVR8UpdateShort.EN beside it
        {kLocaleEnglishUs, besideTest("NoSuchProgram.exe"), false},   // no module beside it
    };
    for (const Case& c : cases) {
        LocalePlatform platform(c.locale, c.program);
        EXPECT_EQ(ChooseLanguage(platform), c.english) << std::hex << c.locale;
        if (c.english) {
            EXPECT_EQ(platform.loadString(sid::kExecuteButton).value_or(""), "&Execute");
        }
    }
}

TEST(Win32Resources, ManifestAsksForAdministratorAndCommonControls6) {
    HMODULE program = LoadLibraryExA(besideTest("KVR8Update.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(program, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    const std::string manifest(bytes, SizeofResource(program, found));
    for (const char* part :
         {"name=\"KVR8Update\" version=\"1.0.0.0\" processorArchitecture=\"X86\"", "<description>R6UrezeDedi</description>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "level=\"requireAdministrator\" uiAccess=\"false\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    FreeLibrary(program);
}

}  // namespace
}  // namespace kvr8::windows::win32
