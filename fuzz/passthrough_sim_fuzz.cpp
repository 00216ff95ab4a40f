// The stand-in's storage stack: arbitrary pass-through request areas on an open drive
// handle, decoded as the stack reads them and answered by the emulated drive. The direct
// form carries a pointer to the caller's data; like the real stack, which probes it, the
// stand-in can only trust it, so the request here always points at a buffer at least as
// long as it claims.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "emulator/drive_emulator.h"
#include "fuzz/fuzz_input.h"
#include "windows/pass_through.h"
#include "windows/sim/scheduler.h"
#include "windows/sim/sim_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kvr8;
    using namespace kvr8::windows;
    fuzz::FuzzInput in(data, size);

    // A fresh drive per input: a restart or a fault must not carry over to the next one.
    emulator::DriveEmulator drive;
    drive.setTransferInNormalOs(true);
    sim::Scheduler scheduler;
    auto platform = std::make_unique<sim::SimPlatform>(scheduler);
    platform->attachDrive(drive, 'E');
    const Handle device = platform->openDevice("\\\\.\\E:");
    if (device == kInvalidHandleValue) __builtin_trap();

    const PassThroughLayout& l = kHostLayout;
    const std::uint8_t mode = in.byte();
    const std::uint32_t code = mode & 1 ? kIoctlScsiPassThroughDirect : kIoctlScsiPassThrough;
    std::vector<std::uint8_t> area(l.inquirySize + (mode >> 1) % 64, 0);
    const auto request = in.bytes(area.size());
    std::copy(request.begin(), request.end(), area.begin());
    const std::uint32_t inSize = static_cast<std::uint32_t>(in.word() % (area.size() + 1));
    const std::uint32_t outSize = static_cast<std::uint32_t>(in.word() % (area.size() + 1));

    std::vector<std::uint8_t> buffer;
    if (code == kIoctlScsiPassThroughDirect && area.size() >= l.headerSize) {
        PassThroughHeader h = PassThroughHeader::decode(l, area.data());
        h.DataTransferLength %= protocol::kMaxDataPhase + 2;
        buffer.assign(h.DataTransferLength, 0xA5);
        h.DataBuffer = h.DataTransferLength ? reinterpret_cast<std::uintptr_t>(buffer.data()) : 0;
        h.encode(l, area.data());
    }
    std::uint32_t returned = 0;
    (void)platform->deviceIoControl(device, code, area.data(), inSize, area.data(), outSize, &returned);
    return 0;
}
