// KVR8Update's identity check of a drive letter's device (INQUIRY, then the version
// record) and its search for the drive's unit, on a platform whose storage stack
// completes every request with the fuzzer's bytes: any reported length, any reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_input.h"
#include "package/memory_file_system.h"
#include "update/clock.h"
#include "windows/main_form.h"
#include "windows/pass_through.h"
#include "windows/platform.h"

namespace {

using namespace kvr8;
using namespace kvr8::windows;

constexpr Handle kDevice = 0x100;

class ReplyingPlatform : public Platform {
public:
    explicit ReplyingPlatform(fuzz::FuzzInput& in) : in_(in) {}

    bool deviceIoControl(Handle device, std::uint32_t controlCode, void* in, std::uint32_t inSize, void* out,
                         std::uint32_t outSize, std::uint32_t* bytesReturned) override {
        const PassThroughLayout& l = kHostLayout;
        if (device != kDevice || !in || !out || inSize < l.headerSize || outSize < l.headerSize) __builtin_trap();
        if (!(in_.byte() & 1)) return false;
        auto* area = static_cast<std::uint8_t*>(out);
        PassThroughHeader h = PassThroughHeader::decode(l, static_cast<const std::uint8_t*>(in));
        const std::uint32_t asked = h.DataTransferLength;
        if (controlCode == kIoctlScsiPassThrough) {
            // The buffered form: the reply lands in the caller's area behind the header.
            if (h.DataBuffer < l.headerSize || h.DataBuffer + asked > outSize) __builtin_trap();
            const auto reply = in_.bytes(asked);
            if (!reply.empty()) std::memcpy(area + h.DataBuffer, reply.data(), reply.size());
        } else if (controlCode == kIoctlScsiPassThroughDirect) {
            // The direct form: the caller's own buffer, exactly as long as it said.
            auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(h.DataBuffer));
            if (asked > 0 && !data) __builtin_trap();
            const auto reply = in_.bytes(asked);
            if (!reply.empty()) std::memcpy(data, reply.data(), reply.size());
            if (asked > 0) data[asked - 1] ^= 0;  // the last byte it claimed is addressable
        } else {
            __builtin_trap();
        }
        h.ScsiStatus = in_.byte();
        h.DataTransferLength = in_.byte() & 1 ? in_.word() : asked;  // a stack that over-reports
        h.encode(l, area);
        if (bytesReturned) *bytesReturned = in_.word();
        return true;
    }

    std::string currentDirectory() override { return "C:\\"; }
    std::string getPrivateProfileString(const std::string&, const std::string&, const std::string& d, std::size_t,
                                        const std::string&) override {
        return d;
    }
    package::FileSystem& fileSystem() override { return files_; }
    std::uint32_t getLogicalDrives() override { return 1u << 4; }
    unsigned getDriveType(const std::string&) override { return kDriveRemovable; }
    Handle openDevice(const std::string&) override { return kDevice; }
    bool closeHandle(Handle) override { return true; }
    Handle registerDeviceNotification(WindowHandle) override { return kNoHandle; }
    void unregisterDeviceNotification(Handle) override {}
    std::uint32_t getLastError() override { return 31; }
    std::optional<std::string> systemErrorText(std::uint32_t) override { return std::nullopt; }
    WindowHandle createWindow(ui::TForm&, WindowProcedure&) override { return 0; }
    void showWindow(WindowHandle) override {}
    void destroyWindow(WindowHandle) override {}
    void setApplicationTitle(const std::string&) override {}
    bool postMessage(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) override { return false; }
    bool getMessage(WindowMessage&) override { return false; }
    bool peekMessage(WindowMessage&) override { return false; }
    void dispatchMessage(const WindowMessage&) override {}
    void waitMessage(std::uint32_t) override {}
    void postQuitMessage(int) override {}
    void setTimer(WindowHandle, std::uintptr_t, std::uint32_t) override {}
    void killTimer(WindowHandle, std::uintptr_t) override {}
    int messageBox(WindowHandle, const std::string&, const std::string&, unsigned) override { return 1; }
    Handle createThread(std::function<void()>) override { return kNoHandle; }
    void waitForThread(Handle) override {}
    void closeThreadHandle(Handle) override {}
    update::Clock& clock() override { return clock_; }
    bool openMutex(const std::string&) override { return false; }
    Handle createMutex(const std::string&, bool) override { return 1; }
    std::uint16_t getSystemDefaultLCID() override { return 0x411; }
    std::string moduleFileName() override { return "C:\\KVR8Update.exe"; }
    bool loadLanguageModule(const std::string&) override { return false; }
    std::optional<std::string> loadString(unsigned) override { return std::nullopt; }

private:
    fuzz::FuzzInput& in_;
    package::MemoryFileSystem files_;
    update::ManualClock clock_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    ReplyingPlatform platform(in);
    auto form = std::make_unique<TForm_Main>(platform);
    protocol::_Y6DRIVE_VERSION_INFO record;
    (void)form->GetKVR8Info(kDevice, &record);
    form->m_hDrive[4] = DriveHandle(platform, kDevice);
    const Handle unit = form->GetY6DriveHandle(in.byte() % 3);
    if (unit != kInvalidHandleValue && unit != kDevice) __builtin_trap();
    std::uint8_t inquiry[36] = {};
    std::uint32_t count = 0;
    (void)SendCmd_Inquiry(platform, kDevice, inquiry, sizeof inquiry, &count);
    form->m_hDrive[4].reset();
    return 0;
}
