// The macOS controller's update run on the main thread, from the first open of the drive to
// the final status, and the update of one slot within it. The controller keeps its window,
// session and notifications; this keeps the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "package/mac_file_reader.h"
#include "protocol/records.h"
#include "protocol/transport.h"
#include "update/boot_switch.h"
#include "update/clock.h"
#include "update/module_source.h"

namespace kvr8::update {

// `txInterval` when the bundle does not set "KVR8TxInterval".
constexpr double kDefaultTxIntervalSeconds = 0.001;

class MacControllerHooks : public MacSwitchHooks {
public:
    // Pumps the session once, finds the drive's service and opens `y6Obj` on it; the open
    // access object, or null. The object stays the controller's.
    virtual protocol::Transport* openY6Obj() = 0;
    // What the last read of the update data file left.
    virtual package::ModuleFileState fileState() = 0;
    // A record the run read from the drive: becomes `kvrVer`, and the whole-list comparison
    // is redone against it.
    virtual void takeVersionRecord(const protocol::_Y6DRIVE_VERSION_INFO& record) = 0;
    // `y6Modules` as they are now: the version check after the switch into the version-up
    // OS rewrites the flags, so the run reads them afresh each time.
    virtual const std::vector<package::ModuleCopy>& moduleCopies() = 0;
};

// The status a run ends with at once because of the file it was to send; none for a loaded
// file.
std::optional<MacRunStatus> refusalOf(package::ModuleFileState file);

class MacUpdateRun {
public:
    MacUpdateRun(MacControllerHooks& controller, ModuleSource& source, Clock& clock,
                 double txIntervalSeconds = kDefaultTxIntervalSeconds);

    // Sets IOError, the bar to 0 and step 1; refuses to go on without a loaded file (its
    // state); opens the drive and reads its versions (IOError when either fails), ending at
    // once with NoUpdateNeeded when that record shows nothing to update; switches it into
    // the version-up OS unless it runs it already; step 2; VerupStart; every flagged module
    // in order; the bar to 100; AllWritten and a refresh; the switch back with its wait,
    // which ends with a record read in the normal OS. Returns the status it left:
    // NoUpdateNeeded only when that record shows nothing left to update, the failure's
    // status otherwise. Before: the controller's button, text, session and notifications;
    // after: closing `y6Obj` if set, ending the session, step 6 on success, the refresh.
    MacRunStatus execBtnAction();

    // One slot: nothing for a slot that is not flagged or whose module was sent, written
    // and checked; otherwise the status it set. Needs the open drive, so only within
    // execBtnAction (IOError without one).
    std::optional<MacRunStatus> updateModule(std::size_t index);

    // The transport the run uses now; null before the open and after a restart.
    protocol::Transport* drive() const { return drive_; }

private:
    MacRunStatus end(MacRunStatus status);
    RestartOutcome switchTo(std::uint8_t os);
    std::size_t flaggedModules();

    MacControllerHooks& controller_;
    ModuleSource& source_;
    Clock& clock_;
    double txIntervalSeconds_;
    protocol::Transport* drive_ = nullptr;
    int progressIncrease_ = 0;
};

}  // namespace kvr8::update
