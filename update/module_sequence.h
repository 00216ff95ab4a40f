// One module's way to the drive's flash: transfer, transfer check, flash write, the wait
// for the write and the check of what was written, as the profile says. Each failure ends
// the sequence at once and is named, so each program can report it in its own terms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "package/module_table.h"
#include "protocol/transport.h"
#include "update/clock.h"
#include "update/module_source.h"
#include "update/profile.h"
#include "update/progress.h"

namespace kvr8::update {

enum class RunFailure : std::uint8_t {
    None,
    VerupStart,     // VerupStart failed
    Switch,         // a boot-OS switch, or the drive could not be opened again after one
    ModuleData,     // the module's data could not be had
    PutFileStart,
    PutFileData,
    PutFileEnd,
    TransferCheck,  // GetPutFileResult failed or its record does not match
    MtdWrite,       // failed or not accepted
    WriteWait,      // failed poll, failed progress word, or out of time
    WriteCheck,     // GetVerupResult failed, differs, or the drive access failed after it
    SetBootOs,      // the Windows worker's final SetBootOS
};

// The Windows worker's final code for a failure: 3 transfer check, 7 write check, 9 the rest.
ProgressCode windowsCodeOf(RunFailure failure);

enum class WriteWaitOutcome : std::uint8_t { Finished, Failed, TimedOut };

// The wait for the flash write after MtdWrite was accepted, with the profile's rule.
WriteWaitOutcome waitForWrite(const BehaviourProfile& profile, protocol::Transport& drive, Clock& clock,
                              ProgressSink& sink);

// The check of what was written (GetVerupResult against the descriptor's checksum).
// Slots the profile leaves unchecked pass without a command.
bool checkWrite(const BehaviourProfile& profile, protocol::Transport& drive, Clock& clock, ProgressSink& sink,
                std::size_t slot, const package::ModuleDescriptor& module);

struct ModuleSequence {
    const BehaviourProfile& profile;
    protocol::Transport& drive;
    ModuleSource& source;
    ProgressSink& sink;
    Clock& clock;
    double txIntervalSeconds = 0;  // pause before each chunk, where the profile pauses
    int progressIncrease = 0;      // bar advance after a passed write check, where there is a bar

    // Sends, writes and checks one module, reporting the non-final progress codes.
    RunFailure run(std::size_t slot, const package::ModuleDescriptor& module);
};

}  // namespace kvr8::update
