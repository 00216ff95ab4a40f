// The switch between the drive's two operating systems: tell it which one to boot, restart
// it, and wait for it to come back. The drive leaves the bus on a restart, so each program
// hands in how it finds the drive again and how it keeps its window alive meanwhile.
#pragma once

#include <cstdint>

#include "protocol/records.h"
#include "protocol/transport.h"
#include "update/clock.h"
#include "update/progress.h"

namespace kvr8::update {

// ---- Windows -------------------------------------------------------------------------

constexpr std::uint64_t kSwitchWaitLimitMs = 60000;
constexpr std::uint64_t kSwitchPollSpacingMs = 2000;

class WindowsSwitchHooks {
public:
    virtual ~WindowsSwitchHooks() = default;

    // The open drive (the connection check's handle whose identity is the drive's), or null.
    // Called at most once per poll; must not block beyond the commands it sends.
    virtual protocol::Transport* GetY6DriveHandle() = 0;

    // Processes every pending window message, then waits until the next message arrives or
    // the clock reaches `deadlineMs` (Clock::nowMs), whichever comes first. It must block,
    // not spin: the wait loop calls it again at once when it returns early.
    virtual void ProcessMessagesUntil(std::uint64_t deadlineMs) = 0;
};

// `TForm_Main::SetOSAndRestart`: reads the version record first (false when that fails);
// when asked for the version-up OS and it already runs, true at once; otherwise SetBootOS
// and Restart, then polls every time more than 2000 ms have passed since the last poll
// until the drive reports `os` (true) or more than 60000 ms have passed (false).
// `record`, when given, receives the last record read successfully.
bool SetOSAndRestart(std::uint8_t os, WindowsSwitchHooks& hooks, Clock& clock,
                     protocol::_Y6DRIVE_VERSION_INFO* record = nullptr);

// ---- macOS ---------------------------------------------------------------------------

constexpr std::uint64_t kRestartWaitLimitUs = 60'000'000;
constexpr std::uint64_t kRestartPauseUs = 2'000'000;

// What the macOS switch needs of the controller; the session pump comes through the
// ProgressSink.
class MacSwitchHooks : public ProgressSink {
public:
    // Close and release `y6Obj`; the transport handed to restartY6Drive is gone afterwards.
    virtual void closeDriveAccess() = 0;
    // `isConnected` and `isCardPresent` false.
    virtual void markDisconnected() = 0;
    // Looks up the driver's services and runs the identity check on each; true when one
    // passed with its result flag set.
    virtual bool lookUpDrive() = 0;
    // `isConnected` true.
    virtual void markConnected() = 0;
    // `getVersionInfo`: reads the record into `kvrVer` and redoes the comparison; true when
    // a record was read.
    virtual bool getVersionInfo() = 0;
    // `kvrVer` as last read.
    virtual const protocol::_Y6DRIVE_VERSION_INFO& versionRecord() = 0;
};

// Whether a record says the drive runs `os` (BootAreaNumber 0 is the normal OS, any other
// value the version-up OS).
bool runsOs(const protocol::_Y6DRIVE_VERSION_INFO& record, std::uint8_t os);

enum class RestartOutcome : std::uint8_t {
    Back,           // a record read from the drive says it runs the OS asked for
    CommandFailed,  // SetBootOS or Restart failed; the drive was not restarted
    TimedOut,       // 60 s passed without such a record
};

// The macOS switch: SetBootOS `os` and Restart on `y6Obj` (a failure closes the access
// object and ends the switch), close the access object, then every 2 s look for the drive
// until a record read from it says it runs `os` or 60 s have passed. A drive that is back
// but unreadable, or back in the other OS, is looked at again in the next round: only its
// record can tell that the switch took.
RestartOutcome restartY6Drive(protocol::Transport& y6Obj, std::uint8_t os, Clock& clock, MacSwitchHooks& hooks);

}  // namespace kvr8::update
