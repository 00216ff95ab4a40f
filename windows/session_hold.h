// What a run holds on to around it: the reason Windows shows the user while the window
// refuses the end of the session, and the system kept from sleeping. Taken when a run
// starts and let go when it ends, however it ends; taking or letting go twice does nothing.
#pragma once

#include <string>

#include "windows/platform.h"

namespace kvr8::windows {

class SessionHold {
public:
    explicit SessionHold(Platform& platform) : platform_(platform) {}
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

    // Both calls come from the window's thread: the execution state belongs to the thread
    // that set it.
    void hold(WindowHandle window, const std::string& reason);
    void release();
    bool held() const { return held_; }

private:
    Platform& platform_;
    WindowHandle window_ = 0;
    bool held_ = false;
};

}  // namespace kvr8::windows
