/*
 * Builds and drives a real Win32 window from a ui::TForm: create() registers the class, sizes the
 * frame from the form's client area and makes one child window per control in tab order. After
 * that, the form's property changes reach the window through changed(), which updates text, font,
 * colour, state and placement of the matching child. The window procedure routes messages to the
 * object stored in the window's user data; button clicks call the component's OnClick, colour
 * requests use the component's colours, and the rest goes to the WindowProcedure before the
 * default procedure. Fonts and brushes are cached per key and deleted with the object.
 */
#include "windows/win32/main_window.h"

#include <algorithm>

#include "resource_ids.h"
#include "windows/win32/text.h"

namespace kvr8::windows::win32 {

namespace {

constexpr DWORD kFormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// The text a child window is created or updated with; components of other kinds get an empty text.
std::string captionOf(const ui::Component& c) {
    if (auto* l = dynamic_cast<const ui::TLabel*>(&c)) return l->Caption();
    if (auto* b = dynamic_cast<const ui::TButton*>(&c)) return b->Caption();
    if (auto* g = dynamic_cast<const ui::TGroupBox*>(&c)) return g->Caption();
    if (auto* m = dynamic_cast<const ui::TMemo*>(&c)) return m->Text();
    if (auto* f = dynamic_cast<const ui::TForm*>(&c)) return f->Caption();
    return {};
}

}  // namespace

COLORREF colorRef(ui::TColor color) {
    // A system colour is passed to GetSysColor by its low byte; any other colour keeps its low 24
    // bits as the RGB value.
    if (ui::isSystemColor(color)) return GetSysColor(static_cast<int>(color & 0xFF));
    return static_cast<COLORREF>(color & 0x00FFFFFFu);
}

MainWindow::MainWindow(ui::TForm& form, WindowProcedure& procedure) : form_(form), procedure_(procedure) {}

MainWindow::~MainWindow() {
    // The windows go first, so the cached fonts and brushes are no longer selected into any
    // control when they are deleted.
    destroy();
    for (auto& f : fonts_) DeleteObject(f.second);
    for (auto& b : brushes_) DeleteObject(b.second);
}

bool MainWindow::create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    // The program's own icon; a module without it (a test) gets the system's.
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(KVR8_ICON_ID));
    if (!wc.hIcon) wc.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(KVR8_ICON_ID), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClassName;
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof existing;
    // The class is registered only if it does not exist yet, so a second window in the same
    // process reuses it.
    if (!GetClassInfoExW(instance, kClassName, &existing) && !RegisterClassExW(&wc)) return false;

    DWORD exStyle = WS_EX_CONTROLPARENT;
    if (form_.StayOnTop()) exStyle |= WS_EX_TOPMOST;
    DWORD style = kFormStyle;
    if (form_.Border() == ui::BorderStyle::Sizeable) style |= WS_THICKFRAME;
    if (form_.MaximizeBox()) style |= WS_MAXIMIZEBOX;
    RECT frame = {0, 0, form_.ClientWidth(), form_.ClientHeight()};
    // The form's sizes are for the client area; the frame rectangle is grown by the border and
    // caption of the chosen styles.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (form_.CenteredOnScreen()) {
        x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
        y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    }
    window_ = CreateWindowExW(exStyle, kClassName, widen(form_.Caption()).c_str(), style, x, y, width, height,
                              nullptr, nullptr, instance, this);
    if (!window_) return false;
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(form_.Font())), FALSE);

    // The window's z-order is its tab order: controls with a tab position first, in it.
    std::vector<ui::TControl*> order;
    for (ui::Component* c : form_.Components())
        if (auto* control = dynamic_cast<ui::TControl*>(c)) order.push_back(control);
    std::stable_sort(order.begin(), order.end(), [](const ui::TControl* a, const ui::TControl* b) {
        // Negative tab orders sort last; the stable sort keeps the form's order among equals, so
        // orders 2, -1, 0 give 0, 2, -1.
        const int ta = a->TabOrder() < 0 ? 1 << 30 : a->TabOrder();
        const int tb = b->TabOrder() < 0 ? 1 << 30 : b->TabOrder();
        return ta < tb;
    });
    controls_.reserve(order.size());
    // Ids are consecutive in tab order; buttonClicked finds the control again by this id.
    int id = kFirstControlId;
    for (ui::TControl* c : order) createControl(*c, id++);
    // Observed only after all children exist, so every change finds its control.
    form_.addObserver(*this);
    return true;
}

void MainWindow::createControl(ui::TControl& component, int id) {
    const wchar_t* cls = L"STATIC";
    // A label draws its text on one line, cut at its right edge.
    DWORD style = WS_CHILD | SS_LEFTNOWORDWRAP | SS_NOPREFIX;
    DWORD exStyle = 0;
    if (auto* memo = dynamic_cast<ui::TMemo*>(&component)) {
        cls = L"EDIT";
        style = WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL;
        if (memo->ReadOnly()) style |= ES_READONLY;
        // Without word wrap, lines scroll sideways instead of breaking.
        if (!memo->WordWrap()) style |= ES_AUTOHSCROLL;
        if (memo->ScrollBars()) style |= WS_VSCROLL;
        exStyle = WS_EX_CLIENTEDGE;
    } else if (dynamic_cast<ui::TButton*>(&component)) {
        cls = L"BUTTON";
        style = WS_CHILD | BS_PUSHBUTTON;
    } else if (dynamic_cast<ui::TGroupBox*>(&component)) {
        cls = L"BUTTON";
        style = WS_CHILD | BS_GROUPBOX;
    }
    // Only controls with a tab position take part in Tab navigation.
    if (component.TabOrder() >= 0) style |= WS_TABSTOP;
    if (component.Visible()) style |= WS_VISIBLE;
    if (!component.Enabled()) style |= WS_DISABLED;
    const RECT r = placeOf(component);
    HWND hwnd = CreateWindowExW(exStyle, cls, widen(captionOf(component)).c_str(), style, r.left, r.top,
                                r.right - r.left, r.bottom - r.top, window_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    controls_.push_back(Control{&component, hwnd, id});
    // Applied after creation, since each control's font comes from its own component.
    applyFont(controls_.back());
}

RECT MainWindow::placeOf(const ui::TControl& component) {
    const ui::TRect& b = component.Bounds();
    int left = b.left, top = b.top, width = b.width, height = b.height;
    if (!component.ParentName().empty()) {
        // Bounds are relative to a named parent control: a child at (5, 5) inside a parent at (10,
        // 20) lands at (15, 25); only one level is added.
        if (auto* parent = dynamic_cast<const ui::TControl*>(form_.FindComponent(component.ParentName()))) {
            left += parent->Bounds().left;
            top += parent->Bounds().top;
        }
    }
    // An autosized label ignores its stored width and height and takes its text's size.
    if (auto* label = dynamic_cast<const ui::TLabel*>(&component); label && label->AutoSize()) {
        const SIZE extent = textExtent(*label);
        width = extent.cx;
        height = extent.cy;
    }
    return RECT{left, top, left + width, top + height};
}

SIZE MainWindow::textExtent(const ui::TLabel& label) {
    SIZE extent = {0, 0};
    HDC dc = GetDC(window_);
    HGDIOBJ old = SelectObject(dc, fontFor(label.Font()));
    const std::wstring text = widen(label.Caption());
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // The height is the font's full line height, even for an empty caption, whose width stays 0.
    extent.cy = metrics.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    return extent;
}

void MainWindow::show() {
    if (!window_) return;
    ShowWindow(window_, SW_SHOWNORMAL);
    UpdateWindow(window_);
    for (const Control& c : controls_) {
        // Focus goes to the first enabled, visible tab stop; controls_ is in tab order.
        if (c.component->TabOrder() >= 0 && IsWindowEnabled(c.hwnd) && IsWindowVisible(c.hwnd)) {
            SetFocus(c.hwnd);
            break;
        }
    }
}

void MainWindow::destroy() {
    if (!window_) return;
    form_.removeObserver(*this);
    HWND w = window_;
    // Cleared before DestroyWindow, so the messages of the destruction fail windowProc's check and
    // go to DefWindowProc.
    window_ = nullptr;
    DestroyWindow(w);
    controls_.clear();
}

HWND MainWindow::controlOf(const std::string& name) const {
    for (const Control& c : controls_)
        if (c.component->Name() == name) return c.hwnd;
    return nullptr;
}

const MainWindow::Control* MainWindow::find(const ui::Component& component) const {
    for (const Control& c : controls_)
        if (c.component == &component) return &c;
    return nullptr;
}

const MainWindow::Control* MainWindow::find(HWND hwnd) const {
    for (const Control& c : controls_)
        if (c.hwnd == hwnd) return &c;
    return nullptr;
}

HFONT MainWindow::fontFor(const ui::TFont& font) {
    // Colour is not part of the key, since it is set per paint rather than in the font.
    const auto key = std::make_tuple(font.name, font.height, font.bold, static_cast<int>(font.charset));
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    // A negative height asks for the characters' own height in pixels.
    HFONT f = CreateFontW(-font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                          static_cast<DWORD>(font.charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, widen(font.name).c_str());
    fonts_[key] = f;
    return f;
}

HBRUSH MainWindow::brushFor(COLORREF colour) {
    // Brushes are kept for the object's life, since a colour-request handler must return a brush
    // that stays valid.
    auto it = brushes_.find(colour);
    if (it != brushes_.end()) return it->second;
    HBRUSH b = CreateSolidBrush(colour);
    brushes_[colour] = b;
    return b;
}

void MainWindow::applyFont(const Control& control) {
    SendMessageW(control.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(control.component->Font())), TRUE);
}

void MainWindow::resize(const Control& control) {
    const RECT r = placeOf(*control.component);
    RECT now;
    GetWindowRect(control.hwnd, &now);
    // The screen rectangle is mapped into the form's client coordinates to compare with placeOf.
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&now), 2);
    // An unchanged place is not moved, which avoids a needless repaint of the control.
    if (now.left == r.left && now.top == r.top && now.right == r.right && now.bottom == r.bottom) return;
    MoveWindow(control.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// --- the form's changes --------------------------------------------------------------

void MainWindow::changed(ui::Component& component, ui::Property property) {
    if (!window_) return;
    // Of the form's own properties only the caption is mirrored.
    if (&component == &form_) {
        if (property == ui::Property::Caption) SetWindowTextW(window_, widen(form_.Caption()).c_str());
        return;
    }
    const Control* c = find(component);
    if (!c) return;  // timers are not controls
    switch (property) {
        case ui::Property::Caption:
        case ui::Property::Text:
            SetWindowTextW(c->hwnd, widen(captionOf(component)).c_str());
            resize(*c);
            break;
        case ui::Property::Font:
            applyFont(*c);
            resize(*c);
            InvalidateRect(c->hwnd, nullptr, TRUE);
            break;
        case ui::Property::Color:
            InvalidateRect(c->hwnd, nullptr, TRUE);
            break;
        case ui::Property::Enabled:
            EnableWindow(c->hwnd, c->component->Enabled() ? TRUE : FALSE);
            break;
        case ui::Property::Visible:
            // SW_SHOWNA shows the control without activating it.
            ShowWindow(c->hwnd, c->component->Visible() ? SW_SHOWNA : SW_HIDE);
            break;
        case ui::Property::Bounds:
            resize(*c);
            break;
        // Interval belongs to non-visual components and has nothing to update.
        case ui::Property::Interval:
            break;
    }
}

// --- the window procedure ------------------------------------------------------------

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message after WM_NCCREATE already finds the object; messages before it find no
    // user data.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // window_ is set only after CreateWindowExW returns, so messages during creation, and after
    // destroy(), take the default path.
    if (!self || self->window_ != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            // lParam names the control that asks for colours; controls this window did not create
            // get default colours.
            if (const Control* c = find(reinterpret_cast<HWND>(lParam)))
                return controlColors(reinterpret_cast<HDC>(wParam), *c);
            return DefWindowProcW(window_, message, wParam, lParam);
        case WM_COMMAND:
            // Only notifications from a control, with its handle in lParam, count as clicks; menu
            // and accelerator commands carry 0.
            if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
                buttonClicked(LOWORD(wParam));
                return 0;
            }
            break;
        case WM_QUERYENDSESSION:
            // TRUE lets the session end; FALSE refuses, and Windows shows the reason the
            // program gave when its run started.
            return procedure_.queryEndSession() ? TRUE : FALSE;
        default:
            break;
    }
    const WindowMessage m{reinterpret_cast<WindowHandle>(window_), message, static_cast<std::uintptr_t>(wParam),
                          static_cast<std::intptr_t>(lParam)};
    if (procedure_.handleMessage(m)) {
        // A device-change query is granted.
        return message == WM_DEVICECHANGE ? TRUE : 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// Text and background of each control as its component says; a disabled control is
// greyed by the system itself.
LRESULT MainWindow::controlColors(HDC dc, const Control& c) {
    const COLORREF background = colorRef(c.component->Color());
    SetTextColor(dc, colorRef(c.component->Font().color));
    SetBkColor(dc, background);
    // The returned brush paints the control's background; it stays owned by the cache.
    return reinterpret_cast<LRESULT>(brushFor(background));
}

void MainWindow::buttonClicked(int id) {
    for (const Control& c : controls_) {
        if (c.id != id) continue;
        auto* button = dynamic_cast<ui::TButton*>(c.component);
        // A click is ignored unless the component is enabled, visible and has a handler; the first
        // control with the id ends the search.
        if (button && button->Enabled() && button->Visible() && button->OnClick) button->OnClick();
        return;
    }
}

}  // namespace kvr8::windows::win32
