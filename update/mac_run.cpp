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

std::uint32_t MacUpdateRun::fail(std::uint32_t code) {
    controller_.setStatus(code);
    return code;
}

std::uint32_t MacUpdateRun::switchTo(std::uint8_t os) {
    const std::uint32_t result = restartY6Drive(*drive_, os, clock_, controller_);
    drive_ = nullptr;  // the switch closed the access object, however it ended
    return result;
}

std::uint32_t MacUpdateRun::execBtnAction() {
    controller_.setStatus(status::kIOError);
    controller_.setProgressBar(0);
    controller_.highlightStep(1);

    // A drive that was found but could not be opened must not read as ready: keep the
    // communication failure.
    drive_ = controller_.openY6Obj();
    if (!drive_) return fail(status::kIOError);

    if (controller_.versionRecord().BootAreaNumber == protocol::kBootOsNormal &&
        switchTo(protocol::kBootOsVersionUp) != 0) {
        return fail(status::kSwitchFailed);
    }
    controller_.highlightStep(kMacProfile.stepBeforeVerupStart);
    if (!drive_) {
        drive_ = controller_.openY6Obj();
        if (!drive_) return fail(status::kIOError);
    }
    if (!protocol::verupStart(*drive_)) return fail(macStatusOf(RunFailure::VerupStart));

    std::size_t flagged = 0;
    const std::size_t count = controller_.moduleCount();
    for (std::size_t i = 0; i < count; ++i) flagged += controller_.moduleCopy(i).needUpdate() ? 1 : 0;
    progressIncrease_ = progressIncreaseFor(flagged);

    for (std::size_t i = 0; i < count; ++i) {
        if (const std::uint32_t code = updateModule(i)) return code;
    }
    controller_.setProgressBar(100);

    controller_.setStatus(status::kAllWritten);
    controller_.refreshWindow();
    const std::uint32_t back = switchTo(protocol::kBootOsNormal);
    return fail(back == 0 ? status::kNoUpdateNeeded : status::kSwitchFailed);
}

std::uint32_t MacUpdateRun::updateModule(std::size_t index) {
    controller_.pumpSession();
    const package::ModuleCopy copy = controller_.moduleCopy(index);
    if (!copy.needUpdate()) return 0;
    if (!drive_) return fail(status::kIOError);

    ModuleSequence sequence{kMacProfile, *drive_, source_, controller_, clock_, txIntervalSeconds_,
                            progressIncrease_};
    const RunFailure failure = sequence.run(index, copy.descriptor());
    return failure == RunFailure::None ? 0 : fail(macStatusOf(failure));
}

}  // namespace kvr8::update
