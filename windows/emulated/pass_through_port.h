// The storage stack's side of the pass-through requests, answered by the drive emulator:
// the request area is decoded as the stack reads it, the command goes to the emulator,
// the caller waits the command's time on its own clock, and the reply (data length, SCSI
// status, sense) is written back into the area.
#pragma once

#include <cstdint>

#include "emulator/drive_emulator.h"
#include "update/clock.h"

namespace kvr8::windows {

struct PortReply {
    bool ok = false;
    std::uint32_t error = 0;          // the system error when !ok
    std::uint32_t bytesReturned = 0;  // as DeviceIoControl reports it
};

// One request on a handle bound to `instance` of `drive` (none: a device no drive answers)
// and its `unit`. A request the stack refuses fails at once; one the drive takes blocks the
// calling thread on `clock` for as long as the drive takes to answer.
PortReply servePassThrough(emulator::DriveEmulator* drive, emulator::InstanceId instance, unsigned unit,
                           update::Clock& clock, std::uint32_t controlCode, void* in, std::uint32_t inSize,
                           void* out, std::uint32_t outSize);

}  // namespace kvr8::windows
