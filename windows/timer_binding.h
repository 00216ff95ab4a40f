// Runs the form's TTimer components on the platform's timers: enabling a component
// starts its platform timer, disabling or re-timing it stops or restarts it, and each
// timer message calls the component's OnTimer.
#pragma once

#include <cstdint>
#include <vector>

#include "windows/platform.h"
#include "windows/ui/components.h"

namespace kvr8::windows {

class TimerBinding : public ui::ChangeObserver {
public:
    TimerBinding(Platform& platform, ui::TForm& form);
    ~TimerBinding() override;
    TimerBinding(const TimerBinding&) = delete;
    TimerBinding& operator=(const TimerBinding&) = delete;

    // Timers run once the window exists; the form's timers are taken as it holds them now,
    // and those already enabled start.
    void attachWindow(WindowHandle window);
    void detachWindow();
    // True when `id` is one of the form's timers (its OnTimer has run).
    bool handleTimer(std::uintptr_t id);

    void changed(ui::Component& component, ui::Property property) override;

private:
    void apply(std::size_t index);

    Platform& platform_;
    ui::TForm& form_;
    WindowHandle window_ = 0;
    std::vector<ui::TTimer*> timers_;  // id = index + 1
};

}  // namespace kvr8::windows
