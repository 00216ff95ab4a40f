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

Y6DriveAccess::Y6DriveAccess(IOKit& iokit) : iokit_(iokit) {}

Y6DriveAccess::~Y6DriveAccess() { disconnected(); }

kern_return_t Y6DriveAccess::y6Open(io_service_t service) {
    dataPort = 0;
    if (y6service) iokit_.IOObjectRelease(y6service);  // a second open replaces the held service
    y6service = service;
    if (service) iokit_.IOObjectRetain(service);

    std::int32_t last = iokit_.IOServiceOpen(service, iokit_.taskSelf(), 0, &dataPort);
    if (last == KERN_SUCCESS) {
        last = workaround_ ? workaround_->QVUCOpenClose(dataPort, kY6SelectorOpen) : kIOReturnNotOpen;
        if (last == KERN_SUCCESS) last = y6Inquiry();
    } else {
        dataPort = 0;
    }
    if (kernResult != 0) return kernResult;
    if (last != 0) kernResult = last;
    return last;
}

protocol::CommandResult Y6DriveAccess::y6Inquiry() {
    if (!dataPort) return 0;
    std::array<std::uint8_t, 16> block{};  // TEST UNIT READY: all zero
    protocol::CommandResult r = sendSCSICommand(block.data(), 6, protocol::Direction::None, nullptr, 0);
    if (r != protocol::kResultGood) {
        if (r != protocol::kResultCheckCondition) return protocol::kResultCheckCondition;
        if (senseData.senseKey() != kSenseKeyNotReady) return protocol::kResultCheckCondition;
        if (senseData.ADDITIONAL_SENSE_CODE != kAscMediumNotPresent ||
            senseData.ADDITIONAL_SENSE_CODE_QUALIFIER != kAscqMediumNotPresent)
            return protocol::kResultCheckCondition;
        kernResult = 0;  // no card in the drive is no failure of the drive
    }
    block = {};
    block[0] = protocol::kOpInquiry;
    block[4] = static_cast<std::uint8_t>(protocol::kInquiryStandardSize);
    std::array<std::uint8_t, protocol::kInquiryStandardSize> inquiry{};
    return sendSCSICommand(block.data(), 6, protocol::Direction::In, inquiry.data(), inquiry.size());
}

protocol::CommandResult Y6DriveAccess::sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                                       protocol::Direction direction, void* buffer,
                                                       std::size_t length) {
    if (!dataPort) return 0;
    if (direction == protocol::Direction::In && buffer && length) std::memset(buffer, 0, length);

    _Y6_COMMAND_REQUEST request;
    // Callers hand in 6-byte blocks too: copy what is there, never 16 bytes regardless.
    if (cdb) std::memcpy(request.cdb.data(), cdb, std::min(cdbLength, request.cdb.size()));
    request.cdbLength = static_cast<std::uint8_t>(cdbLength);
    request.direction = static_cast<std::uint8_t>(direction);
    request.timeoutMs = kY6CommandTimeoutMs;
    request.transferLength = length;
    request.bufferAddress = buffer ? static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(buffer)) : 0;
    request.bufferLength = length;

    std::array<std::uint8_t, _Y6_COMMAND_REQUEST::kSize> in{};
    request.encode(in.data());
    std::array<std::uint8_t, _Y6_COMMAND_REPLY::kSize> out{};
    std::size_t outSize = out.size();

    const IOReturn call = workaround_ ? workaround_->QVUCStructIStructO(dataPort, kY6SelectorExecute, in.size(),
                                                                         in.data(), &outSize, out.data())
                                      : kIOReturnNotOpen;
    protocol::CommandResult result = call;
    if (result == 0) result = static_cast<protocol::CommandResult>(_Y6_COMMAND_REPLY::decode(out.data()).status);
    if (result == protocol::kResultCheckCondition) senseData = _Y6_COMMAND_REPLY::decode(out.data()).sense;
    if (kernResult == 0 && result != 0) kernResult = result;
    return result;
}

protocol::CommandResult Y6DriveAccess::sendY6SCSICommand(std::uint8_t operation, std::uint8_t subCommand,
                                                         protocol::Direction direction, void* buffer,
                                                         std::size_t length, std::uint64_t) {
    const protocol::VendorBlock block = protocol::makeVendorBlock(operation, subCommand, 0);
    return sendSCSICommand(block.data(), block.size(), direction, buffer, length);
}

void Y6DriveAccess::y6Close() {
    if (dataPort) {
        const IOReturn r = workaround_ ? workaround_->QVUCOpenClose(dataPort, kY6SelectorClose) : kIOReturnNotOpen;
        if (r == KERN_SUCCESS) iokit_.IOServiceClose(dataPort);
    }
    disconnected();
}

void Y6DriveAccess::disconnected() {
    if (dataPort) kernResult = KERN_ABORTED;
    dataPort = 0;
    if (y6service) {
        iokit_.IOObjectRelease(y6service);
        y6service = 0;
    }
}

}  // namespace kvr8::mac
