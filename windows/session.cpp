// The run and the session around it: while a run is in progress the window refuses to
// close, whether the user or the system asks, and holds the session and the system awake.
#include "windows/main_form.h"
#include "windows/string_table.h"

namespace kvr8::windows {

// From the press of the button until the worker has been released: the drive may be
// mid-flash. Waiting for the drive after its final restart is no longer part of it.
bool TForm_Main::RunInProgress() const {
    return m_hVersionupThread != kNoHandle || m_nUpdatePhase == UpdatePhase::Switching;
}

void TForm_Main::UpdateSessionHold() {
    if (RunInProgress()) sessionHold_.hold(window_, LoadStr(sid::kEndSessionRefused));
    else sessionHold_.release();
}

bool TForm_Main::queryEndSession() {
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

}  // namespace kvr8::windows
