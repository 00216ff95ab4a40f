/*
 * Drives one connection to the driver's user client for one drive. y6Open opens the service, sends
 * the open selector and probes the drive. sendSCSICommand packs each command into the execute
 * record and unpacks the reply. All calls share kernResult, which keeps the first failure until a
 * disconnect overwrites it. y6Close or the destructor ends the connection through disconnected.
 */
#include "mac/y6_drive_access.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mac/user_client_records.h"
#include "protocol/command_block.h"
#include "protocol/records.h"

namespace kvr8::mac {

namespace {

static_assert(static_cast<std::uint8_t>(protocol::Direction::None) == kY6DirectionNone &&
                  static_cast<std::uint8_t>(protocol::Direction::Out) == kY6DirectionOut &&
                  static_cast<std::uint8_t>(protocol::Direction::In) == kY6DirectionIn,
              "the driver's direction codes are the transport's");

constexpr std::uint8_t kSenseKeyNotReady = 0x02;
constexpr std::uint8_t kAscMediumNotPresent = 0x3A;
constexpr std::uint8_t kAscqMediumNotPresent = 0x00;

}  // namespace

// The held service starts empty.
Y6DriveAccess::Y6DriveAccess(IOKit& iokit) : iokit_(iokit), y6service(iokit) {}

Y6DriveAccess::~Y6DriveAccess() { disconnected(); }

kern_return_t Y6DriveAccess::y6Open(io_service_t service) {
    dataPort = 0;
    // The service is retained before the open is tried, so it is still held after a failed open
    // until the owner closes.
    y6service.reset(service);  // a second open replaces the held service

    std::int32_t last = iokit_.IOServiceOpen(service, iokit_.taskSelf(), 0, &dataPort);
    if (last == KERN_SUCCESS) {
        // The open selector runs only after IOServiceOpen succeeds, and the probe runs only after
        // the selector succeeds.
        last = catFamily_ ? catFamily_->QVUCOpenClose(dataPort, kY6SelectorOpen) : kIOReturnNotOpen;
        if (last == KERN_SUCCESS) last = y6Inquiry();
    } else {
        dataPort = 0;
    }
    // A code already latched wins over this call's own code. For example, after a disconnect has
    // set 14, a later open that succeeds still returns 14.
    if (kernResult != 0) return kernResult;
    if (last != 0) kernResult = last;
    return last;
}

protocol::CommandResult Y6DriveAccess::y6Inquiry() {
    if (!dataPort) return 0;
    std::array<std::uint8_t, 16> block{};  // TEST UNIT READY: all zero
    const protocol::CommandResult r = sendSCSICommand(block.data(), 6, protocol::DataPhase()).result();
    if (r != protocol::kResultGood) {
        // Any failure other than CHECK CONDITION with NOT READY and medium-not-present, 3A/00,
        // ends the probe before INQUIRY is sent.
        if (r != protocol::kResultCheckCondition) return protocol::kResultCheckCondition;
        if (senseData.senseKey() != kSenseKeyNotReady) return protocol::kResultCheckCondition;
        if (senseData.ADDITIONAL_SENSE_CODE != kAscMediumNotPresent ||
            senseData.ADDITIONAL_SENSE_CODE_QUALIFIER != kAscqMediumNotPresent)
            return protocol::kResultCheckCondition;
        // This undoes the latch that sendSCSICommand set for the CHECK CONDITION.
        kernResult = 0;  // no card in the drive is no failure of the drive
    }
    block = {};
    block[0] = protocol::kOpInquiry;
    block[4] = static_cast<std::uint8_t>(protocol::kInquiryStandardSize);
    std::array<std::uint8_t, protocol::kInquiryStandardSize> inquiry{};
    return sendSCSICommand(block.data(), 6, protocol::DataPhase::in(inquiry.data(), inquiry.size())).result();
}

protocol::TransportReply Y6DriveAccess::sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                                        const protocol::DataPhase& data) {
    protocol::TransportReply reply;
    if (!dataPort) return reply;
    // The caller's buffer is cleared before the call, so bytes the driver does not fill read as
    // zero.
    if (data.room() && data.length()) std::memset(data.room(), 0, data.length());

    _Y6_COMMAND_REQUEST request;
    // Callers hand in 6-byte blocks too: copy what is there, never 16 bytes regardless.
    if (cdb) std::memcpy(request.cdb.data(), cdb, std::min(cdbLength, request.cdb.size()));
    request.cdbLength = static_cast<std::uint8_t>(cdbLength);
    request.direction = static_cast<std::uint8_t>(data.direction());
    request.timeoutMs = kY6CommandTimeoutMs;
    request.transferLength = data.length();
    request.bufferAddress = data.address();
    request.bufferLength = data.length();

    std::array<std::uint8_t, _Y6_COMMAND_REQUEST::kSize> in{};
    request.encode(in.data());
    std::array<std::uint8_t, _Y6_COMMAND_REPLY::kSize> out{};
    std::size_t outSize = out.size();

    // Without the controller's calls, the reply carries kIOReturnNotOpen and the driver is never
    // reached.
    reply.code = catFamily_ ? catFamily_->QVUCStructIStructO(dataPort, kY6SelectorExecute, in.size(), in.data(),
                                                             &outSize, out.data())
                            : kIOReturnNotOpen;
    // The status and sense data are read only when the call completed. senseData keeps the sense
    // of the most recent CHECK CONDITION.
    if (reply.completed()) {
        const _Y6_COMMAND_REPLY answer = _Y6_COMMAND_REPLY::decode(out.data());
        reply.scsiStatus = answer.status;
        if (reply.checkCondition()) {
            reply.sense = answer.sense;
            senseData = answer.sense;
        }
    }
    // Only the first nonzero result is kept. Later failures leave it unchanged.
    if (kernResult == 0 && reply.result() != 0) kernResult = reply.result();
    return reply;
}

void Y6DriveAccess::y6Close() {
    if (dataPort) {
        const IOReturn r = catFamily_ ? catFamily_->QVUCOpenClose(dataPort, kY6SelectorClose) : kIOReturnNotOpen;
        // IOServiceClose runs only when the close selector succeeded.
        if (r == KERN_SUCCESS) iokit_.IOServiceClose(dataPort);
    }
    disconnected();
}

void Y6DriveAccess::disconnected() {
    // The test comes before clearing, so 14 is latched only when a connection was actually open.
    if (dataPort) kernResult = KERN_ABORTED;
    dataPort = 0;
    y6service.reset();
}

}  // namespace kvr8::mac
