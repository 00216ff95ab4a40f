// Every text the window can show fits the control that shows it, in both languages, measured
// with the control's own font as the system draws it (under Wine: the prefix's substitutes
// for the Japanese Windows fonts): a step label's text, bold as when it is the current step,
// within its 233 x 17 pixels, descenders included; the headings clear of the version labels
// beside them; the button's caption inside the button; every message within the message
// area's formatting rectangle, word-wrapped as the edit control wraps it.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "windows/main_form.h"
#include "tests/win32/beside_test.h"
#include "windows/string_table.h"
#include "windows/win32/text.h"
#include "windows/win32/win32_platform.h"

namespace kvr8::windows::win32 {
namespace {

// The window of one language: built-in Japanese, or with the English module loaded.
class TextFit : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        if (GetParam() == Language::English) {
            ASSERT_TRUE(platform.loadLanguageModule(besideTest("KVR8Update.ENU")));
        }
        form = std::make_unique<TForm_Main>(platform);
        window = platform.createWindow(*form, *form);
        ASSERT_NE(window, 0u);
        form->attachWindow(window);
        // What FormCreate does to the steps (the rest of it needs a package beside the test).
        form->StepLabels = {&form->LabelStep1, &form->LabelStep2, &form->LabelStep3,
                            &form->LabelStep4, &form->LabelStep5, &form->LabelStep6};
        for (std::size_t k = 0; k < form->StepLabels.size(); ++k)
            form->StepLabels[k]->setCaption(text(sid::kStep1 + static_cast<unsigned>(k)));
    }
    void TearDown() override {
        form->StepLabels.clear();
        platform.destroyWindow(window);
    }

    HWND control(const char* name) { return platform.mainWindow()->controlOf(name); }
    std::string text(unsigned id) { return platform.loadString(id).value_or(""); }

    // The extent of `text` drawn in `child`'s font within `width` pixels (0: one line).
    SIZE extent(HWND child, const std::string& text, UINT format, int width = 0) {
        HDC dc = GetDC(child);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        const std::wstring wide = widen(text);
        RECT r = {0, 0, width, 0};
        DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, format | DT_CALCRECT);
        TEXTMETRICW metrics = {};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        // One line is as high as the font's cell, whatever the text's own glyphs.
        const LONG height = (format & DT_SINGLELINE) ? metrics.tmHeight : r.bottom - r.top;
        return SIZE{r.right - r.left, height};
    }
    static SIZE clientSize(HWND child) {
        RECT r;
        GetClientRect(child, &r);
        return SIZE{r.right - r.left, r.bottom - r.top};
    }

    Win32Platform platform;
    std::unique_ptr<TForm_Main> form;
    WindowHandle window = 0;
};

TEST_P(TextFit, StepLabelsHoldTheirTextBoldAndWhole) {
    const char* names[] = {"LabelStep1", "LabelStep2", "LabelStep3", "LabelStep4", "LabelStep5", "LabelStep6"};
    for (int k = 0; k < 6; ++k) {
        form->SetStepHighlight(k);  // the widest look: bold
        HWND label = control(names[k]);
        const std::string caption = text(sid::kStep1 + static_cast<unsigned>(k));
        ASSERT_FALSE(caption.empty()) << names[k];
        const SIZE need = extent(label, caption, DT_SINGLELINE | DT_NOPREFIX);
        const SIZE have = clientSize(label);
        EXPECT_LE(need.cx, have.cx) << caption;
        EXPECT_LE(need.cy, have.cy) << caption;
    }
}

// The headings size themselves; the version labels begin at 400.
TEST_P(TextFit, HeadingsEndBeforeTheVersionsAndTheButtonHoldsItsCaption) {
    for (const ui::TLabel* label : {&form->Label13, &form->Label14}) {
        HWND heading = control(label->Name().c_str());
        RECT r;
        GetWindowRect(heading, &r);
        MapWindowPoints(nullptr, reinterpret_cast<HWND>(window), reinterpret_cast<POINT*>(&r), 2);
        const SIZE need = extent(heading, label->Caption(), DT_SINGLELINE | DT_NOPREFIX);
        EXPECT_LE(r.left + need.cx, 400 - 4) << label->Caption();
        EXPECT_LE(need.cy, r.bottom - r.top) << label->Caption();
    }
    HWND button = control("ButtonVerup_Exec");
    const SIZE need = extent(button, text(sid::kExecuteButton), DT_SINGLELINE);
    const SIZE have = clientSize(button);
    // The button's edge and focus rectangle take a few pixels on each side.
    EXPECT_LE(need.cx, have.cx - 8);
    EXPECT_LE(need.cy, have.cy - 8);
}

TEST_P(TextFit, EveryMessageFitsTheMessageArea) {
    const std::vector<std::string> messages = {
        text(sid::kConnectDrive),
        text(sid::kReadyToUpdate),
        text(sid::kAlreadyUpdated),
        text(sid::kVerupRunning),
        text(sid::kAllUpdated),
        text(sid::kFileMissing),
        text(sid::kFileCorrupt),
        text(sid::kNeedAdministrator),
        text(sid::kVerupError) + "\r\n" + text(sid::kRestartBoth),
        text(sid::kTransferFailed) + "\r\n" + text(sid::kRestartBoth),
        text(sid::kWriteFailed) + "\r\n" + text(sid::kRestartBoth),
    };
    HWND memo = control("MemoVerupMessage");
    RECT area;
    SendMessageW(memo, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
    for (const std::string& m : messages) {
        const SIZE need = extent(memo, m, DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX, area.right - area.left);
        EXPECT_LE(need.cx, area.right - area.left) << m;
        EXPECT_LE(need.cy, area.bottom - area.top) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(, TextFit, ::testing::Values(Language::Japanese, Language::English),
                         [](const auto& info) { return info.param == Language::English ? "English" : "Japanese"; });

}  // namespace
}  // namespace kvr8::windows::win32
