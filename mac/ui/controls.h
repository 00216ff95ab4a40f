// The controls of the main window as the controller writes them, kept as plain data.
// Every change fires the control's change hook, so a window layer (AppKit, or a test)
// can mirror the state without the controller knowing it exists.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace kvr8::mac::ui {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const Rect& o) const { return !(*this == o); }
};

// The two text colours the step labels switch between.
enum class TextColor { ControlText, DisabledControlText };

class Control {
public:
    using ChangeHook = std::function<void(const Control&)>;
    virtual ~Control() = default;

    void setChangeHook(ChangeHook hook) { hook_ = std::move(hook); }
    const Rect& frame() const { return frame_; }
    void setFrame(const Rect& r) {
        frame_ = r;
        changed();
    }

protected:
    void changed() const {
        if (hook_) hook_(*this);
    }

private:
    ChangeHook hook_;
    Rect frame_;
};

class TextField : public Control {
public:
    const std::string& stringValue() const { return value_; }
    void setStringValue(const std::string& s) {
        value_ = s;
        changed();
    }
    TextColor textColor() const { return color_; }
    void setTextColor(TextColor c) {
        color_ = c;
        changed();
    }

private:
    std::string value_;
    TextColor color_ = TextColor::ControlText;
};

class Button : public Control {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) {
        title_ = t;
        changed();
    }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) {
        enabled_ = e;
        changed();
    }
    // The action the button sends when pressed (set by the controller's owner).
    void setAction(std::function<void()> a) { action_ = std::move(a); }
    // A press by the user: only an enabled button sends its action.
    bool performClick() {
        if (!enabled_ || !action_) return false;
        action_();
        return true;
    }

private:
    std::string title_;
    bool enabled_ = true;
    std::function<void()> action_;
};

// The multi-line status text.
class TextView : public Control {
public:
    const std::string& string() const { return text_; }
    void setString(const std::string& s) {
        text_ = s;
        changed();
    }
    // Scrolls so that the given character range is visible; the view remembers the
    // range's end as the last character shown.
    void scrollRangeToVisible(std::size_t location, std::size_t length) {
        visibleEnd_ = location + length;
        changed();
    }
    std::size_t visibleEnd() const { return visibleEnd_; }

private:
    std::string text_;
    std::size_t visibleEnd_ = 0;
};

// Determinate bar, 0 to 100.
class ProgressBar : public Control {
public:
    double doubleValue() const { return value_; }
    void setDoubleValue(double v) {
        value_ = v;
        changed();
    }

private:
    double value_ = 0;
};

// The indeterminate spinner.
class ProgressIndicator : public Control {
public:
    bool isAnimating() const { return animating_; }
    void startAnimation() {
        animating_ = true;
        changed();
    }
    void stopAnimation() {
        animating_ = false;
        changed();
    }

private:
    bool animating_ = false;
};

class MenuItem : public Control {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) {
        title_ = t;
        changed();
    }

private:
    std::string title_;
};

// Asked before the window closes and told when it does.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    virtual bool windowShouldClose() = 0;
    virtual void windowWillClose() = 0;
};

class Window : public Control {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) {
        title_ = t;
        changed();
    }
    bool isOpen() const { return open_; }
    void setDelegate(WindowDelegate* d) { delegate_ = d; }
    // The close button: the delegate may refuse; a window that closes tells it first.
    bool performClose() {
        if (!open_) return false;
        if (delegate_ && !delegate_->windowShouldClose()) return false;
        if (delegate_) delegate_->windowWillClose();
        open_ = false;
        changed();
        return true;
    }

private:
    std::string title_;
    bool open_ = true;
    WindowDelegate* delegate_ = nullptr;
};

}  // namespace kvr8::mac::ui
