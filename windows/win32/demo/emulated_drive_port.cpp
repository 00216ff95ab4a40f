/*
 * Serves one SCSI pass-through request for the emulated drive: the header in the input buffer is
 * decoded and checked, the data buffer is located, and the command is executed on the emulator at
 * the given time. Timeouts and transport failures become system errors; good and check-condition
 * replies are written back into the output area with status, sense and the actual data-in length.
 * The reply also says how many bytes DeviceIoControl reports and how long the call took.
 */
#include "windows/win32/demo/emulated_drive_port.h"

#include <algorithm>

#include "windows/pass_through.h"

namespace kvr8::windows::win32::demo {

namespace {

constexpr std::uint32_t kErrorInvalidFunction = 1;
constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kStatusCheckCondition = 0x02;

// A failed reply keeps ok false; the duration lets a caller still wait as long as the failing
// command took.
PortReply failure(std::uint32_t error, std::uint64_t durationUs = 0) {
    PortReply r;
    r.error = error;
    r.durationUs = durationUs;
    return r;
}

}  // namespace

PortReply servePassThrough(emulator::DriveEmulator& drive, emulator::InstanceId instance, unsigned unit,
                           std::uint64_t nowUs, std::uint32_t controlCode, void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize) {
    // The direct form carries a caller pointer in DataBuffer; the buffered form carries an offset
    // into the output area.
    const bool direct = controlCode == kIoctlScsiPassThroughDirect;
    if (!direct && controlCode != kIoctlScsiPassThrough) return failure(kErrorInvalidFunction);

    const PassThroughLayout& l = kHostLayout;
    if (!in || !out || inSize < l.headerSize || outSize < l.headerSize) return failure(kErrorInvalidParameter);
    PassThroughHeader h = PassThroughHeader::decode(l, static_cast<const std::uint8_t*>(in));
    // Length must equal the host header size, CdbLength must lie between 1 and the CDB array's
    // size, and the sense area must lie inside the output.
    if (h.Length != l.headerSize || h.CdbLength == 0 || h.CdbLength > h.Cdb.size() ||
        static_cast<std::uint64_t>(h.SenseInfoOffset) + h.SenseInfoLength > outSize)
        return failure(kErrorInvalidParameter);

    auto* area = static_cast<std::uint8_t*>(out);
    void* data = nullptr;
    if (h.DataTransferLength > 0) {
        if (direct) {
            data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(h.DataBuffer));
        } else {
            // The buffered data must start after the header and end inside the output: with
            // DataBuffer 64 and 512 bytes, outSize must be at least 576.
            if (h.DataBuffer < l.headerSize || h.DataBuffer + h.DataTransferLength > outSize)
                return failure(kErrorInvalidParameter);
            data = area + h.DataBuffer;
        }
        if (!data) return failure(kErrorInvalidParameter);
    }

    emulator::Request request;
    request.cdb = h.Cdb.data();
    request.cdbLength = h.CdbLength;
    // A zero length is always None, whatever DataIn says.
    request.direction = h.DataTransferLength == 0       ? protocol::Direction::None
                        : h.DataIn == kScsiIoctlDataIn ? protocol::Direction::In
                                                       : protocol::Direction::Out;
    request.buffer = data;
    request.length = h.DataTransferLength;
    request.unit = unit;
    const emulator::Completion c = drive.execute(nowUs, instance, request);

    switch (c.status) {
        case emulator::CommandStatus::Good:
        case emulator::CommandStatus::CheckCondition:
            break;
        case emulator::CommandStatus::Timeout:
            return failure(kErrorSemTimeout, c.durationUs);
        case emulator::CommandStatus::TransportFailure:
            // An instance other than the handle's means the drive restarted or left since the
            // handle was opened, so the error is device-not-connected.
            return failure(drive.instance() != instance ? kErrorDeviceNotConnected : kErrorGenFailure, c.durationUs);
    }

    if (c.status == emulator::CommandStatus::CheckCondition) {
        h.ScsiStatus = kStatusCheckCondition;
        std::uint8_t sense[protocol::SCSI_Sense_Data::kSize];
        c.sense.encode(sense);
        // Sense is cut to SenseInfoLength when the caller asked for less than the full sense data.
        std::copy(sense, sense + std::min<std::size_t>(sizeof sense, h.SenseInfoLength), area + h.SenseInfoOffset);
    } else {
        h.ScsiStatus = kStatusGood;
    }
    // For data-in, the length written back is what the drive actually returned, not what was asked
    // for.
    if (request.direction == protocol::Direction::In) h.DataTransferLength = static_cast<std::uint32_t>(c.dataInLength);
    h.encode(l, area);

    PortReply r;
    r.ok = true;
    r.durationUs = c.durationUs;
    // Direct requests report through the end of the sense area; buffered ones through the end of
    // the data, e.g. offset 64 plus 512 bytes reports 576.
    r.bytesReturned = direct ? static_cast<std::uint32_t>(h.SenseInfoOffset + h.SenseInfoLength)
                             : static_cast<std::uint32_t>(h.DataBuffer + h.DataTransferLength);
    return r;
}

}  // namespace kvr8::windows::win32::demo
