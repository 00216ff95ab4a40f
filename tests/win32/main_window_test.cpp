// The real window of TForm_Main under Wine (no display needed): its frame, its controls
// and their look, the tab order and the Alt+E mnemonic, the colours the window procedure
// hands out, and messages posted from another thread. The test carries the program's own
// resources, so the captions are the real Japanese texts.
#include <windows.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "windows/main_form.h"
#include "windows/string_table.h"
#include "windows/win32/text.h"
#include "windows/win32/win32_platform.h"

namespace kvr8::windows::win32 {
namespace {

// The 64-character buffer starts zeroed, so a failed call yields an empty name and a longer name
// is cut short.
std::wstring classOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

std::wstring textOf(HWND hwnd) {
    wchar_t text[512] = {};
    // A negative count would make the length invalid, so it is clamped to zero; text beyond 511
    // characters is cut short.
    const int n = GetWindowTextW(hwnd, text, 512);
    return std::wstring(text, n > 0 ? n : 0);
}

class MainWindowTest : public ::testing::Test {
protected:
    // StepLabels is filled in this order because SetStepHighlight picks labels by index; the test
    // passing 2 expects LabelStep3.
    void SetUp() override {
        window = platform.createWindow(form, form);
        ASSERT_NE(window, 0u);
        form.attachWindow(window);
        form.StepLabels = {&form.LabelStep1, &form.LabelStep2, &form.LabelStep3,
                           &form.LabelStep4, &form.LabelStep5, &form.LabelStep6};
        hwnd = reinterpret_cast<HWND>(window);
    }
    // The labels list is cleared before the window goes, leaving no pointers into a destroyed
    // form.
    void TearDown() override {
        form.StepLabels.clear();
        platform.destroyWindow(window);
    }

    HWND control(const char* name) { return platform.mainWindow()->controlOf(name); }

    // What the window procedure tells the system to draw a control with.
    struct Look {
        COLORREF text;
        COLORREF background;
    };
    // Sends the colour message to the parent with a scratch memory DC, then reads the colours the
    // procedure set on it; the brush it returns is ignored. The default is WM_CTLCOLORSTATIC
    // because the system sends that message for read-only edits.
    Look lookOf(HWND child, UINT message = WM_CTLCOLORSTATIC) {
        HDC dc = CreateCompatibleDC(nullptr);
        SendMessageW(hwnd, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child));
        const Look look{GetTextColor(dc), GetBkColor(dc)};
        DeleteDC(dc);
        return look;
    }

    // If the control has no font, WM_GETFONT returns null, GetObjectW fails and the zeroed
    // LOGFONTW comes back.
    LOGFONTW fontOf(HWND child) {
        LOGFONTW lf = {};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), sizeof lf, &lf);
        return lf;
    }

    // Handles what is pending, as the program's loops do.
    void pump() {
        WindowMessage m;
        while (platform.peekMessage(m)) platform.dispatchMessage(m);
    }

    // Declared before form because form is built holding a reference to platform.
    Win32Platform platform;
    TForm_Main form{platform};
    WindowHandle window = 0;
    HWND hwnd = nullptr;
};

TEST_F(MainWindowTest, FrameIsFixedTopmostAndCentred) {
    const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(hwnd, GWL_EXSTYLE);
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_NE(exStyle & WS_EX_TOPMOST, 0);
    RECT client;
    GetClientRect(hwnd, &client);
    // The client area is 556 × 208 pixels; the centre may be off by one because integer halving
    // rounds down.
    EXPECT_EQ(client.right - client.left, 556);
    EXPECT_EQ(client.bottom - client.top, 208);
    RECT frame;
    GetWindowRect(hwnd, &frame);
    EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((frame.top + frame.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    EXPECT_EQ(textOf(hwnd), L"TL-KVR8 Update Tool");
    // A class background of a system colour index plus one is the Win32 form for that system
    // colour's brush.
    EXPECT_EQ(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
}

TEST_F(MainWindowTest, ControlsMirrorTheComponents) {
    struct Case {
        const char* name;
        const wchar_t* cls;
        LONG styleBits;
    };
    // styleBits lists bits that must be set, and other bits are ignored; 0 means only the class is
    // checked. Class names compare without case, as Win32 treats them.
    const Case cases[] = {
        {"LabelStep1", L"Static", 0},
        {"Label13", L"Static", 0},
        {"LabelCurrentVersion", L"Static", 0},
        {"MemoVerupMessage", L"Edit", ES_MULTILINE | ES_READONLY | WS_TABSTOP},
        {"ButtonVerup_Exec", L"Button", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED},
        {"GroupBox1", L"Button", BS_GROUPBOX},
        {"Label1", L"Static", 0},
        {"Label20", L"Static", 0},
    };
    for (const Case& c : cases) {
        HWND child = control(c.name);
        ASSERT_NE(child, nullptr) << c.name;
        EXPECT_EQ(_wcsicmp(classOf(child).c_str(), c.cls), 0) << c.name;
        EXPECT_EQ(GetWindowLongW(child, GWL_STYLE) & c.styleBits, c.styleBits) << c.name;
    }
    EXPECT_EQ(GetWindowLongW(control("MemoVerupMessage"), GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL), 0);
    EXPECT_EQ(textOf(control("ButtonVerup_Exec")), widen(tableText(Language::Japanese, sid::kExecuteButton).value()));
    EXPECT_EQ(textOf(control("Label13")), widen(tableText(Language::Japanese, sid::kCurrentVersionHeading).value()));

    // The module lines sit in their group box, below the client area.
    RECT line;
    GetWindowRect(control("Label1"), &line);
    // Passing two points maps both corners of the RECT from screen to parent client coordinates.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&line), 2);
    EXPECT_EQ(line.left, 16 + 8);
    EXPECT_EQ(line.top, 224 + 16);

    // Both setters must change the control's text at once, and the message keeps its CRLF.
    form.LabelCurrentVersion.setCaption("1.23");
    EXPECT_EQ(textOf(control("LabelCurrentVersion")), L"1.23");
    form.ShowVerupMessage("A\r\nB", ui::clWindowText);
    EXPECT_EQ(textOf(control("MemoVerupMessage")), L"A\r\nB");
}

TEST_F(MainWindowTest, FontsAreTheProgramsAtTheirPixelHeights) {
    struct Case {
        const char* name;
        LONG height;
    };
    for (const Case& c : {Case{"LabelStep1", 15}, Case{"MemoVerupMessage", 13}, Case{"ButtonVerup_Exec", 12},
                          Case{"Label13", 12}}) {
        const LOGFONTW lf = fontOf(control(c.name));
        // A negative lfHeight gives the character height in pixels, not the cell height.
        EXPECT_EQ(lf.lfHeight, -c.height) << c.name;
        EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET) << c.name;
        // The face name is compared in its escaped wide form.
        EXPECT_STREQ(lf.lfFaceName, L"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF") << c.name;
    }
}

TEST_F(MainWindowTest, StepHighlightAndMessageColours) {
    // With kStepsDisabled, the labels are disabled and none is bold.
    form.SetStepHighlight(kStepsDisabled);
    EXPECT_FALSE(IsWindowEnabled(control("LabelStep1")));
    EXPECT_EQ(fontOf(control("LabelStep1")).lfWeight, FW_NORMAL);

    // Index 2 picks the third label: it alone is bold, in window text colour on the button face
    // colour, while the others stay enabled, grey and normal weight.
    form.SetStepHighlight(2);
    for (const char* name : {"LabelStep1", "LabelStep2", "LabelStep4", "LabelStep5", "LabelStep6"}) {
        EXPECT_TRUE(IsWindowEnabled(control(name))) << name;
        EXPECT_EQ(lookOf(control(name)).text, RGB(128, 128, 128)) << name;
        EXPECT_EQ(fontOf(control(name)).lfWeight, FW_NORMAL) << name;
    }
    EXPECT_EQ(lookOf(control("LabelStep3")).text, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(fontOf(control("LabelStep3")).lfWeight, FW_BOLD);
    EXPECT_EQ(lookOf(control("LabelStep3")).background, GetSysColor(COLOR_BTNFACE));

    // The red message is drawn in red on white. The info message is read through WM_CTLCOLOREDIT
    // and gets the window text colour.
    form.ShowVerupMessage("error", ui::clRed);
    EXPECT_EQ(lookOf(control("MemoVerupMessage")).text, RGB(255, 0, 0));
    EXPECT_EQ(lookOf(control("MemoVerupMessage")).background, RGB(255, 255, 255));
    form.ShowVerupMessage("info", ui::clWindowText);
    EXPECT_EQ(lookOf(control("MemoVerupMessage"), WM_CTLCOLOREDIT).text, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(lookOf(control("Label9")).background, RGB(255, 255, 255));
}

// The system's question at log-off or shutdown reaches FormCloseQuery: refused while a run
// is in progress (with the reason given and the system kept awake), granted otherwise.
TEST_F(MainWindowTest, TheEndOfTheSessionIsRefusedOnlyDuringARun) {
    // With no run in progress, the system's question is answered TRUE.
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);

    form.m_nUpdatePhase = UpdatePhase::Switching;
    form.UpdateSessionHold();
    EXPECT_TRUE(form.SessionHeld());
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
    // An lParam of 0 is a shutdown rather than a log-off, and it is refused as well.
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), FALSE);
    // The state this thread asked for is the one it now hands back.
    const EXECUTION_STATE held = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    EXPECT_EQ(held & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);

    form.m_nUpdatePhase = UpdatePhase::AwaitingRestart;  // waiting for the restarted drive: no longer a run in progress
    form.UpdateSessionHold();
    EXPECT_FALSE(form.SessionHeld());
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    // After the hold is released, the previous state no longer has ES_SYSTEM_REQUIRED.
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS) & ES_SYSTEM_REQUIRED, 0u);
    // The phase goes back to Idle before TearDown destroys the window.
    form.m_nUpdatePhase = UpdatePhase::Idle;
}

TEST_F(MainWindowTest, TabOrderAndMnemonicReachTheButton) {
    int clicks = 0;
    form.ButtonVerup_Exec.OnClick = [&clicks] { ++clicks; };
    form.ButtonVerup_Exec.setEnabled(true);
    // The static controls have no WS_TABSTOP, so tabbing reaches the memo first and then the
    // button.
    EXPECT_EQ(GetNextDlgTabItem(hwnd, nullptr, FALSE), control("MemoVerupMessage"));
    EXPECT_EQ(GetNextDlgTabItem(hwnd, control("MemoVerupMessage"), FALSE), control("ButtonVerup_Exec"));

    // Alt+E as the system delivers it to the window with the focus.
    SetFocus(control("MemoVerupMessage"));
    // In WM_SYSCHAR's lParam, bit 29 means Alt is held and the low word is a repeat count of 1.
    // The pump then lets the window procedure find the &E mnemonic.
    PostMessageW(control("MemoVerupMessage"), WM_SYSCHAR, L'e', 0x20000001);
    pump();
    EXPECT_EQ(clicks, 1);

    // A disabled button does not click.
    form.ButtonVerup_Exec.setEnabled(false);
    // BN_CLICKED is sent straight to the parent, bypassing the disabled control, so the form
    // itself must refuse the click.
    SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control("ButtonVerup_Exec")), BN_CLICKED),
                 reinterpret_cast<LPARAM>(control("ButtonVerup_Exec")));
    EXPECT_EQ(clicks, 1);
}

TEST_F(MainWindowTest, MessagesPostedFromAnotherThreadArriveInOrder) {
    std::thread worker([this] {
        // The thread is joined before the main thread reads, so all three messages are already
        // queued and must arrive in posting order.
        for (std::uintptr_t code = 0; code < 3; ++code) platform.postMessage(window, 0x465, code, 7);
    });
    worker.join();
    platform.waitMessage(60000);  // returns at once: messages are waiting
    for (std::uintptr_t code = 0; code < 3; ++code) {
        WindowMessage m;
        ASSERT_TRUE(platform.peekMessage(m));
        EXPECT_EQ(m.message, 0x465u);
        EXPECT_EQ(m.wParam, code);
        EXPECT_EQ(m.lParam, 7);
    }
}

TEST_F(MainWindowTest, DiskNotificationsRegister) {
    // A successful registration gives a handle other than kNoHandle, which is released at once.
    const Handle n = platform.registerDeviceNotification(window);
    EXPECT_NE(n, kNoHandle);
    platform.unregisterDeviceNotification(n);
}

TEST(Win32Platform, NamedMutexIsSeenOnceCreated) {
    Win32Platform platform;
    // The process id in the name keeps concurrent test processes from seeing each other's mutex.
    const std::string name = "KVR8UpdateTest" + std::to_string(GetCurrentProcessId());
    EXPECT_FALSE(platform.openMutex(name));
    EXPECT_NE(platform.createMutex(name, true), kNoHandle);
    EXPECT_TRUE(platform.openMutex(name));
}

TEST(Win32Platform, TextsCrossTheSeamAsUtf8) {
    const std::string japanese = tableText(Language::Japanese, sid::kConnectDrive).value();
    // A table text must survive the round trip through UTF-16 byte for byte, and a UTF-8 literal
    // must widen to the expected code units with its &E marker intact.
    EXPECT_EQ(narrow(widen(japanese)), japanese);
    EXPECT_EQ(widen("\xE5\xAE\x9F\xE8\xA1\x8C(&E)"), L"\u5B9F\u884C(&E)");
}

}  // namespace
}  // namespace kvr8::windows::win32
