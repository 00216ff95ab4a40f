// The SCSI pass-through requests on a drive's volume handle: vendor commands through the
// direct form, INQUIRY through the buffered form. The request areas are encoded field by
// field; the header's field positions follow the pointer width of the build (44 bytes on
// the 32-bit target, 56 on a 64-bit host), and so do the areas behind it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "protocol/transport.h"
#include "windows/platform.h"

namespace kvr8::windows {

constexpr std::uint32_t kIoctlScsiPassThrough = 0x4D004;
constexpr std::uint32_t kIoctlScsiPassThroughDirect = 0x4D014;

// DataIn values.
constexpr std::uint8_t kScsiIoctlDataOut = 0;
constexpr std::uint8_t kScsiIoctlDataIn = 1;

constexpr std::uint32_t kPassThroughTimeoutSeconds = 10;
constexpr std::size_t kSenseAreaSize = 32;
constexpr std::size_t kInquiryDataAreaSize = 512;
constexpr std::size_t kErrorTextSize = 512;

// Where the header's fields and the areas behind it lie for a given pointer width.
struct PassThroughLayout {
    std::size_t pointerBytes;
    // Header fields (the same for the direct and the buffered form; the buffered form holds
    // an offset where the direct one holds the data pointer).
    std::size_t length = 0;
    std::size_t scsiStatus = 2;
    std::size_t pathId = 3;
    std::size_t targetId = 4;
    std::size_t lun = 5;
    std::size_t cdbLength = 6;
    std::size_t senseInfoLength = 7;
    std::size_t dataIn = 8;
    std::size_t dataTransferLength = 12;
    std::size_t timeOutValue = 16;
    std::size_t dataBuffer;       // pointer or offset, pointerBytes wide
    std::size_t senseInfoOffset;  // 32-bit offset of the sense area
    std::size_t cdb;              // 16 bytes
    std::size_t headerSize;
    // The request areas.
    std::size_t senseArea;     // vendor request and INQUIRY request alike
    std::size_t directSize;    // vendor request area
    std::size_t inquiryData;   // INQUIRY data area
    std::size_t inquirySize;   // INQUIRY request area
};

constexpr PassThroughLayout layoutFor(std::size_t pointerBytes) {
    PassThroughLayout l{pointerBytes, 0, 2, 3, 4, 5, 6, 7, 8, 12, 16, 0, 0, 0, 0, 0, 0, 0, 0};
    l.dataBuffer = pointerBytes == 4 ? 20 : 24;
    l.senseInfoOffset = l.dataBuffer + pointerBytes;
    l.cdb = l.senseInfoOffset + 4;
    const std::size_t end = l.cdb + 16;
    l.headerSize = (end + pointerBytes - 1) / pointerBytes * pointerBytes;
    // The sense area follows the header and a 32-bit filler, aligned to 8.
    l.senseArea = (l.headerSize + 4 + 7) / 8 * 8;
    l.directSize = l.senseArea + kSenseAreaSize;
    l.inquiryData = l.directSize;
    l.inquirySize = l.inquiryData + kInquiryDataAreaSize;
    return l;
}

constexpr PassThroughLayout kTargetLayout = layoutFor(4);  // the 32-bit Win32 build
constexpr PassThroughLayout kHostLayout = layoutFor(sizeof(void*));
static_assert(kTargetLayout.headerSize == 44 && kTargetLayout.senseArea == 48 && kTargetLayout.directSize == 80,
              "32-bit vendor request area");
static_assert(kTargetLayout.inquiryData == 80 && kTargetLayout.inquirySize == 592, "32-bit INQUIRY request area");

// The header's fields as values.
struct PassThroughHeader {
    std::uint16_t Length = 0;
    std::uint8_t ScsiStatus = 0;
    std::uint8_t PathId = 0;
    std::uint8_t TargetId = 0;
    std::uint8_t Lun = 0;
    std::uint8_t CdbLength = 0;
    std::uint8_t SenseInfoLength = 0;
    std::uint8_t DataIn = 0;
    std::uint32_t DataTransferLength = 0;
    std::uint32_t TimeOutValue = 0;
    std::uint64_t DataBuffer = 0;  // direct: the data's address; buffered: DataBufferOffset
    std::uint32_t SenseInfoOffset = 0;
    std::array<std::uint8_t, 16> Cdb{};

    void encode(const PassThroughLayout& layout, std::uint8_t* area) const;
    static PassThroughHeader decode(const PassThroughLayout& layout, const std::uint8_t* area);
};

// Fills a cleared request area in the direct form (layout.directSize bytes) for one command
// block; `data` is the data's address (0 without data).
void buildDirectRequest(const PassThroughLayout& layout, std::uint8_t* area, const std::uint8_t* cdb,
                        std::size_t cdbLength, std::uint8_t dataIn, std::uint64_t data, std::uint32_t length);
// Fills a cleared INQUIRY request area (layout.inquirySize bytes).
void buildInquiryRequest(const PassThroughLayout& layout, std::uint8_t* area);

// Standard INQUIRY: copies min(bufferSize, reported length) bytes into `buffer` (when
// given) and reports the drive's length in `byteCount`.
bool SendCmd_Inquiry(Platform& platform, Handle device, std::uint8_t* buffer, std::size_t bufferSize,
                     std::uint32_t* byteCount);

// The system's text for the calling thread's last error, kept in that thread's own area
// (so the worker and the window never fill one area at once); empty when the system has none.
const char* GetLastErrorMessage(Platform& platform);

// The transport contract over a volume handle: a request the stack completed reports the
// drive's status byte and the sense area; one it did not, the system's error code.
class PassThroughTransport : public protocol::Transport {
public:
    PassThroughTransport(Platform& platform, Handle device) : platform_(platform), device_(device) {}

    protocol::TransportReply sendSCSICommand(const std::uint8_t* cdb, std::size_t cdbLength,
                                             const protocol::DataPhase& data) override;
    protocol::Judging sendingProgram() const override { return protocol::Judging::Windows; }

private:
    Platform& platform_;
    Handle device_;
};

}  // namespace kvr8::windows
