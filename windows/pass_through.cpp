/*
 * Builds and sends SCSI pass-through requests over a device handle. PassThroughHeader holds the
 * header as values, and encode and decode move it to and from a byte area at the offsets a
 * PassThroughLayout gives, sizing the pointer-wide field by that layout. The build functions fill
 * a zeroed area. sendDirect and SendCmd_Inquiry allocate that area for kHostLayout, pass it as
 * both input and output of one deviceIoControl call, and decode status, sense or data from the
 * same bytes. PassThroughTransport maps a command block and data phase onto sendDirect and turns a
 * failed call into the thread's last error code.
 */
#include "windows/pass_through.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "package/byte_order.h"
#include "protocol/command_block.h"

namespace kvr8::windows {

namespace {

// Writes 8 bytes when the layout's pointers are 8 wide, otherwise only the low 32 bits of v.
void storePointerField(const PassThroughLayout& l, std::uint8_t* at, std::uint64_t v) {
    if (l.pointerBytes == 8)
        storeLE64(at, v);
    else
        storeLE32(at, static_cast<std::uint32_t>(v));
}

// A 4-byte field is zero-extended, so decode returns the DataBuffer that encode stored whenever
// the value fits the width.
std::uint64_t loadPointerField(const PassThroughLayout& l, const std::uint8_t* at) {
    return l.pointerBytes == 8 ? loadLE64(at) : loadLE32(at);
}

// One request in the direct form, one attempt. `data` is the data's address (0 without
// data).
bool sendDirect(Platform& platform, Handle device, const std::uint8_t* cdb, std::size_t cdbLength,
                std::uint8_t dataIn, std::uint64_t data, std::uint32_t length, protocol::TransportReply& reply) {
    const PassThroughLayout& l = kHostLayout;
    // On a 64-bit host this is 96 bytes: a 56-byte header, a 4-byte filler rounded up to the sense
    // area at 64, then 32 sense bytes. Zero-filled so that fields the builder leaves unset, such
    // as PathId, go out as 0.
    std::vector<std::uint8_t> area(l.directSize, 0);
    buildDirectRequest(l, area.data(), cdb, cdbLength, dataIn, data, length);
    std::uint32_t returned = 0;
    const auto size = static_cast<std::uint32_t>(area.size());
    // The same area is input and output, so after the call its header and sense area hold what the
    // stack wrote back over the request.
    const bool ok = platform.deviceIoControl(device, kIoctlScsiPassThroughDirect, area.data(), size, area.data(),
                                             size, &returned);
    if (!ok) GetLastErrorMessage(platform);
    const PassThroughHeader header = PassThroughHeader::decode(l, area.data());
    // Status and sense are taken only from a completed call; on failure reply keeps its defaults
    // and the caller sets the error code.
    if (ok) {
        reply.scsiStatus = header.ScsiStatus;
        if (reply.checkCondition()) reply.sense = protocol::SCSI_Sense_Data::decode(area.data() + l.senseArea);
    }
    return ok;
}

}  // namespace

void PassThroughHeader::encode(const PassThroughLayout& l, std::uint8_t* a) const {
    storeLE16(a + l.length, Length);
    a[l.scsiStatus] = ScsiStatus;
    a[l.pathId] = PathId;
    a[l.targetId] = TargetId;
    a[l.lun] = Lun;
    a[l.cdbLength] = CdbLength;
    a[l.senseInfoLength] = SenseInfoLength;
    a[l.dataIn] = DataIn;
    storeLE32(a + l.dataTransferLength, DataTransferLength);
    storeLE32(a + l.timeOutValue, TimeOutValue);
    storePointerField(l, a + l.dataBuffer, DataBuffer);
    storeLE32(a + l.senseInfoOffset, SenseInfoOffset);
    std::copy(Cdb.begin(), Cdb.end(), a + l.cdb);
}

PassThroughHeader PassThroughHeader::decode(const PassThroughLayout& l, const std::uint8_t* a) {
    PassThroughHeader h;
    h.Length = loadLE16(a + l.length);
    h.ScsiStatus = a[l.scsiStatus];
    h.PathId = a[l.pathId];
    h.TargetId = a[l.targetId];
    h.Lun = a[l.lun];
    h.CdbLength = a[l.cdbLength];
    h.SenseInfoLength = a[l.senseInfoLength];
    h.DataIn = a[l.dataIn];
    h.DataTransferLength = loadLE32(a + l.dataTransferLength);
    h.TimeOutValue = loadLE32(a + l.timeOutValue);
    h.DataBuffer = loadPointerField(l, a + l.dataBuffer);
    h.SenseInfoOffset = loadLE32(a + l.senseInfoOffset);
    // All 16 CDB bytes are read back whatever CdbLength says; for an area built here the bytes
    // past it are zero.
    std::copy(a + l.cdb, a + l.cdb + h.Cdb.size(), h.Cdb.begin());
    return h;
}

void buildDirectRequest(const PassThroughLayout& l, std::uint8_t* area, const std::uint8_t* cdb, std::size_t cdbLength,
                        std::uint8_t dataIn, std::uint64_t data, std::uint32_t length) {
    PassThroughHeader h;
    h.Length = static_cast<std::uint16_t>(l.headerSize);
    // Longer command blocks are cut to the 16-byte field: a 20-byte block gives CdbLength 16 and
    // only its first 16 bytes are copied.
    h.CdbLength = static_cast<std::uint8_t>(std::min<std::size_t>(cdbLength, h.Cdb.size()));
    h.SenseInfoLength = static_cast<std::uint8_t>(kSenseAreaSize);
    h.DataIn = dataIn;
    // Without a data address the length is ignored, so data 0 with length 512 still sends a
    // transfer length of 0.
    h.DataTransferLength = data ? length : 0;
    h.TimeOutValue = kPassThroughTimeoutSeconds;
    h.DataBuffer = data;
    h.SenseInfoOffset = static_cast<std::uint32_t>(l.senseArea);
    std::copy(cdb, cdb + h.CdbLength, h.Cdb.begin());
    h.encode(l, area);
}

void buildInquiryRequest(const PassThroughLayout& l, std::uint8_t* area) {
    PassThroughHeader h;
    h.Length = static_cast<std::uint16_t>(l.headerSize);
    h.TargetId = 1;
    h.CdbLength = static_cast<std::uint8_t>(protocol::kStandardBlockSize);
    h.SenseInfoLength = static_cast<std::uint8_t>(kSenseAreaSize);
    h.DataIn = kScsiIoctlDataIn;
    h.DataTransferLength = static_cast<std::uint32_t>(kInquiryDataAreaSize);
    h.TimeOutValue = kPassThroughTimeoutSeconds;
    // In the buffered form this is an offset into the area rather than an address: the data lands
    // right after the sense area, at 80 on a 4-byte layout.
    h.DataBuffer = l.inquiryData;
    h.SenseInfoOffset = static_cast<std::uint32_t>(l.senseArea);
    // Allocation length 0xC0: what the drive's identity check has always asked for.
    const protocol::StandardBlock block = protocol::makeInquiryBlock(0xC0);
    std::copy(block.begin(), block.end(), h.Cdb.begin());
    h.encode(l, area);
}

bool SendCmd_Inquiry(Platform& platform, Handle device, std::uint8_t* buffer, std::size_t bufferSize,
                     std::uint32_t* byteCount) {
    if (device == kInvalidHandleValue) return false;
    const PassThroughLayout& l = kHostLayout;
    std::vector<std::uint8_t> area(l.inquirySize, 0);
    buildInquiryRequest(l, area.data());
    std::uint32_t returned = 0;
    // Only the header goes in, but the whole area is offered for output so the sense and the
    // 512-byte data area can come back in it.
    const bool ok = platform.deviceIoControl(device, kIoctlScsiPassThrough, area.data(),
                                             static_cast<std::uint32_t>(l.headerSize), area.data(),
                                             static_cast<std::uint32_t>(area.size()), &returned);
    if (!ok) {
        if (byteCount) *byteCount = 0;
        return false;
    }
    // A reply longer than the data area cannot have landed in it: never copy past it.
    const std::uint32_t reported = PassThroughHeader::decode(l, area.data()).DataTransferLength;
    if (buffer) {
        // The copy is bounded by the caller's buffer, the reported length and the data area:
        // bufferSize 256 with 36 reported copies 36 bytes; bufferSize 1024 with 600 reported
        // copies 512.
        const std::size_t n = std::min<std::size_t>({bufferSize, reported, kInquiryDataAreaSize});
        std::memcpy(buffer, area.data() + l.inquiryData, n);
    }
    // byteCount gets the drive's length even when fewer bytes were copied, so a caller can tell
    // the reply was cut.
    if (byteCount) *byteCount = reported;
    return true;
}

const char* GetLastErrorMessage(Platform& platform) {
    // Each thread has its own buffer, so the returned pointer stays valid until that thread calls
    // here again.
    thread_local char area[kErrorTextSize];
    const std::optional<std::string> text = platform.systemErrorText(platform.getLastError());
    if (!text) {
        area[0] = '\0';
        return area;
    }
    // Longer texts are cut to 511 characters to leave room for the terminator.
    const std::size_t n = std::min(text->size(), kErrorTextSize - 1);
    std::memcpy(area, text->data(), n);
    area[n] = '\0';
    return area;
}

protocol::TransportReply PassThroughTransport::sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                                               const protocol::DataPhase& data) {
    protocol::TransportReply reply;
    if (device_ == kInvalidHandleValue) {
        // No request is attempted on an invalid handle; the code reports kErrorInvalidHandle.
        reply.code = static_cast<protocol::CommandResult>(kErrorInvalidHandle);
        return reply;
    }
    // Direction::None maps to the out value with address 0, which buildDirectRequest turns into a
    // zero transfer length.
    const std::uint8_t dataIn = data.direction() == protocol::Direction::In ? kScsiIoctlDataIn : kScsiIoctlDataOut;
    const std::uint64_t address = data.direction() == protocol::Direction::None ? 0 : data.address();
    if (!sendDirect(platform_, device_, cdb, cdbLength, dataIn, address, static_cast<std::uint32_t>(data.length()),
                    reply)) {
        const std::uint32_t error = platform_.getLastError();
        // A last error of 0 is replaced with kErrorGenFailure, so a failed request never reports
        // code 0.
        reply.code = static_cast<protocol::CommandResult>(error ? error : kErrorGenFailure);
    }
    return reply;
}

}  // namespace kvr8::windows
