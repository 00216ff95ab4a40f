/*
 * Takes and gives back the session hold: hold stores the window, then sets the block reason and a
 * continuous system-required state; release clears both, and each acts only once.
 */
#include "windows/session_hold.h"

namespace kvr8::windows {

void SessionHold::hold(WindowHandle window, const std::string& reason) {
    if (held_) return;
    held_ = true;
    window_ = window;
    platform_.shutdownBlockReasonCreate(window, reason);
    platform_.setThreadExecutionState(kEsContinuous | kEsSystemRequired);
}

void SessionHold::release() {
    if (!held_) return;
    held_ = false;
    platform_.shutdownBlockReasonDestroy(window_);
    platform_.setThreadExecutionState(kEsContinuous);
}

}  // namespace kvr8::windows
