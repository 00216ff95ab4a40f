/*
 * Switches the drive between its normal and version-up OS and waits for it to come back, in a
 * Windows form and a macOS form. Both send SetBootOS and then Restart, and both judge success only
 * from a version record read after the restart. Windows polls through the hooks' handle while the
 * hooks keep messages flowing. macOS closes its access object, then repeats a cycle of pump, fixed
 * pause and lookup.
 */
#include "update/boot_switch.h"

#include <algorithm>

#include "protocol/command_block.h"
#include "protocol/command_set.h"

namespace kvr8::update {

namespace {

// Returns false for a null handle or a failed read. `out` is written only on success, so a
// caller's last good record survives a failed poll.
bool readRecord(protocol::Transport* drive, protocol::_Y6DRIVE_VERSION_INFO* out) {
    if (!drive) return false;
    protocol::_Y6DRIVE_VERSION_INFO record;
    if (!protocol::getVersionInfo(*drive, protocol::Judging::Windows, &record)) return false;
    if (out) *out = record;
    return true;
}

}  // namespace

bool SetOSAndRestart(std::uint8_t os, WindowsSwitchHooks& hooks, Clock& clock,
                     protocol::_Y6DRIVE_VERSION_INFO* record) {
    protocol::Transport* drive = hooks.GetY6DriveHandle();
    protocol::_Y6DRIVE_VERSION_INFO current;
    if (!readRecord(drive, &current)) return false;
    if (record) *record = current;
    // Any nonzero BootAreaNumber counts as already running the version-up OS, so nothing is sent.
    // The caller's record is already filled.
    if (os == protocol::kBootOsVersionUp && current.BootAreaNumber != 0) return true;
    if (!protocol::setBootOS(*drive, os)) return false;
    if (!protocol::restart(*drive)) return false;

    const std::uint64_t t0 = clock.nowMs();
    std::uint64_t tp = t0;
    // The +1 makes the strict "more than" tests below true once the wait returns at its deadline.
    // For example, t0=10000 waits until min(12001, 70001)=12001; then 12001-10000=2001>2000 polls.
    // Time runs out at 70001, without a last poll.
    for (;;) {
        // Wake for whichever comes first: the next poll or the end of the wait.
        hooks.ProcessMessagesUntil(std::min(tp + kSwitchPollSpacingMs + 1, t0 + kSwitchWaitLimitMs + 1));
        const std::uint64_t now = clock.nowMs();
        if (now - t0 > kSwitchWaitLimitMs) return false;
        if (now - tp > kSwitchPollSpacingMs) {
            protocol::_Y6DRIVE_VERSION_INFO polled;
            // The handle is fetched afresh each poll because the drive leaves the bus on restart.
            // A failed read still moves tp, so the next try comes a full spacing later.
            if (readRecord(hooks.GetY6DriveHandle(), &polled)) {
                if (record) *record = polled;
                if (polled.BootAreaNumber == os) return true;
            }
            tp = now;
        }
    }
}

// Only the normal value matches a request for the normal OS; every other value matches any other
// request.
bool runsOs(const protocol::_Y6DRIVE_VERSION_INFO& record, std::uint8_t os) {
    return os == protocol::kBootOsNormal ? record.BootAreaNumber == protocol::kBootOsNormal
                                         : record.BootAreaNumber != protocol::kBootOsNormal;
}

RestartOutcome restartY6Drive(protocol::Transport& y6Obj, std::uint8_t os, Clock& clock, MacSwitchHooks& hooks) {
    // If SetBootOS fails, Restart is not sent. Either way the access object is closed next, so
    // `y6Obj` must not be used after this call.
    const bool sent = protocol::setBootOS(y6Obj, os) && protocol::restart(y6Obj);
    hooks.closeDriveAccess();
    if (!sent) return RestartOutcome::CommandFailed;
    hooks.markDisconnected();

    // The time check comes after each 2 s pause. On a clock moved only by these pauses, lookups
    // run at 2, 4, … 60 s (60 is not past the deadline), and 62 s returns TimedOut.
    const std::uint64_t deadline = clock.nowUs() + kRestartWaitLimitUs;
    for (;;) {
        hooks.pumpSession();
        clock.sleepUs(kRestartPauseUs);
        if (clock.nowUs() > deadline) return RestartOutcome::TimedOut;
        if (hooks.lookUpDrive()) {
            // The drive is marked connected as soon as it is found, even if its record then fails
            // or shows the other OS; the loop simply goes round again.
            hooks.markConnected();
            if (hooks.getVersionInfo() && runsOs(hooks.versionRecord(), os)) return RestartOutcome::Back;
        }
    }
}

}  // namespace kvr8::update
