/*
 * Forwards each SCSI command to the emulated drive as the instance bound at construction, lets the
 * given clock pass the command's reported duration, then maps the completion status onto a
 * transport reply.
 */
#include "emulator/emulator_transport.h"

namespace kvr8::emulator {

protocol::TransportReply EmulatorTransport::sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                                            const protocol::DataPhase& data) {
    Request request;
    request.cdb = cdb;
    request.cdbLength = cdbLength;
    request.data = data;
    request.unit = unit_;
    last_ = drive_.execute(clock_.nowUs(), instance_, request);
    clock_.sleepUs(last_.durationUs);

    protocol::TransportReply reply;
    switch (last_.status) {
        case CommandStatus::Good:
            break;
        case CommandStatus::CheckCondition:
            reply.scsiStatus = protocol::kScsiStatusCheckCondition;
            reply.sense = last_.sense;
            break;
        case CommandStatus::TransportFailure:
        case CommandStatus::Timeout:
            reply.code = kPlatformFailure;
            break;
    }
    // Only the first nonzero result is latched; later failures never overwrite it.
    if (keepsFirstError_ && firstError_ == 0) firstError_ = reply.result();
    return reply;
}

}  // namespace kvr8::emulator
