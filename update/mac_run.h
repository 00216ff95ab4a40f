// The macOS controller's update run on the main thread: `execBtnAction:` from the first
// open of the drive to the final status code, and `updateModule:session:` for one slot.
// The controller keeps its window, session and notifications; this keeps the order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/module_file.h"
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
    // `openY6Obj:`: pumps the session once, finds the drive's service and opens `y6Obj` on
    // it; the open access object, or null. The object stays the controller's.
    virtual protocol::Transport* openY6Obj() = 0;
    // The outcome of reading the update data file: 0 when a valid file is loaded, else its
    // status code (0x5936D000, 0x5936D001).
    virtual std::uint32_t fileStatus() = 0;
    // A record the run read from the drive: becomes `kvrVer`, and the comparison is redone
    // against it (`setCurrentVers:` with YES).
    virtual void takeVersionRecord(const protocol::_Y6DRIVE_VERSION_INFO& record) = 0;
    // `y6Modules`: how many copies, and a copy of one (read afresh: the version check after
    // the switch into the version-up OS rewrites the flags).
    virtual std::size_t moduleCount() = 0;
    virtual package::ModuleCopy moduleCopy(std::size_t index) = 0;
};

class MacUpdateRun {
public:
    MacUpdateRun(MacControllerHooks& controller, ModuleSource& source, Clock& clock,
                 double txIntervalSeconds = kDefaultTxIntervalSeconds);

    // Sets 0x5936C000, the bar to 0 and step 1; refuses to go on without a valid file (its
    // code); opens the drive and reads its versions (0x5936C000 when either fails), ending
    // at once with 0x5936D102 when that record shows nothing to update; switches it into the
    // version-up OS unless it runs it already; step 2; VerupStart; every flagged module in
    // order; the bar to 100; 0x5936E900 and a refresh; the switch back with its wait, which
    // ends with a record read in the normal OS. Returns the status code it left: 0x5936D102
    // only when that record shows nothing left to update, the failure's code otherwise.
    // Before: the controller's button, text, session and notifications; after: closing
    // `y6Obj` if set, ending the session, step 6 on success, the refresh.
    std::uint32_t execBtnAction();

    // `updateModule:session:`: 0 for a slot that is not flagged or whose module was sent,
    // written and checked; otherwise the status code it set. Needs the open drive, so only
    // within execBtnAction (0x5936C000 without one).
    std::uint32_t updateModule(std::size_t index);

    // The transport the run uses now; null before the open and after a restart.
    protocol::Transport* drive() const { return drive_; }

private:
    std::uint32_t end(std::uint32_t code);
    std::uint32_t switchTo(std::uint8_t os);
    std::size_t flaggedModules();

    MacControllerHooks& controller_;
    ModuleSource& source_;
    Clock& clock_;
    double txIntervalSeconds_;
    protocol::Transport* drive_ = nullptr;
    int progressIncrease_ = 0;
};

}  // namespace kvr8::update
