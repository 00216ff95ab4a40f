// The real resources of KVR8Update.exe and its English module, as the program loads
// them: every id of the table from the program, every id from KVR8Update.ENU in English,
// the choice of the module by locale, the process manifest, the tables' languages, the
// version of both files and the program's icon. The test finds both files
// beside itself (the build copies them there).
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resource_ids.h"
#include "version.h"

#include "windows/program.h"
#include "tests/win32/beside_test.h"
#include "windows/string_table.h"
#include "windows/win32/win32_platform.h"

namespace kvr8::windows::win32 {
namespace {

// A system of the given locale whose program is the built KVR8Update.exe.
class LocalePlatform : public Win32Platform {
public:
    // Only the locale and the program's file name are replaced. Every other call, string loading
    // included, goes to the real Win32 platform, so ChooseLanguage works from the built program's
    // path.
    LocalePlatform(std::uint16_t locale, std::string program) : locale_(locale), program_(std::move(program)) {}
    std::uint16_t getSystemDefaultLCID() override { return locale_; }
    std::string moduleFileName() override { return program_; }

private:
    // Returned as the system default LCID, a 16-bit value such as 0x0411.
    std::uint16_t locale_;
    std::string program_;
};

// Every id that tableIds lists must load, and must load exactly the text tableText gives for that
// language. An id outside the table, 999 here, must load nothing. A failing ASSERT ends only this
// helper, not the test that calls it.
void expectWholeTable(Win32Platform& platform, Language language) {
    std::size_t count = 0;
    const unsigned* ids = tableIds(&count);
    // The lower bound keeps an empty or cut-short id list from passing with nothing checked.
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
    // Japanese and Chinese (PRC) keep the built-in table, while US English and 0x0407 (German)
    // pick the English module. The module is also found under the shorter name. With no module
    // beside the program the answer is false, even for English.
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
        // Once English is chosen, loadString on the same platform reads the module, so the English
        // button caption shows the module was really loaded and not only chosen.
        if (c.english) {
            EXPECT_EQ(platform.loadString(sid::kExecuteButton).value_or(""), "&Execute");
        }
    }
}

TEST(Win32Resources, ManifestAsksForAdministratorAndCommonControls6) {
    HMODULE program = LoadLibraryExA(besideTest("KVR8Update.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    // Type 24 is RT_MANIFEST, and name 1 is the manifest the loader applies when the process
    // starts.
    HRSRC found = FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(program, found);
    const char* bytes = static_cast<const char*>(LockResource(loaded));
    // Resource data have no terminating zero, so the string takes its length from SizeofResource.
    const std::string manifest(bytes, SizeofResource(program, found));
    // Each part is searched for as one substring, so the order and spacing of attributes inside it
    // must match the manifest text exactly.
    for (const char* part :
         {"name=\"KVR8Update\" version=\"1.0.0.0\" processorArchitecture=\"X86\"", "<description>R6UrezeDedi</description>",
          "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
          "level=\"requireAdministrator\" uiAccess=\"false\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    FreeLibrary(program);
}

// EnumResourceLanguagesW calls this once for each language of the resource. The LONG_PTR carries
// the set to fill, and returning TRUE keeps the enumeration going.
BOOL CALLBACK addLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found) {
    reinterpret_cast<std::set<LANGID>*>(found)->insert(language);
    return TRUE;
}

// The languages in which a module holds the string-table block of `id`.
std::set<LANGID> tableLanguages(HMODULE module, unsigned id) {
    std::set<LANGID> languages;
    // String tables are RT_STRING (6) blocks of 16 strings, and an id lies in block id / 16 + 1.
    // For example, id 163 lies in block 11 together with ids 160 to 175.
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(id / 16 + 1), addLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

TEST(Win32Resources, EachTableIsTaggedWithItsLanguage) {
    struct Case {
        const char* file;
        LANGID language;
    };
    for (const Case& c : {Case{"KVR8Update.exe", 0x0411}, Case{"KVR8Update.ENU", 0x0409}}) {
        HMODULE module = LoadLibraryExA(besideTest(c.file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr) << c.file;
        std::size_t count = 0;
        const unsigned* ids = tableIds(&count);
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(tableLanguages(module, ids[i]), std::set<LANGID>{c.language}) << c.file << " id " << ids[i];
        FreeLibrary(module);
    }
}

std::wstring versionString(const std::vector<char>& info, const wchar_t* block, const wchar_t* name) {
    // A block name such as 041104B0 joins the language 0x0411 with the code page 0x04B0 (UTF-16).
    const std::wstring path = std::wstring(L"\\StringFileInfo\\") + block + L"\\" + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
    // For a string value, VerQueryValueW counts characters including the terminating zero, hence
    // length - 1. A missing value gives an empty string, which then fails the comparison.
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
}

TEST(Win32Resources, BothFilesCarryTheProjectsVersion) {
    struct Case {
        const char* file;
        const wchar_t* block;
        const wchar_t* description;
        DWORD fileType;
    };
    // The empty wide literal turns the macro's narrow literal into a wide one by concatenation.
    const std::wstring version = L"" KVR8_VERSION_TEXT;
    for (const Case& c : {Case{"KVR8Update.exe", L"041104B0", L"TL-KVR8 Update Tool", 1},
                          Case{"KVR8Update.ENU", L"040904B0", L"TL-KVR8 Update Tool English resources", 2}}) {
        const std::string path = besideTest(c.file);
        DWORD handle = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
        ASSERT_GT(size, 0u) << c.file;
        std::vector<char> info(size);
        ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data())) << c.file;
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) << c.file;
        // The fixed block holds major and minor in the high DWORD and the patch in the high word
        // of the low DWORD. For example, 1.2.3 gives 0x00010002 and 0x00030000.
        EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(KVR8_VERSION_MAJOR << 16 | KVR8_VERSION_MINOR));
        EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(KVR8_VERSION_PATCH << 16));
        EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        // 1 is VFT_APP for the program, and 2 is VFT_DLL for the language module.
        EXPECT_EQ(fixed->dwFileType, c.fileType);
        EXPECT_TRUE(versionString(info, c.block, L"FileDescription") == c.description) << c.file;
        EXPECT_TRUE(versionString(info, c.block, L"ProductName") == L"TL-KVR8 Update Tool") << c.file;
        EXPECT_TRUE(versionString(info, c.block, L"FileVersion") == version) << c.file;
        EXPECT_TRUE(versionString(info, c.block, L"ProductVersion") == version) << c.file;
    }
}

TEST(Win32Resources, ProgramCarriesItsIconInEverySize) {
    HMODULE program = LoadLibraryExA(besideTest("KVR8Update.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(FindResourceW(program, MAKEINTRESOURCEW(KVR8_ICON_ID), MAKEINTRESOURCEW(14)), nullptr);  // RT_GROUP_ICON
    for (int size : {16, 24, 32, 48, 256}) {
        HICON icon = static_cast<HICON>(LoadImageW(program, MAKEINTRESOURCEW(KVR8_ICON_ID), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info = {};
        // GetIconInfo hands back bitmaps that the caller owns, which is why both are deleted
        // below.
        ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
        BITMAP bitmap = {};
        // A monochrome icon has no color bitmap, so its mask is measured instead.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    FreeLibrary(program);
}

}  // namespace
}  // namespace kvr8::windows::win32
