/*
 * Setters for the form's components, each storing the new value and notifying only when it
 * differs, so observers hear one notification per real change. A component's notify goes to the
 * form, which attaches itself as the observer of each component it adds and of itself. The form
 * then passes each change to every registered observer, in the order they were added.
 */
#include "windows/ui/components.h"

#include <algorithm>

namespace kvr8::windows::ui {

void TControl::setBounds(int left, int top, int width, int height) {
    const TRect r{left, top, width, height};
    if (r == bounds_) return;
    bounds_ = r;
    notify(Property::Bounds);
}

void TControl::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    notify(Property::Enabled);
}

void TControl::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    notify(Property::Visible);
}

void TControl::setFont(const TFont& font) {
    if (font == font_) return;
    font_ = font;
    notify(Property::Font);
}

void TControl::setFontColor(TColor color) {
    // Colour and boldness go through setFont, so they report Property::Font rather than Color;
    // setting bold on an already bold font sends nothing.
    TFont f = font_;
    f.color = color;
    setFont(f);
}

void TControl::setFontBold(bool bold) {
    TFont f = font_;
    f.bold = bold;
    setFont(f);
}

void TControl::setColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    notify(Property::Color);
}

void TLabel::setCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    notify(Property::Caption);
}

void TButton::setCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    notify(Property::Caption);
}

void TGroupBox::setCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    notify(Property::Caption);
}

void TMemo::Clear() {
    if (text_.empty()) return;
    text_.clear();
    notify(Property::Text);
}

// Add notifies on every call, even when adding an empty line to an empty memo changes nothing;
// lines after the first are joined by CR LF, so adding "a" then "b" gives "a\r\nb".
void TMemo::Add(const std::string& line) {
    if (!text_.empty()) text_ += "\r\n";
    text_ += line;
    notify(Property::Text);
}

void TTimer::setInterval(unsigned ms) {
    if (ms == interval_) return;
    interval_ = ms;
    notify(Property::Interval);
}

// A timer reports Property::Enabled just as controls do; observers tell the two apart by the
// component.
void TTimer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    notify(Property::Enabled);
}

// The form observes itself, so its own setters reach the observers by the same path as its
// components' changes.
TForm::TForm(std::string name) : TControl(std::move(name)) { attach(this); }

void TForm::setCaption(const std::string& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    notify(Property::Caption);
}

void TForm::setClientSize(int width, int height) {
    if (width == clientWidth_ && height == clientHeight_) return;
    clientWidth_ = width;
    clientHeight_ = height;
    // A client-size change is reported as Bounds, the same property setBounds reports.
    notify(Property::Bounds);
}

// Nothing checks for duplicates: adding a component twice lists it twice, and attaching replaces
// any earlier form as its observer.
void TForm::addComponent(Component& c) {
    components_.push_back(&c);
    c.attach(this);
}

Component* TForm::FindComponent(const std::string& name) const {
    // With duplicate names the component added first is found.
    for (Component* c : components_)
        if (c->Name() == name) return c;
    return nullptr;
}

void TForm::addObserver(ChangeObserver& o) { observers_.push_back(&o); }

// Removes every registration of `o`; removing an observer that was never added does nothing.
void TForm::removeObserver(ChangeObserver& o) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &o), observers_.end());
}

void TForm::changed(Component& component, Property property) {
    // A copy: an observer may remove itself while being told.
    const std::vector<ChangeObserver*> observers = observers_;
    for (ChangeObserver* o : observers) o->changed(component, property);
}

}  // namespace kvr8::windows::ui
