// The real window of a form: one top-level window and one child control per component
// (labels as STATIC, the memo as a read-only multi-line EDIT, buttons and group boxes as
// BUTTON), mirroring every change the form reports. The window procedure draws the
// colours, turns button clicks into OnClick and hands everything else to the program.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "windows/platform.h"
#include "windows/ui/components.h"

namespace kvr8::windows::win32 {

class MainWindow : private ui::ChangeObserver {
public:
    static constexpr wchar_t kClassName[] = L"TForm_Main";
    // Child control ids start here (1 and 2 are IDOK and IDCANCEL of dialog navigation).
    static constexpr int kFirstControlId = 100;

    MainWindow(ui::TForm& form, WindowProcedure& procedure);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the hidden window and its controls; false when the system refused.
    bool create();
    HWND handle() const { return window_; }
    // Shows it and puts the focus on the first control in tab order.
    void show();
    void destroy();

    // The control of a component, or null.
    HWND controlOf(const std::string& name) const;

private:
    struct Control {
        ui::TControl* component = nullptr;
        HWND hwnd = nullptr;
        int id = 0;
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT controlColors(HDC dc, const Control& control);
    void buttonClicked(int id);

    void createControl(ui::TControl& component, int id);
    void applyFont(const Control& control);
    void resize(const Control& control);
    HFONT fontFor(const ui::TFont& font);
    HBRUSH brushFor(COLORREF colour);
    const Control* find(const ui::Component& component) const;
    const Control* find(HWND hwnd) const;
    // The control's rectangle in the window's client area (children of a group box are
    // placed in the box's area); a label that sizes itself takes its text's extent.
    RECT placeOf(const ui::TControl& component);
    SIZE textExtent(const ui::TLabel& label);

    void changed(ui::Component& component, ui::Property property) override;

    ui::TForm& form_;
    WindowProcedure& procedure_;
    HWND window_ = nullptr;
    std::vector<Control> controls_;
    std::map<std::tuple<std::string, int, bool, int>, HFONT> fonts_;
    std::map<COLORREF, HBRUSH> brushes_;
};

// A component colour as the system draws it.
COLORREF colorRef(ui::TColor color);

}  // namespace kvr8::windows::win32
