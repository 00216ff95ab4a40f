#include "update/mac_run.h"

#include "protocol/command_block.h"
#include "protocol/command_set.h"
#include "update/module_sequence.h"
#include "update/profile.h"
#include "update/version_check.h"

namespace kvr8::update {

MacUpdateRun::MacUpdateRun(MacControllerHooks& controller, ModuleSource& source, Clock& clock,
                           double txIntervalSeconds)
    : controller_(controller), source_(source), clock_(clock), txIntervalSeconds_(txIntervalSeconds) {}

std::uint32_t MacUpdateRun::end(std::uint32_t code) {
    controller_.setStatus(code);
    return code;
}

std::uint32_t MacUpdateRun::switchTo(std::uint8_t os) {
    const std::uint32_t result = restartY6Drive(*drive_, os, clock_, controller_);
    drive_ = nullptr;  // the switch closed the access object, however it ended
    return result;
}

std::size_t MacUpdateRun::flaggedModules() {
    std::size_t flagged = 0;
    const std::size_t count = controller_.moduleCount();
    for (std::size_t i = 0; i < count; ++i) flagged += controller_.moduleCopy(i).needUpdate() ? 1 : 0;
    return flagged;
}

std::uint32_t MacUpdateRun::execBtnAction() {
    controller_.setStatus(status::kIOError);
    controller_.setProgressBar(0);
    controller_.highlightStep(1);

    // Only a whole, valid file is ever sent: a partial module table or none at all would
    // leave the drive with mixed firmware.
    if (const std::uint32_t file = controller_.fileStatus()) return end(file);

    // A drive that was found but could not be opened must not read as ready: keep the
    // communication failure.
    drive_ = controller_.openY6Obj();
    if (!drive_) return end(status::kIOError);

    // What the run does is decided from the drive's record as it is now, never from one
    // read earlier (or never read at all).
    protocol::_Y6DRIVE_VERSION_INFO record;
    if (!readVersionRecord(*drive_, record)) return end(status::kIOError);
    controller_.takeVersionRecord(record);
    if (upToDate(record, flaggedModules() != 0)) return end(status::kNoUpdateNeeded);

    if (record.BootAreaNumber == protocol::kBootOsNormal && switchTo(protocol::kBootOsVersionUp) != 0) {
        return end(status::kSwitchFailed);
    }
    controller_.highlightStep(kMacProfile.stepBeforeVerupStart);
    if (!drive_) {
        drive_ = controller_.openY6Obj();
        if (!drive_) return end(status::kIOError);
    }
    if (!protocol::verupStart(*drive_)) return end(macStatusOf(RunFailure::VerupStart));

    progressIncrease_ = progressIncreaseFor(flaggedModules());
    const std::size_t count = controller_.moduleCount();
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::uint32_t code = updateModule(i)) return code;
    }
    controller_.setProgressBar(100);

    controller_.setStatus(status::kAllWritten);
    controller_.refreshWindow();
    if (switchTo(protocol::kBootOsNormal) != 0) return end(status::kSwitchFailed);
    // The wait ended with a record read from the drive in its normal OS, and the comparison
    // redone against it: a module it still lacks means a write did not hold.
    return end(upToDate(controller_.versionRecord(), flaggedModules() != 0) ? status::kNoUpdateNeeded
                                                                            : status::kWriteCheckFailed);
}

std::uint32_t MacUpdateRun::updateModule(std::size_t index) {
    controller_.pumpSession();
    const package::ModuleCopy copy = controller_.moduleCopy(index);
    if (!copy.needUpdate()) return 0;
    if (!drive_) return end(status::kIOError);

    ModuleSequence sequence{kMacProfile, *drive_, source_, controller_, clock_, txIntervalSeconds_,
                            progressIncrease_};
    const RunFailure failure = sequence.run(index, copy.descriptor());
    return failure == RunFailure::None ? 0 : end(macStatusOf(failure));
}

}  // namespace kvr8::update
