// Packages for the transfer benchmarks, and a Windows storage stack whose drive answers
// every request at once without looking at the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "package/byte_order.h"
#include "package/memory_file_system.h"
#include "package/module_table.h"
#include "protocol/command_block.h"
#include "update/clock.h"
#include "windows/pass_through.h"
#include "windows/platform.h"

namespace kvr8::bench {

// A linear congruential generator with a fixed seed, so the same size always gives the same bytes.
inline std::vector<std::uint8_t> moduleBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte of the 32-bit state is kept, because the low bits of a power-of-two-modulus
        // generator repeat with short periods.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// An update data file whose only module is a ROOTFS of `size` bytes.
inline std::vector<std::uint8_t> packageWithRootfs(std::size_t size) {
    // The header is zero-filled and then starts with the header string. It must be large enough to
    // hold the module table, since the descriptor is encoded into it below.
    std::vector<std::uint8_t> file(package::kHeaderSize, 0);
    std::memcpy(file.data(), package::kHeaderString, package::kHeaderStringCompared);
    const std::vector<std::uint8_t> data = moduleBytes(size);
    // Worst case is (16 MiB + 5) × 255 = 4,278,191,355, which still fits in 32 bits. Even if the
    // sum wrapped, the low 16 bits kept below would be unchanged.
    std::uint32_t sum = 0;
    for (std::uint8_t b : data) sum += b;
    package::ModuleDescriptor d;
    d.number = package::kSlotRootfs;
    // The data starts right after the header, so its offset is kHeaderSize.
    d.dataOffset = static_cast<std::uint32_t>(file.size());
    d.dataSize = static_cast<std::uint32_t>(size);
    // Only the low 16 bits are kept. For example, bytes 0xFF and 0x02 sum to 0x101, which gives
    // checksum 0x0101.
    d.checksum = sum & 0xFFFF;
    d.setVersionText("2.00-bench");
    d.encode(&file[package::kModuleTableOffset + package::kSlotRootfs * package::kDescriptorSize]);
    // The data is appended only after encoding, while the file is still just the header. Both the
    // table slot and the data offset refer to that layout.
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// This reads back the ROOTFS slot that packageWithRootfs wrote. The file must be at least as long
// as the header.
inline package::ModuleDescriptor rootfsDescriptor(const std::vector<std::uint8_t>& file) {
    return package::ModuleDescriptor::decode(
        &file[package::kModuleTableOffset + package::kSlotRootfs * package::kDescriptorSize]);
}

// Completes every vendor request at once: the drive takes the module's record, accepts
// the data unread and reports the write done and matching.
class InstantStack : public windows::Platform {
public:
    static constexpr windows::Handle kDevice = 0x100;

    bool deviceIoControl(windows::Handle, std::uint32_t, void* in, std::uint32_t, void* out, std::uint32_t,
                         std::uint32_t* bytesReturned) override {
        // The request header is decoded in the host layout. DataBuffer carries the caller's buffer
        // address as an integer, which is turned back into a pointer here.
        const windows::PassThroughLayout& l = windows::kHostLayout;
        windows::PassThroughHeader h = windows::PassThroughHeader::decode(l, static_cast<const std::uint8_t*>(in));
        auto* data = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(h.DataBuffer));
        switch (h.Cdb[0]) {
            case protocol::kOpPutFile:
                // Only the start sub-command carries the module record. Data phases fall through
                // untouched.
                if (h.Cdb[1] == protocol::kPutFileStart) module_ = package::ModuleDescriptor::decode(data);
                break;
            // The stored record is echoed back, so the program's result check sees exactly what it
            // sent.
            case protocol::kOpGetPutFileResult: module_.encode(data); break;
            case protocol::kOpMtdWrite:
            case protocol::kOpSenseMtdWriteStatus: storeLE32(data, 1); break;
            // The checksum handed back is the one from the record the program itself sent at
            // start, so its comparison succeeds.
            case protocol::kOpGetVerupResult: storeLE32(data, module_.checksum); break;
            default: break;
        }
        // Every request gets SCSI status 0, and the header is written to the output buffer with
        // zero bytes returned.
        h.ScsiStatus = 0;
        h.encode(l, static_cast<std::uint8_t*>(out));
        if (bytesReturned) *bytesReturned = 0;
        return true;
    }
    // A manual clock, so time moves only when the program under test advances it.
    update::Clock& clock() override { return clock_; }

    std::string currentDirectory() override { return "C:\\"; }
    std::string getPrivateProfileString(const std::string&, const std::string&, const std::string& d, std::size_t,
                                        const std::string&) override {
        // Every profile lookup returns the caller's default, so no settings file is consulted.
        return d;
    }
    package::FileSystem& fileSystem() override { return files_; }
    std::uint32_t getLogicalDrives() override { return 0; }
    unsigned getDriveType(const std::string&) override { return 0; }
    windows::Handle openDevice(const std::string&) override { return kDevice; }
    bool closeHandle(windows::Handle) override { return true; }
    windows::Handle registerDeviceNotification(windows::WindowHandle) override { return windows::kNoHandle; }
    void unregisterDeviceNotification(windows::Handle) override {}
    std::uint32_t getLastError() override { return 0; }
    std::optional<std::string> systemErrorText(std::uint32_t) override { return std::nullopt; }
    windows::WindowHandle createWindow(windows::ui::TForm&, windows::WindowProcedure&) override { return 0; }
    void showWindow(windows::WindowHandle) override {}
    void destroyWindow(windows::WindowHandle) override {}
    void setApplicationTitle(const std::string&) override {}
    bool postMessage(windows::WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) override { return true; }
    bool getMessage(windows::WindowMessage&) override { return false; }
    bool peekMessage(windows::WindowMessage&) override { return false; }
    void dispatchMessage(const windows::WindowMessage&) override {}
    void waitMessage(std::uint32_t) override {}
    void postQuitMessage(int) override {}
    void setTimer(windows::WindowHandle, std::uintptr_t, std::uint32_t) override {}
    void killTimer(windows::WindowHandle, std::uintptr_t) override {}
    int messageBox(windows::WindowHandle, const std::string&, const std::string&, unsigned) override { return 1; }
    windows::Handle createThread(std::function<void()>) override { return windows::kNoHandle; }
    void waitForThread(windows::Handle) override {}
    void closeThreadHandle(windows::Handle) override {}
    // Because no existing mutex is reported, the program behaves as the only instance.
    bool openMutex(const std::string&) override { return false; }
    windows::Handle createMutex(const std::string&, bool) override { return 1; }
    std::uint16_t getSystemDefaultLCID() override { return 0x411; }
    std::string moduleFileName() override { return "C:\\KVR8Update.exe"; }
    bool loadLanguageModule(const std::string&) override { return false; }
    std::optional<std::string> loadString(unsigned) override { return std::nullopt; }

private:
    package::ModuleDescriptor module_;
    package::MemoryFileSystem files_;
    update::ManualClock clock_;
};

}  // namespace kvr8::bench
