/*
 * Answers one pass-through control request for the emulated drive. It checks the control code and
 * the request header, then finds the data buffer: for the direct form that is the caller's own
 * memory, and otherwise a region inside the output area. It passes the CDB to the emulator and
 * sleeps the command's duration on the caller's clock. Last, it writes the SCSI status, the sense
 * data and the data-in length back into the header. Any request refused before execution returns a
 * system error and leaves the output area unwritten.
 */
#include "windows/emulated/pass_through_port.h"

#include <algorithm>

#include "windows/pass_through.h"
#include "windows/platform.h"

namespace kvr8::windows {

namespace {

PortReply failure(std::uint32_t error) {
    PortReply r;
    r.error = error;
    return r;
}

// Whether [offset, offset + length) lies inside an area of `size` bytes, without the sum
// wrapping for any offset the header can hold.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint32_t size) {
    // Testing offset first keeps size - offset from underflowing, and comparing length against the
    // remainder avoids summing. For example, size 100, offset 90 and length 20 fail, because 20 >
    // 10.
    return offset <= size && length <= size - offset;
}

}  // namespace

PortReply servePassThrough(emulator::DriveEmulator* drive, emulator::InstanceId instance, unsigned unit,
                           update::Clock& clock, std::uint32_t controlCode, void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize) {
    const bool direct = controlCode == kIoctlScsiPassThroughDirect;
    // Only the two pass-through codes are served; every other code is an invalid function.
    if (!direct && controlCode != kIoctlScsiPassThrough) return failure(kErrorInvalidFunction);

    const PassThroughLayout& l = kHostLayout;
    // Both buffers must hold a whole header, since the header is decoded from `in` and encoded
    // back into `out`.
    if (!in || !out || inSize < l.headerSize || outSize < l.headerSize) return failure(kErrorInvalidParameter);
    PassThroughHeader h = PassThroughHeader::decode(l, static_cast<const std::uint8_t*>(in));
    // The header's own length must match the host layout, the CDB length must be 1 up to the array
    // size, and the sense region must fit in the output area.
    if (h.Length != l.headerSize || h.CdbLength == 0 || h.CdbLength > h.Cdb.size() ||
        !inside(h.SenseInfoOffset, h.SenseInfoLength, outSize))
        return failure(kErrorInvalidParameter);

    auto* area = static_cast<std::uint8_t*>(out);
    std::uint8_t* data = nullptr;
    if (h.DataTransferLength > 0) {
        if (direct) {
            // In the direct form, DataBuffer is the caller's pointer value and is used as it is.
            data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(h.DataBuffer));
        } else {
            // In the buffered form, DataBuffer is an offset into the output area, and it must
            // start past the header and fit within outSize.
            if (h.DataBuffer < l.headerSize || !inside(h.DataBuffer, h.DataTransferLength, outSize))
                return failure(kErrorInvalidParameter);
            data = area + h.DataBuffer;
        }
        // A zero data address with a nonzero length is refused.
        if (!data) return failure(kErrorInvalidParameter);
    }
    // This check runs after validation, so a malformed request to a device with no drive still
    // gets an invalid-parameter error.
    if (!drive) return failure(kErrorInvalidFunction);

    emulator::Request request;
    request.cdb = h.Cdb.data();
    request.cdbLength = h.CdbLength;
    // A zero length means no data phase whatever DataIn says; the flag kScsiIoctlDataIn means In,
    // and any other value means Out.
    request.data = protocol::DataPhase::of(h.DataTransferLength == 0       ? protocol::Direction::None
                                           : h.DataIn == kScsiIoctlDataIn ? protocol::Direction::In
                                                                          : protocol::Direction::Out,
                                           data, h.DataTransferLength);
    request.unit = unit;
    const emulator::Completion c = drive->execute(clock.nowUs(), instance, request);
    clock.sleepUs(c.durationUs);

    // A drive that is gone by the time the answer is due is no longer connected.
    switch (c.status) {
        case emulator::CommandStatus::Good:
        case emulator::CommandStatus::CheckCondition:
            break;
        case emulator::CommandStatus::Timeout:
            return failure(kErrorSemTimeout);
        case emulator::CommandStatus::TransportFailure:
            // If the drive's instance changed during the command, the device is reported as not
            // connected; otherwise the error is a general failure.
            return failure(drive->instance() != instance ? kErrorDeviceNotConnected : kErrorGenFailure);
    }

    if (c.status == emulator::CommandStatus::CheckCondition) {
        h.ScsiStatus = static_cast<std::uint8_t>(protocol::kScsiStatusCheckCondition);
        std::uint8_t sense[protocol::SCSI_Sense_Data::kSize];
        c.sense.encode(sense);
        // Sense data is cut to SenseInfoLength, and the earlier range check keeps the copy inside
        // the output area.
        std::copy(sense, sense + std::min<std::size_t>(sizeof sense, h.SenseInfoLength), area + h.SenseInfoOffset);
    } else {
        h.ScsiStatus = static_cast<std::uint8_t>(protocol::kScsiStatusGood);
    }
    // Only a data-in transfer replaces the length, with the bytes the drive actually returned.
    if (request.data.direction() == protocol::Direction::In) h.DataTransferLength = static_cast<std::uint32_t>(c.dataInLength);
    h.encode(l, area);

    PortReply r;
    r.ok = true;
    // In the buffered form this is the end of the data region; for example, DataBuffer 80 with 512
    // bytes gives 592.
    r.bytesReturned = direct ? static_cast<std::uint32_t>(h.SenseInfoOffset + h.SenseInfoLength)
                             : static_cast<std::uint32_t>(h.DataBuffer + h.DataTransferLength);
    return r;
}

}  // namespace kvr8::windows
