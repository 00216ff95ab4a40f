/*
 * Runs the Windows update in a fixed order: VerupStart, then every slot still holding data through
 * one ModuleSequence built on kWindowsProfile, then SetBootOS normal and Restart. Each step
 * reports to the sink. The first failure posts one final code and returns, so no command follows
 * it.
 */
#include "update/windows_worker.h"

#include "package/module_table.h"
#include "protocol/command_block.h"
#include "protocol/command_set.h"
#include "update/module_sequence.h"
#include "update/profile.h"

namespace kvr8::update {

bool RunVersionupWorker(protocol::Transport& drive, const std::uint8_t* header, ModuleSource& source,
                        ProgressSink& sink, Clock& clock) {
    if (!protocol::verupStart(drive)) {
        sink.progress(windowsCodeOf(RunFailure::VerupStart), 0);
        return false;
    }
    sink.progress(ProgressCode::RunStarted, 0);

    // One sequence serves every slot of the run, sharing the drive, source, sink and clock.
    ModuleSequence sequence{kWindowsProfile, drive, source, sink, clock};
    for (std::size_t slot = 0; slot < package::kSlotCount; ++slot) {
        const auto module = package::ModuleDescriptor::decode(header + package::kModuleTableOffset +
                                                              slot * package::kDescriptorSize);
        // A data size of 0 marks a module the version check found on the drive, or an empty slot.
        if (module.dataSize == 0) continue;
        const RunFailure failure = sequence.run(slot, module);
        if (failure != RunFailure::None) {
            const ProgressCode code = windowsCodeOf(failure);
            // RunFailed carries slot 0; the slot-specific final codes carry the failing slot.
            sink.progress(code, code == ProgressCode::RunFailed ? 0 : slot);
            return false;
        }
    }

    if (!protocol::setBootOS(drive, protocol::kBootOsNormal)) {
        sink.progress(windowsCodeOf(RunFailure::SetBootOs), 0);
        return false;
    }
    sink.progress(ProgressCode::NormalOsSet, 0);
    // The drive may drop the connection while it restarts, so the answer proves nothing.
    (void)protocol::restart(drive);
    clock.sleepMs(kPauseAfterRestartMs);
    // Restarting is posted only after the pause, as the last event of a successful run.
    sink.progress(ProgressCode::Restarting, 0);
    return true;
}

}  // namespace kvr8::update
