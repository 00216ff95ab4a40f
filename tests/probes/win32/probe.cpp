// A probe of the Win32 platform as the MinGW cross build and Wine give it to us; not the
// program. It proves three things the Windows program relies on:
//   - UTF-8 .rc string tables come out as the right UTF-16 texts (LoadStringW);
//   - a resource-only language module beside the program loads as a data file and serves
//     its own texts for the same ids;
//   - the process manifest is honoured (version 6 of the common controls is the one loaded);
//   - a window draws Japanese labels in the "ＭＳ Ｐゴシック" font (substituted in the test
//     prefix) at the program's pixel sizes.
//
//   kvr8_win32_probe --check         compare the resources with the expected texts (exit 0/1)
//   kvr8_win32_probe --show <ms>     show the window; print "shown" once it is drawn and
//                                    close it after <ms> milliseconds
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum StringId : UINT {
#define PROBE_STRING(symbol, id, text) symbol = id,
#include "probe_strings.inc"
#undef PROBE_STRING
};

// The program's texts are 512-character buffers: the probe reads them the same way.
std::wstring loadText(HMODULE module, UINT id) {
    wchar_t buffer[512] = {};
    const int length = LoadStringW(module, id, buffer, 512);
    return std::wstring(buffer, length > 0 ? length : 0);
}

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], size,
                        nullptr, nullptr);
    return utf8;
}

// The language module is the program's file name with its extension replaced by the
// language's abbreviation, loaded as data only: its code (it has none) never runs.
HMODULE loadLanguageModule(const char* abbreviation) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    char* dot = std::strrchr(path, '.');
    char* slash = std::strrchr(path, '\\');
    if (dot == nullptr || (slash != nullptr && dot < slash)) return nullptr;
    if (static_cast<size_t>(dot - path) + 1 + std::strlen(abbreviation) >= MAX_PATH) return nullptr;
    std::strcpy(dot + 1, abbreviation);
    return LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// Where this process's common controls come from: with the manifest's dependency applied,
// the side-by-side assembly of version 6 (on Windows and in Wine alike), otherwise
// system32. Wine's DllGetVersion says 5 either way, so the path is what tells.
std::string commonControlsPath() {
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    if (comctl == nullptr) return {};
    char path[MAX_PATH] = {};
    GetModuleFileNameA(comctl, path, MAX_PATH);
    FreeLibrary(comctl);
    return path;
}

bool isCommonControlsVersion6(std::string path) {
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path.find("\\winsxs\\x86_microsoft.windows.common-controls_") != std::string::npos &&
           path.find("_6.0.") != std::string::npos;
}

int check() {
    struct Case {
        const char* where;
        HMODULE module;
        UINT id;
        std::wstring expected;
    };
    const HMODULE self = GetModuleHandleW(nullptr);
    const HMODULE english = loadLanguageModule("ENU");
    if (english == nullptr) {
        std::printf("FAIL language module: not loaded (error %lu)\n", GetLastError());
        return 1;
    }
    const Case cases[] = {
        {"built-in", self, IDS_STEP1,
         L"STEP1: \u52D5\u4F5C\u30E2\u30FC\u30C9\u5207\u308A\u66FF\u3048"},
        {"built-in", self, IDS_MESSAGE,
         L"TL-KVR8\u3068PC\u3092USB\u30B1\u30FC\u30D6\u30EB\u3067\u63A5\u7D9A\u3057\u3066"
         L"\u304F\u3060\u3055\u3044\u3002"},
        {"language module", english, IDS_STEP1, L"STEP1: Switch the operating mode"},
        {"language module", english, IDS_STEP6, L"STEP6: Update complete"},
    };
    int failures = 0;
    for (const Case& c : cases) {
        const std::wstring text = loadText(c.module, c.id);
        const bool ok = text == c.expected;
        failures += ok ? 0 : 1;
        std::printf("%s %s %u: \"%s\"\n", ok ? "ok  " : "FAIL", c.where, c.id, toUtf8(text).c_str());
    }
    FreeLibrary(english);

    const std::string comctl = commonControlsPath();
    const bool manifestOk = isCommonControlsVersion6(comctl);
    failures += manifestOk ? 0 : 1;
    std::printf("%s manifest: common controls from %s\n", manifestOk ? "ok  " : "FAIL",
                comctl.c_str());

    const int total = static_cast<int>(sizeof cases / sizeof cases[0]) + 1;
    std::printf("%d passed, %d failed\n", total - failures, failures);
    return failures == 0 ? 0 : 1;
}

// --- the window -------------------------------------------------------------------------

constexpr int kClientWidth = 556;
constexpr int kClientHeight = 208;
constexpr int kStepCount = 6;
constexpr UINT_PTR kShownTimer = 1;
constexpr UINT_PTR kCloseTimer = 2;
constexpr UINT kShownDelayMs = 300;  // lets the X server show what Wine drew

struct Window {
    HWND steps[kStepCount] = {};
    HWND english = nullptr;
    HWND message = nullptr;
    HFONT stepFont = nullptr;
    HFONT stepBoldFont = nullptr;
    HFONT messageFont = nullptr;
    HBRUSH white = nullptr;
    UINT closeAfterMs = 0;
};
Window g_window;

HFONT createFont(int pixelHeight, int weight) {
    static const wchar_t kFace[] = L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
    return CreateFontW(-pixelHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, kFace);
}

HWND createChild(HWND parent, const wchar_t* cls, DWORD style, DWORD exStyle, int x, int y, int w,
                 int h, const std::wstring& text, HFONT font) {
    HWND child = CreateWindowExW(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w,
                                 h, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

void createControls(HWND hwnd) {
    const HMODULE self = GetModuleHandleW(nullptr);
    g_window.stepFont = createFont(15, FW_NORMAL);
    g_window.stepBoldFont = createFont(15, FW_BOLD);
    g_window.messageFont = createFont(13, FW_NORMAL);
    g_window.white = CreateSolidBrush(RGB(255, 255, 255));
    for (int i = 0; i < kStepCount; ++i) {
        g_window.steps[i] = createChild(hwnd, L"STATIC", SS_LEFT, 0, 24, 16 + 32 * i, 233, 17,
                                        loadText(self, IDS_STEP1 + i),
                                        i == 0 ? g_window.stepBoldFont : g_window.stepFont);
    }
    std::wstring english;
    if (HMODULE module = loadLanguageModule("ENU")) {
        english = loadText(module, IDS_STEP1);
        FreeLibrary(module);
    }
    g_window.english = createChild(hwnd, L"STATIC", SS_LEFT, 0, 280, 24, 265, 17, english,
                                   g_window.messageFont);
    g_window.message = createChild(hwnd, L"EDIT", ES_MULTILINE | ES_READONLY, 0, 280, 80, 265, 113,
                                   loadText(self, IDS_MESSAGE), g_window.messageFont);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        createControls(hwnd);
        return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        HWND control = reinterpret_cast<HWND>(lParam);
        if (control == g_window.message) {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(g_window.white);
        }
        // Step 1 (and its English text) is the current one: window-text colour; the others grey.
        const bool current = control == g_window.steps[0] || control == g_window.english;
        SetTextColor(dc, current ? GetSysColor(COLOR_WINDOWTEXT)
                                 : RGB(128, 128, 128));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_TIMER:
        if (wParam == kShownTimer) {
            KillTimer(hwnd, kShownTimer);
            std::printf("shown\n");
            std::fflush(stdout);
            SetTimer(hwnd, kCloseTimer, g_window.closeAfterMs, nullptr);
        } else if (wParam == kCloseTimer) {
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_DESTROY:
        DeleteObject(g_window.stepFont);
        DeleteObject(g_window.stepBoldFont);
        DeleteObject(g_window.messageFont);
        DeleteObject(g_window.white);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

int show(UINT closeAfterMs) {
    g_window.closeAfterMs = closeAfterMs;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"Kvr8Win32Probe";
    if (!RegisterClassExW(&wc)) return 1;

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const DWORD exStyle = WS_EX_TOPMOST;
    RECT frame = {0, 0, kClientWidth, kClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND hwnd = CreateWindowExW(exStyle, wc.lpszClassName, loadText(instance, IDS_CAPTION).c_str(),
                                style, x, y, width, height, nullptr, nullptr, instance, nullptr);
    if (hwnd == nullptr) return 1;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    SetTimer(hwnd, kShownTimer, kShownDelayMs, nullptr);

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--check") == 0) return check();
    if (argc == 3 && std::strcmp(argv[1], "--show") == 0) {
        return show(static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)));
    }
    std::fprintf(stderr, "usage: kvr8_win32_probe --check | --show <ms>\n");
    return 2;
}
