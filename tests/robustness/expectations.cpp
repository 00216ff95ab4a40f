#include "tests/robustness/expectations.h"
#include "tests/robustness/verdicts.h"

#include <string>

namespace kvr8::robustness {
namespace {

bool isFailing(const FaultKind& f) {
    const std::string a = f.action;
    return a == "fail" || a == "timeout" || a.rfind("leave", 0) == 0 || a.rfind("check=", 0) == 0;
}
bool is(const FaultKind& f, const char* action) { return std::string(f.action) == action; }
bool isCheck(const FaultKind& f) { return std::string(f.action).rfind("check=", 0) == 0; }
// The drive leaves the bus, for good or for a while.
bool isLeave(const FaultKind& f) { return std::string(f.action).rfind("leave", 0) == 0; }

Expectation fails(std::set<std::string> verdicts, std::set<std::string> retried = {}) {
    return Expectation{std::move(verdicts), true, false, std::move(retried), 4};
}
Expectation completes(std::set<std::string> verdicts) { return Expectation{std::move(verdicts), false, true, {}, 0}; }

// The macOS status code of a failed module command.
std::string macModuleCode(const std::string& command) {
    if (command == "E4/0") return verdict::kMacPutFileStartFailed;
    if (command == "E4/1") return verdict::kMacPutFileDataFailed;
    if (command == "E4/2") return verdict::kMacPutFileEndFailed;
    if (command == "E5") return verdict::kMacTransferCheckFailed;
    if (command == "E6") return verdict::kMacMtdWriteFailed;
    if (command == "E7") return verdict::kMacWriteWaitFailed;
    if (command == "E8") return verdict::kMacWriteCheckFailed;
    return "?";
}

}  // namespace

const char* phaseName(Phase phase) {
    switch (phase) {
        case Phase::BeforeSwitch: return "before the switch";
        case Phase::SwitchIn: return "switch in";
        case Phase::ReturnWait: return "return wait";
        case Phase::Reopen: return "reopen";
        case Phase::VerupStart: return "verup start";
        case Phase::Module: return "modules";
        case Phase::SwitchBack: return "switch back";
        case Phase::AfterRestart: return "after the restart";
    }
    return "?";
}

Phase phaseOf(const std::vector<emulator::TraceEntry>& run, std::size_t index) {
    std::size_t firstSwitch = run.size(), firstRestart = run.size(), verupStart = run.size();
    std::size_t lastSwitch = 0, lastRestart = 0, versionRead = 0;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const std::string c = commandName(run[i]);
        if (c == "E2") firstSwitch = std::min(firstSwitch, i), lastSwitch = i;
        if (c == "E9") firstRestart = std::min(firstRestart, i), lastRestart = i;
        if (c == "E3") verupStart = std::min(verupStart, i);
        if (c == "E1" && i > firstRestart && i < verupStart) versionRead = i;
    }
    if (index < firstSwitch) return Phase::BeforeSwitch;
    if (index <= firstRestart) return Phase::SwitchIn;
    if (index <= versionRead) return Phase::ReturnWait;
    if (index < verupStart) return Phase::Reopen;
    if (index == verupStart) return Phase::VerupStart;
    if (index < lastSwitch) return Phase::Module;
    if (index <= lastRestart) return Phase::SwitchBack;
    return Phase::AfterRestart;
}

bool isLookup(const std::string& command) { return command == "INQ" || command == "TUR" || command == "E1"; }

// The macOS run: each command's failure has its status code; the write-wait polls and the
// write check are the only commands tried again; a drive that cannot be found to open, or
// whose record cannot be read for the run, leaves 0x5936C000. Each return wait ends only
// with a record read from the drive in the OS it was sent to, looking again every 2 s for
// 60 s: a drive that is away for a moment is read when it is back, one that stays away or
// comes back in the other OS is a failed switch. Success is shown only for a record read in
// the normal OS that leaves nothing to update.
Expectation macExpectation(const Cell& cell, Phase phase) {
    const FaultKind& f = cell.fault;
    const std::string& c = cell.command;
    switch (phase) {
        case Phase::BeforeSwitch:
            // Including a record without its marker: no record to decide the run on.
            return fails({verdict::kMacIOError});
        case Phase::SwitchIn:
            return fails({verdict::kMacSwitchFailed});
        case Phase::ReturnWait:
            // Gone for good: the wait runs out. (Counted as success before, and as a
            // failed reopen: neither knew what the drive had become.)
            if (is(f, "leave")) return fails({verdict::kMacSwitchFailed});
            return completes({verdict::kMacNoUpdateNeeded});
        case Phase::Reopen:
            // The reopen that fails leaves the status code of the lookup.
            return fails({verdict::kMacIOError});
        case Phase::VerupStart:
            return fails({verdict::kMacSwitchFailed});
        case Phase::Module:
            if (c == "E7" && (is(f, "progress=2") || is(f, "stick"))) return completes({verdict::kMacNoUpdateNeeded});
            if (c == "E7" && isFailing(f) && !isLeave(f)) return fails({verdict::kMacWriteWaitFailed}, {"E7"});
            // A failed write check is tried again; the kept drive-access error then ends it.
            if (c == "E8" && isFailing(f) && !isLeave(f)) return fails({verdict::kMacWriteCheckFailed}, {"E8"});
            return fails({macModuleCode(c)});
        case Phase::SwitchBack:
            // A drive back in its version-up OS has not been switched back: no success
            // (this cell used to count it as one).
            return fails({verdict::kMacSwitchFailed});
        case Phase::AfterRestart:
            // A drive that never comes back cannot be shown to be up to date (this cell used
            // to count it as a success); one away for a moment is read when it is back.
            if (is(f, "leave")) return fails({verdict::kMacSwitchFailed});
            return completes({verdict::kMacNoUpdateNeeded});
    }
    return {};
}

// The Windows run: a CHECK CONDITION completes the request, so the run goes on and the
// reply is judged by what comes after, except for a firmware block, which the drive then
// did not take; failures before the worker and in it show id 162, a failed transfer check
// 165, a failed write check 166; the window looks for the returned drive on a device change
// and once more when the worker ends, so a failed read of it ends in the restart time-out.
Expectation windowsExpectation(const Cell& cell, Phase phase) {
    const FaultKind& f = cell.fault;
    const std::string& c = cell.command;
    switch (phase) {
        case Phase::BeforeSwitch:
            return fails({verdict::kWindowsVerupError});
        case Phase::SwitchIn:
            // The drive not switched (or not restarted) is not back in time.
            return fails({verdict::kWindowsVerupError}, {"E9"});
        case Phase::ReturnWait:
            // The scan that sees the drive arrive opens it once; a failed poll is repeated.
            // A drive back on the bus within the 60 s is seen arriving and opened again.
            if (is(f, "leave")) return fails({verdict::kWindowsVerupError});
            if (is(f, "leave=3000")) return completes({verdict::kWindowsAlreadyUpdated});
            return Expectation{{verdict::kWindowsVerupError, verdict::kWindowsAlreadyUpdated}, false, true, {}, 0};
        case Phase::Reopen:
            // The worker's start finds no drive.
            return fails({verdict::kWindowsVerupError});
        case Phase::VerupStart:
            if (isCheck(f)) return completes({verdict::kWindowsAlreadyUpdated});
            return fails({verdict::kWindowsVerupError});
        case Phase::Module:
            // A received-file record that differs from what was sent, in size or checksum,
            // is a failed transfer: the drive is never told to flash it.
            if (c == "E5") return fails({verdict::kWindowsTransferFailed});
            if (c == "E8") return fails({verdict::kWindowsWriteFailed});
            if (c == "E6" && is(f, "status=2")) return completes({verdict::kWindowsAlreadyUpdated});
            // The 360 s limit of the write wait with a poll every second.
            if (c == "E7" && is(f, "stick")) return Expectation{{verdict::kWindowsVerupError, verdict::kWindowsAlreadyUpdated}, false, true, {"E7"}, 360};
            // A block the drive refused was not received: the run ends at it, and nothing it
            // sent can reach the flash.
            if (isCheck(f) && c == "E4/1") return fails({verdict::kWindowsVerupError});
            // The start or end of a transfer refused: judged by the received-file record and
            // the write's acceptance that follow.
            if (isCheck(f) && c.rfind("E4/", 0) == 0)
                return fails({verdict::kWindowsVerupError, verdict::kWindowsTransferFailed}, {"E4/1", "E4/2", "E5", "E6"});
            return fails({verdict::kWindowsVerupError});
        case Phase::SwitchBack:
            // Told to boot the normal OS with CHECK CONDITION the drive stays in the
            // version-up OS and the window offers the update again when it is back.
            if ((c == "E2" && isCheck(f)) || is(f, "other-os")) return Expectation{{verdict::kWindowsReadyToUpdate}, true, false, {"E9"}, 1};
            // The Restart's result is ignored: a drive that drops off the bus instead comes
            // back all the same, set to boot the normal OS.
            if (c == "E9" && is(f, "leave=3000")) return completes({verdict::kWindowsAlreadyUpdated});
            return fails({verdict::kWindowsVerupError}, {"E9"});
        case Phase::AfterRestart:
            // A drive back on the bus is a device change: the window looks at it again.
            if (is(f, "leave=3000")) return completes({verdict::kWindowsAlreadyUpdated});
            // The restart time-out looks once more before it fails: an updated drive that
            // failed one lookup is found then, never reported as a failed update.
            if (cell.occurrence != emulator::kEveryOccurrence && !is(f, "leave")) return completes({verdict::kWindowsAlreadyUpdated});
            return fails({verdict::kWindowsVerupError});
    }
    return {};
}

}  // namespace kvr8::robustness
