// The pass-through requests as this 32-bit build hands them to DeviceIoControl: the
// encoded areas against the system's own SCSI_PASS_THROUGH(_DIRECT) layout, the refusals
// that send nothing, and the error text of the calling thread.
#include <windows.h>
#include <ntddscsi.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "package/byte_order.h"
#include "protocol/command_block.h"
#include "protocol/command_set.h"
#include "windows/pass_through.h"
#include "windows/win32/win32_platform.h"

namespace kvr8::windows::win32 {
namespace {

// These layouts hold only for 32-bit pointers. The sizes follow from the read-back tests: sense
// data at 48 plus 32 bytes ends at 80, the direct area's size; inquiry data at 80 plus 512 bytes
// ends at 592.
static_assert(sizeof(void*) == 4, "the Windows program is a 32-bit build");
static_assert(kHostLayout.headerSize == 44 && sizeof(SCSI_PASS_THROUGH_DIRECT) == 44, "direct header");
static_assert(sizeof(SCSI_PASS_THROUGH) == 44, "buffered header");
static_assert(kHostLayout.directSize == 80 && kHostLayout.inquirySize == 592, "request areas");

// One header field's offset in our layout, next to offsetof in each of the system's two
// structures.
struct FieldCase {
    const char* field;
    std::size_t ours;
    std::size_t direct;
    std::size_t buffered;
};

// In a 32-bit build, the direct request's DataBuffer pointer and the buffered request's
// DataBufferOffset are both 4 bytes at the same offset, so one field list serves both requests.
TEST(Win32PassThrough, HeaderFieldsLieWhereTheSystemReadsThem) {
    const PassThroughLayout& l = kHostLayout;
    const FieldCase cases[] = {
        {"Length", l.length, offsetof(SCSI_PASS_THROUGH_DIRECT, Length), offsetof(SCSI_PASS_THROUGH, Length)},
        {"ScsiStatus", l.scsiStatus, offsetof(SCSI_PASS_THROUGH_DIRECT, ScsiStatus),
         offsetof(SCSI_PASS_THROUGH, ScsiStatus)},
        {"PathId", l.pathId, offsetof(SCSI_PASS_THROUGH_DIRECT, PathId), offsetof(SCSI_PASS_THROUGH, PathId)},
        {"TargetId", l.targetId, offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId), offsetof(SCSI_PASS_THROUGH, TargetId)},
        {"Lun", l.lun, offsetof(SCSI_PASS_THROUGH_DIRECT, Lun), offsetof(SCSI_PASS_THROUGH, Lun)},
        {"CdbLength", l.cdbLength, offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength),
         offsetof(SCSI_PASS_THROUGH, CdbLength)},
        {"SenseInfoLength", l.senseInfoLength, offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength),
         offsetof(SCSI_PASS_THROUGH, SenseInfoLength)},
        {"DataIn", l.dataIn, offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn), offsetof(SCSI_PASS_THROUGH, DataIn)},
        {"DataTransferLength", l.dataTransferLength, offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength),
         offsetof(SCSI_PASS_THROUGH, DataTransferLength)},
        {"TimeOutValue", l.timeOutValue, offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue),
         offsetof(SCSI_PASS_THROUGH, TimeOutValue)},
        {"DataBuffer", l.dataBuffer, offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer),
         offsetof(SCSI_PASS_THROUGH, DataBufferOffset)},
        {"SenseInfoOffset", l.senseInfoOffset, offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset),
         offsetof(SCSI_PASS_THROUGH, SenseInfoOffset)},
        {"Cdb", l.cdb, offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb), offsetof(SCSI_PASS_THROUGH, Cdb)},
    };
    for (const FieldCase& c : cases) {
        EXPECT_EQ(c.ours, c.direct) << c.field;
        EXPECT_EQ(c.ours, c.buffered) << c.field;
    }
}

// A vendor request read back through the system's own structure.
TEST(Win32PassThrough, VendorRequestReadsBackThroughTheSystemStructure) {
    // The area is the direct request's size. The data stays outside it, and only its address is
    // written into the header.
    std::vector<std::uint8_t> area(kHostLayout.directSize, 0);
    std::uint8_t data[64] = {};
    const protocol::VendorBlock block = protocol::makeVendorBlock(0xE4, 1, 0x01020304);
    buildDirectRequest(kHostLayout, area.data(), block.data(), block.size(), kScsiIoctlDataOut,
                       reinterpret_cast<std::uintptr_t>(data), sizeof data);
    SCSI_PASS_THROUGH_DIRECT h;
    std::memcpy(&h, area.data(), sizeof h);
    EXPECT_EQ(h.Length, 44);
    EXPECT_EQ(h.CdbLength, 16);
    EXPECT_EQ(h.SenseInfoLength, 32);
    EXPECT_EQ(h.DataIn, SCSI_IOCTL_DATA_OUT);
    EXPECT_EQ(h.DataTransferLength, sizeof data);
    EXPECT_EQ(h.TimeOutValue, 10u);
    // The header carries the caller's buffer address itself, not an offset into the area.
    EXPECT_EQ(h.DataBuffer, static_cast<void*>(data));
    EXPECT_EQ(h.SenseInfoOffset, 48u);
    EXPECT_EQ(h.Cdb[0], 0xE4);
}

TEST(Win32PassThrough, InquiryRequestReadsBackThroughTheSystemStructure) {
    // The buffered request keeps its data inside the area, after the header and sense data, at
    // offset 80.
    std::vector<std::uint8_t> area(kHostLayout.inquirySize, 0);
    buildInquiryRequest(kHostLayout, area.data());
    SCSI_PASS_THROUGH h;
    std::memcpy(&h, area.data(), sizeof h);
    EXPECT_EQ(h.Length, 44);
    EXPECT_EQ(h.TargetId, 1);
    EXPECT_EQ(h.CdbLength, 6);
    EXPECT_EQ(h.DataIn, SCSI_IOCTL_DATA_IN);
    EXPECT_EQ(h.DataTransferLength, 512u);
    EXPECT_EQ(h.DataBufferOffset, 80u);
    EXPECT_EQ(h.SenseInfoOffset, 48u);
    // 0x12 is the SCSI INQUIRY opcode.
    const std::uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, 0xC0, 0x00};
    EXPECT_EQ(std::memcmp(h.Cdb, cdb, sizeof cdb), 0);
}

// The real platform, with a count of the requests that reach DeviceIoControl.
class CountingPlatform : public Win32Platform {
public:
    // Counts each call before passing it on, so the tests can tell whether a request reached the
    // system.
    bool deviceIoControl(Handle device, std::uint32_t controlCode, void* in, std::uint32_t inSize, void* out,
                         std::uint32_t outSize, std::uint32_t* bytesReturned) override {
        ++requests;
        return Win32Platform::deviceIoControl(device, controlCode, in, inSize, out, outSize, bytesReturned);
    }
    int requests = 0;
};

// A command for no drive never reaches the system.
TEST(Win32PassThrough, AnInvalidHandleIsRefusedWithoutSending) {
    CountingPlatform platform;
    // No device handle is behind this, so the command must fail with the Windows invalid-handle
    // code and without calling DeviceIoControl.
    PassThroughTransport transport(platform, kInvalidHandleValue);
    std::uint8_t buffer[16] = {};
    const protocol::CommandOutcome outcome =
        protocol::sendVendorCommand(transport, protocol::Judging::Windows, protocol::kOpGetVersionInfo, 0,
                                    protocol::DataPhase::in(buffer, sizeof buffer));
    EXPECT_FALSE(outcome);
    EXPECT_EQ(outcome.reply.code, static_cast<protocol::CommandResult>(kErrorInvalidHandle));
    EXPECT_EQ(platform.requests, 0);
}

// A volume that is no SCSI device (Wine's C:): the request is sent once and fails; the
// INQUIRY reports no bytes.
TEST(Win32PassThrough, RequestsOnAVolumeWithoutPassThroughFail) {
    CountingPlatform platform;
    const Handle volume = platform.openDevice("\\\\.\\C:");
    // Raw opening of C: can be refused, and the test skips then because there is nothing to send
    // to.
    if (volume == kInvalidHandleValue) GTEST_SKIP() << "no raw access to C: here (error " << GetLastError() << ")";
    std::uint8_t buffer[64] = {};
    // Preset to 99 so the test can see that SendCmd_Inquiry writes zero.
    std::uint32_t count = 99;
    EXPECT_FALSE(SendCmd_Inquiry(platform, volume, buffer, sizeof buffer, &count));
    EXPECT_EQ(count, 0u);
    PassThroughTransport transport(platform, volume);
    const protocol::CommandOutcome outcome =
        protocol::sendVendorCommand(transport, protocol::Judging::Windows, protocol::kOpGetVersionInfo, 0,
                                    protocol::DataPhase::in(buffer, sizeof buffer));
    EXPECT_FALSE(outcome);
    EXPECT_FALSE(outcome.reply.completed());
    // One request for the INQUIRY and one for the vendor command, so neither was retried.
    EXPECT_EQ(platform.requests, 2);
    platform.closeHandle(volume);
}

TEST(Win32PassThrough, ErrorTextIsEmptyForAnErrorWithoutText) {
    Win32Platform platform;
    // Bit 29 marks an application-defined code, for which the system has no message text.
    SetLastError(0x2000FFFFu);  // customer bit set: the system has no text for it
    EXPECT_STREQ(GetLastErrorMessage(platform), "");
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_STRNE(GetLastErrorMessage(platform), "");
    SetLastError(0x2000FFFFu);
    EXPECT_STREQ(GetLastErrorMessage(platform), "") << "a later fill replaces the earlier text";
}

}  // namespace
}  // namespace kvr8::windows::win32
