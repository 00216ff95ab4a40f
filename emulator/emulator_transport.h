// The transport onto the emulated drive that tests and tools send through: binds to the
// drive's instance when made, waits each command's duration on the given clock and
// reports each completion as a platform transport would. Asked to, it latches the first
// failure the way the macOS drive access does.
#pragma once

#include <cstdint>

#include "emulator/drive_emulator.h"
#include "protocol/transport.h"
#include "update/clock.h"

namespace kvr8::emulator {

// The code it reports for a request that did not complete (a transport failure or a time-out).
constexpr protocol::CommandResult kPlatformFailure = 31;

class EmulatorTransport : public protocol::Transport {
public:
    EmulatorTransport(DriveEmulator& drive, update::Clock& clock, bool keepsFirstError = false, unsigned unit = 0)
        : drive_(drive), clock_(clock), unit_(unit), instance_(drive.instance()), keepsFirstError_(keepsFirstError) {}

    protocol::TransportReply sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                             const protocol::DataPhase& data) override;
    std::int32_t errResult() const override { return firstError_; }

    InstanceId boundInstance() const { return instance_; }
    const Completion& last() const { return last_; }

private:
    DriveEmulator& drive_;
    update::Clock& clock_;
    unsigned unit_;
    InstanceId instance_;
    bool keepsFirstError_;
    std::int32_t firstError_ = 0;
    Completion last_;
};

}  // namespace kvr8::emulator
