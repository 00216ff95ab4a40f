// The Windows worker's run: from VerupStart to the restart into the normal OS, on the
// worker thread, reporting every event as a progress code. The window's side (the switch
// into the version-up OS before, the wait for the drive's return after) is boot_switch.h.
#pragma once

#include <cstdint>

#include "protocol/transport.h"
#include "update/clock.h"
#include "update/module_source.h"
#include "update/progress.h"

namespace kvr8::update {

constexpr std::uint64_t kPauseAfterRestartMs = 1000;

// Sends every slot whose data size is non-zero in `header` (package::kHeaderSize bytes, the
// worker's copy as the version check left it), then SetBootOS normal (code 11), Restart
// (its result ignored), a 1000 ms pause and code 8. A failure posts its final code (3, 7
// or 9) and ends the run; nothing is sent after it. True when code 8 was posted.
bool RunVersionupWorker(protocol::Transport& drive, const std::uint8_t* header, ModuleSource& source,
                        ProgressSink& sink, Clock& clock);

}  // namespace kvr8::update
