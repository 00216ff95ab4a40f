// The few components the main form is written against. They hold what the user sees as
// plain data; a platform layer mirrors them onto real controls by observing the form's
// change notifications, and tests read them directly.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvr8::windows::ui {

// Colours as 0x00BBGGRR; values with the high byte 0xFF name a system colour whose
// index is the low byte (the platform resolves it, GetSysColor on Win32).
using TColor = std::uint32_t;
constexpr TColor kSystemColorFlag = 0xFF000000u;
constexpr TColor clBtnFace = kSystemColorFlag | 15;     // COLOR_BTNFACE
constexpr TColor clWindowText = kSystemColorFlag | 8;   // COLOR_WINDOWTEXT
constexpr TColor clWhite = 0x00FFFFFFu;
constexpr TColor clRed = 0x000000FFu;
constexpr TColor clGray = 0x00808080u;
constexpr bool isSystemColor(TColor c) { return (c & kSystemColorFlag) == kSystemColorFlag; }
constexpr TColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

enum class Charset : std::uint8_t { Default = 1, ShiftJis = 128 };

struct TFont {
    std::string name;
    int height = 12;  // pixels
    TColor color = clWindowText;
    bool bold = false;
    Charset charset = Charset::Default;

    bool operator==(const TFont& o) const {
        return name == o.name && height == o.height && color == o.color && bold == o.bold && charset == o.charset;
    }
    bool operator!=(const TFont& o) const { return !(*this == o); }
};

struct TRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TRect& o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height;
    }
};

enum class Property : std::uint8_t { Caption, Text, Font, Color, Enabled, Visible, Bounds, Interval };

class Component;

// What a platform layer implements to follow property changes.
class ChangeObserver {
public:
    virtual ~ChangeObserver() = default;
    virtual void changed(Component& component, Property property) = 0;
};

// Anything with a name that belongs to a form; setters notify only on a real change.
class Component {
public:
    explicit Component(std::string name) : name_(std::move(name)) {}
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    const std::string& Name() const { return name_; }
    void attach(ChangeObserver* observers) { observer_ = observers; }

protected:
    void notify(Property p) {
        if (observer_) observer_->changed(*this, p);
    }

private:
    std::string name_;
    ChangeObserver* observer_ = nullptr;
};

// A visible control placed in its parent's client area.
class TControl : public Component {
public:
    using Component::Component;

    const TRect& Bounds() const { return bounds_; }
    void setBounds(int left, int top, int width, int height);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void setVisible(bool visible);
    const TFont& Font() const { return font_; }
    void setFont(const TFont& font);
    void setFontColor(TColor color);
    void setFontBold(bool bold);
    TColor Color() const { return color_; }
    void setColor(TColor color);
    int TabOrder() const { return tabOrder_; }
    void setTabOrder(int order) { tabOrder_ = order; }
    // Name of the containing control; empty for a control placed on the form itself.
    const std::string& ParentName() const { return parent_; }
    void setParentName(std::string parent) { parent_ = std::move(parent); }

private:
    TRect bounds_;
    bool enabled_ = true;
    bool visible_ = true;
    TFont font_;
    TColor color_ = clBtnFace;
    int tabOrder_ = -1;
    std::string parent_;
};

class TLabel : public TControl {
public:
    using TControl::TControl;
    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& caption);
    // A label that does not size itself to its text keeps its bounds.
    bool AutoSize() const { return autoSize_; }
    void setAutoSize(bool autoSize) { autoSize_ = autoSize; }

private:
    std::string caption_;
    bool autoSize_ = true;
};

class TButton : public TControl {
public:
    using TControl::TControl;
    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& caption);
    std::function<void()> OnClick;

private:
    std::string caption_;
};

// Multi-line text box; its lines are kept joined by CR LF as the text it shows.
class TMemo : public TControl {
public:
    using TControl::TControl;
    const std::string& Text() const { return text_; }
    void Clear();
    void Add(const std::string& line);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool WordWrap() const { return wordWrap_; }
    void setWordWrap(bool wordWrap) { wordWrap_ = wordWrap; }
    bool ScrollBars() const { return scrollBars_; }
    void setScrollBars(bool scrollBars) { scrollBars_ = scrollBars; }

private:
    std::string text_;
    bool readOnly_ = false;
    bool wordWrap_ = true;
    bool scrollBars_ = false;
};

class TGroupBox : public TControl {
public:
    using TControl::TControl;
    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& caption);

private:
    std::string caption_;
};

// A timer is data too: the form's host starts and stops the platform timer when
// Enabled or Interval change. Enabling a running timer changes nothing.
class TTimer : public Component {
public:
    using Component::Component;
    unsigned Interval() const { return interval_; }
    void setInterval(unsigned ms);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::function<void()> OnTimer;

private:
    unsigned interval_ = 1000;
    bool enabled_ = true;
};

enum class BorderStyle : std::uint8_t { Single, Sizeable };

// The form: window properties plus the list of its components, in creation order.
class TForm : public TControl, private ChangeObserver {
public:
    explicit TForm(std::string name);

    const std::string& Caption() const { return caption_; }
    void setCaption(const std::string& caption);
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }
    void setClientSize(int width, int height);
    BorderStyle Border() const { return border_; }
    void setBorder(BorderStyle border) { border_ = border; }
    bool MaximizeBox() const { return maximizeBox_; }
    void setMaximizeBox(bool on) { maximizeBox_ = on; }
    bool StayOnTop() const { return stayOnTop_; }
    void setStayOnTop(bool on) { stayOnTop_ = on; }
    bool CenteredOnScreen() const { return centered_; }
    void setCenteredOnScreen(bool on) { centered_ = on; }

    // Makes `c` one of the form's components (the form does not own it).
    void addComponent(Component& c);
    const std::vector<Component*>& Components() const { return components_; }
    Component* FindComponent(const std::string& name) const;

    // Observers see every change of the form and of its components.
    void addObserver(ChangeObserver& o);
    void removeObserver(ChangeObserver& o);

private:
    void changed(Component& component, Property property) override;

    std::string caption_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    BorderStyle border_ = BorderStyle::Sizeable;
    bool maximizeBox_ = true;
    bool stayOnTop_ = false;
    bool centered_ = false;
    std::vector<Component*> components_;
    std::vector<ChangeObserver*> observers_;
};

}  // namespace kvr8::windows::ui
