// The update button: the whole run on the main thread inside a modal session of the main
// window, which the run pumps between commands. The order of the run is the update
// layer's; this file is the controller's side of it (window, session, notifications, the
// drive access object and the service it was opened on).
#include "mac/localization_keys.h"
#include "mac/power_assertion.h"
#include "mac/status_codes.h"
#include "mac/update_controller.h"
#include "update/module_source.h"

namespace kvr8::mac {

void UpdateController::execBtnAction() {
    isInProgress = true;
    PowerAssertion keepAwake(platform_.iokit, localized(keys::powerAssertionName));
    y6Obj.reset();
    y6Error = kStatusIOError;
    progressIncrease = 0;
    window.progressBar.setDoubleValue(0);
    window.execBtn.setEnabled(false);
    stepMsgUpdate(1);
    window.statusMsg.setString(localized(keys::statusMsgExecutingUpdate));

    Application& app = platform_.cocoa.sharedApplication();
    runSession_ = app.beginModalSessionForWindow(window.kvrToolWindow);
    // Off for good: a run restarts the drive twice, and nothing of that is news to the window.
    // A read still pending from an arrival goes too: the run reads the drive itself, and a
    // late read must not speak over the run's outcome.
    removeY6DriveNotificationEvent();
    stopWaitMountTimer();

    update::BufferModuleSource source(y6ModuleFile);
    update::MacUpdateRun run(*this, source, platform_.clock, txInterval);
    run_ = &run;
    const update::MacRunStatus outcome = run.execBtnAction();
    run_ = nullptr;

    if (y6Obj) {
        y6Obj->y6Close();
        y6Obj.reset();
    }
    runService_.reset();
    app.endModalSession(runSession_);
    runSession_ = 0;
    if (outcome == update::MacRunStatus::NoUpdateNeeded) {
        isUpdateNeeded = false;
        stepMsgUpdate(6);
    }
    keepAwake.release();
    isInProgress = false;
    setMainWindowStatus();
}

void UpdateController::setStatus(update::MacRunStatus status) { y6Error = statusCode(status); }

void UpdateController::pumpSession() {
    if (runSession_) platform_.cocoa.sharedApplication().runModalSession(runSession_);
}

void UpdateController::startSpinner(int step) {
    auto labels = window.stepLabels();
    if (step >= 1 && step <= static_cast<int>(labels.size())) {
        ui::Rect frame = window.spinningCircle.frame();
        frame.y = labels[static_cast<std::size_t>(step - 1)]->frame().y;
        window.spinningCircle.setFrame(frame);
    }
    window.spinningCircle.startAnimation();
}

void UpdateController::stopSpinner() { window.spinningCircle.stopAnimation(); }

void UpdateController::setProgressBar(int value) { window.progressBar.setDoubleValue(value); }

void UpdateController::advanceProgressBar(int by) {
    progressIncrease = by;
    window.progressBar.setDoubleValue(window.progressBar.doubleValue() + by);
}

void UpdateController::closeDriveAccess() {
    if (y6Obj) {
        y6Obj->y6Close();
        y6Obj.reset();
    }
}

void UpdateController::takeVersionRecord(const protocol::_Y6DRIVE_VERSION_INFO& record) {
    kvrVer = record;
    setCurrentVers(true);
}

void UpdateController::markDisconnected() {
    isConnected = false;
    isCardPresent = false;
}

protocol::Transport* UpdateController::openY6Obj() {
    runService_.reset();  // a reopen after the restart: the earlier service is done with
    runService_ = IOObjectRef(platform_.iokit, openY6Obj(runSession_));
    return runService_ ? y6Obj.get() : nullptr;
}

}  // namespace kvr8::mac
