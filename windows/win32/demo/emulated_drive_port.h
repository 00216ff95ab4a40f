// The storage stack's side of the pass-through requests, answered by the drive emulator:
// the request area is decoded as the stack reads it, the command goes to the emulator,
// and the reply (data length, SCSI status, sense) is written back into the area.
#pragma once

#include <cstdint>

#include "emulator/drive_emulator.h"

namespace kvr8::windows::win32::demo {

struct PortReply {
    bool ok = false;
    std::uint32_t error = 0;          // the system error when !ok
    std::uint32_t bytesReturned = 0;  // as DeviceIoControl reports it
    std::uint64_t durationUs = 0;     // how long the caller waits for the answer
};

// One request on a handle bound to `instance` of the drive, at `nowUs` on the drive's clock.
PortReply servePassThrough(emulator::DriveEmulator& drive, emulator::InstanceId instance, unsigned unit,
                           std::uint64_t nowUs, std::uint32_t controlCode, void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize);

}  // namespace kvr8::windows::win32::demo
