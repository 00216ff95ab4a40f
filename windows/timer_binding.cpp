/*
 * Pairs each TTimer of the form with a platform timer whose id is its index plus one, and keeps
 * the two in step. attachWindow collects the timers and starts the enabled ones, the form's change
 * notifications restart or stop one, and handleTimer hands a timer message to its OnTimer. Until a
 * window is attached, apply does nothing, so earlier changes only take effect at attach.
 */
#include "windows/timer_binding.h"

namespace kvr8::windows {

TimerBinding::TimerBinding(Platform& platform, ui::TForm& form) : platform_(platform), form_(form) {
    form_.addObserver(*this);
}

TimerBinding::~TimerBinding() {
    detachWindow();
    form_.removeObserver(*this);
}

void TimerBinding::attachWindow(WindowHandle window) {
    window_ = window;
    // Clearing first lets a second attach re-read the form; a timer added to the form after attach
    // is not run until the next attach.
    timers_.clear();
    for (ui::Component* c : form_.Components())
        if (auto* t = dynamic_cast<ui::TTimer*>(c)) timers_.push_back(t);
    for (std::size_t i = 0; i < timers_.size(); ++i) apply(i);
}

void TimerBinding::detachWindow() {
    if (!window_) return;
    // Kills ids 1 to n whether or not each was running, then zeroes window_ so later changes no
    // longer reach the platform.
    for (std::size_t i = 0; i < timers_.size(); ++i) platform_.killTimer(window_, i + 1);
    window_ = 0;
}

bool TimerBinding::handleTimer(std::uintptr_t id) {
    // Ids 0 and past the list belong to no timer; with two timers, id 3 returns false so the
    // caller can treat it as its own.
    if (id == 0 || id > timers_.size()) return false;
    ui::TTimer* t = timers_[id - 1];
    // A timer message already queued when the timer was stopped is dropped.
    if (!t->Enabled()) return true;
    if (t->OnTimer) t->OnTimer();
    return true;
}

void TimerBinding::changed(ui::Component& component, ui::Property property) {
    if (property != ui::Property::Enabled && property != ui::Property::Interval) return;
    for (std::size_t i = 0; i < timers_.size(); ++i)
        if (timers_[i] == &component) apply(i);
}

void TimerBinding::apply(std::size_t index) {
    if (!window_) return;
    const ui::TTimer* t = timers_[index];
    // An interval of 0 stops the timer even while it is enabled.
    if (t->Enabled() && t->Interval() > 0)
        platform_.setTimer(window_, index + 1, t->Interval());
    else
        platform_.killTimer(window_, index + 1);
}

}  // namespace kvr8::windows
