#include "update/mac_run.h"

#include "protocol/command_block.h"
#include "protocol/command_set.h"
#include "update/module_sequence.h"
#include "update/profile.h"
#include "update/version_check.h"

namespace kvr8::update {

namespace {

// How the macOS controller tells a module's failure: a failed VerupStart reads as a failed
// switch, and data that could not be had as data that could not be sent.
MacRunStatus statusOf(RunFailure failure) {
    switch (failure) {
        case RunFailure::None:  // not a failure; never asked
            break;
        case RunFailure::VerupStart:
        case RunFailure::Switch:
        case RunFailure::SetBootOs:
            return MacRunStatus::SwitchFailed;
        case RunFailure::PutFileStart:
            return MacRunStatus::PutFileStartFailed;
        case RunFailure::ModuleData:
        case RunFailure::PutFileData:
            return MacRunStatus::PutFileDataFailed;
        case RunFailure::PutFileEnd:
            return MacRunStatus::PutFileEndFailed;
        case RunFailure::TransferCheck:
            return MacRunStatus::TransferCheckFailed;
        case RunFailure::MtdWrite:
            return MacRunStatus::MtdWriteFailed;
        case RunFailure::WriteWait:
            return MacRunStatus::WriteWaitFailed;
        case RunFailure::WriteCheck:
            return MacRunStatus::WriteCheckFailed;
    }
    return MacRunStatus::IOError;
}

}  // namespace

std::optional<MacRunStatus> refusalOf(package::ModuleFileState file) {
    switch (file) {
        case package::ModuleFileState::Loaded:
            return std::nullopt;
        case package::ModuleFileState::NotFound:
            return MacRunStatus::FileNotFound;
        case package::ModuleFileState::Invalid:
            return MacRunStatus::FileInvalid;
    }
    return MacRunStatus::FileInvalid;
}

MacUpdateRun::MacUpdateRun(MacControllerHooks& controller, ModuleSource& source, Clock& clock,
                           double txIntervalSeconds)
    : controller_(controller), source_(source), clock_(clock), txIntervalSeconds_(txIntervalSeconds) {}

MacRunStatus MacUpdateRun::end(MacRunStatus status) {
    controller_.setStatus(status);
    return status;
}

RestartOutcome MacUpdateRun::switchTo(std::uint8_t os) {
    const RestartOutcome outcome = restartY6Drive(*drive_, os, clock_, controller_);
    drive_ = nullptr;  // the switch closed the access object, however it ended
    return outcome;
}

std::size_t MacUpdateRun::flaggedModules() { return flaggedCount(controller_.moduleCopies()); }

MacRunStatus MacUpdateRun::execBtnAction() {
    controller_.setStatus(MacRunStatus::IOError);
    controller_.setProgressBar(0);
    controller_.highlightStep(1);

    // Only a whole, valid file is ever sent: a partial module table or none at all would
    // leave the drive with mixed firmware.
    if (const auto refused = refusalOf(controller_.fileState())) return end(*refused);

    // A drive that was found but could not be opened must not read as ready: keep the
    // communication failure.
    drive_ = controller_.openY6Obj();
    if (!drive_) return end(MacRunStatus::IOError);

    // What the run does is decided from the drive's record as it is now, never from one
    // read earlier (or never read at all).
    protocol::_Y6DRIVE_VERSION_INFO record;
    if (!readVersionRecord(*drive_, record)) return end(MacRunStatus::IOError);
    controller_.takeVersionRecord(record);
    if (upToDate(record, flaggedModules() != 0)) return end(MacRunStatus::NoUpdateNeeded);

    if (record.BootAreaNumber == protocol::kBootOsNormal &&
        switchTo(protocol::kBootOsVersionUp) != RestartOutcome::Back) {
        return end(MacRunStatus::SwitchFailed);
    }
    controller_.highlightStep(kMacProfile.stepBeforeVerupStart);
    if (!drive_) {
        drive_ = controller_.openY6Obj();
        if (!drive_) return end(MacRunStatus::IOError);
    }
    if (!protocol::verupStart(*drive_)) return end(statusOf(RunFailure::VerupStart));

    progressIncrease_ = progressIncreaseFor(flaggedModules());
    const std::size_t count = controller_.moduleCopies().size();
    for (std::size_t i = 0; i < count; ++i) {
        if (const auto failed = updateModule(i)) return *failed;
    }
    controller_.setProgressBar(100);

    controller_.setStatus(MacRunStatus::AllWritten);
    controller_.refreshWindow();
    if (switchTo(protocol::kBootOsNormal) != RestartOutcome::Back) return end(MacRunStatus::SwitchFailed);
    // The wait ended with a record read from the drive in its normal OS, and the comparison
    // redone against it: a module it still lacks means a write did not hold.
    return end(upToDate(controller_.versionRecord(), flaggedModules() != 0) ? MacRunStatus::NoUpdateNeeded
                                                                            : MacRunStatus::WriteCheckFailed);
}

std::optional<MacRunStatus> MacUpdateRun::updateModule(std::size_t index) {
    controller_.pumpSession();
    // The list is the controller's and the pump runs its events: a slot the list no longer
    // holds has no module to send, and the run cannot go on with a table it does not have.
    const std::vector<package::ModuleCopy>& copies = controller_.moduleCopies();
    if (index >= copies.size()) return end(MacRunStatus::IOError);
    const package::ModuleCopy copy = copies[index];
    if (!copy.needUpdate()) return std::nullopt;
    if (!drive_) return end(MacRunStatus::IOError);

    ModuleSequence sequence{kMacProfile, *drive_, source_, controller_, clock_, txIntervalSeconds_,
                            progressIncrease_};
    const RunFailure failure = sequence.run(index, copy.descriptor());
    if (failure == RunFailure::None) return std::nullopt;
    return end(statusOf(failure));
}

}  // namespace kvr8::update
