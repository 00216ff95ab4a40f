// Host-side cost of sending one module through each program's transfer path, in bytes per
// second, beside a plain memcpy of the same bytes. The drive answers at once: its times are
// virtual, so what is measured is the programs' own work and that of their stand-ins.
//
//   Windows: the module read through the file seam (padded), each block copied into the
//   65536-byte data phase, the command block and the pass-through request area, then
//   either a storage stack that completes at once (NullStack) or the stand-in's stack and
//   the emulated drive (StandIn).
//   macOS: the module copied out of the file buffer, each chunk sent through the driver's
//   user-client record to the stand-in IOKit and the emulated drive.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "emulator/drive_emulator.h"
#include "mac/sim/sim_mac.h"
#include "mac/update_controller.h"
#include "mac/cat_family.h"
#include "mac/y6_drive_access.h"
#include "package/byte_order.h"
#include "package/memory_file_system.h"
#include "package/module_file.h"
#include "package/module_table.h"
#include "protocol/command_block.h"
#include "protocol/records.h"
#include "update/module_sequence.h"
#include "update/module_source.h"
#include "update/profile.h"
#include "update/progress.h"
#include "windows/pass_through.h"
#include "windows/sim/scheduler.h"
#include "windows/sim/sim_platform.h"
#include "bench/transfer_fixture.h"

namespace kvr8::bench {
namespace {

constexpr char kVdtPath[] = "C:\\KVR8Update\\update.vdt";

void setBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void BM_Memcpy(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> from = moduleBytes(size);
    std::vector<std::uint8_t> to(size);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, size);
}

// The Windows module sequence over a pass-through transport on `platform`.
void runWindowsModule(benchmark::State& state, windows::Platform& platform, windows::Handle device,
                      update::Clock& clock, const std::function<void()>& between = {}) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    package::MemoryFileSystem files;
    const auto file = packageWithRootfs(size);
    files.put(kVdtPath, file);
    const package::ModuleDescriptor module = rootfsDescriptor(file);
    update::FileModuleSource source(files, kVdtPath);
    windows::PassThroughTransport drive(platform, device);
    update::ProgressSink sink;
    update::ModuleSequence sequence{update::kWindowsProfile, drive, source, sink, clock};
    for (auto _ : state) {
        if (between) between();
        if (sequence.run(package::kSlotRootfs, module) != update::RunFailure::None) {
            state.SkipWithError("module sequence failed");
            break;
        }
    }
    setBytes(state, size);
}

void BM_WindowsTransfer_NullStack(benchmark::State& state) {
    InstantStack stack;
    runWindowsModule(state, stack, InstantStack::kDevice, stack.clock());
}

void BM_WindowsTransfer_StandIn(benchmark::State& state) {
    emulator::DriveConfig config;
    config.runningOs = protocol::kBootOsVersionUp;
    config.transferInNormalOs = true;
    emulator::DriveEmulator drive(config);
    windows::sim::Scheduler scheduler;
    windows::sim::SimPlatform platform(scheduler);
    platform.attachDrive(drive, 'E');
    const windows::Handle device = platform.openDevice("\\\\.\\E:");
    windows::PassThroughTransport(platform, device).sendY6SCSICommand(protocol::kOpVerupStart, 0,
                                                                      protocol::Direction::None, nullptr, 0);
    runWindowsModule(state, platform, device, platform.clock(), [&] { drive.clearTrace(); });
}

void BM_MacTransfer_StandIn(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    emulator::DriveConfig config;
    config.runningOs = protocol::kBootOsVersionUp;
    config.progressReading = emulator::ProgressReading::Mac;
    mac::sim::SimMac sim(config);
    mac::IOKit& io = sim.registry;
    mac::io_iterator_t services = 0;
    io.IOServiceGetMatchingServices(mac::MACH_PORT_NULL, *io.IOServiceMatching(mac::kY6DriverClass),
                                    &services);
    const mac::io_service_t service = io.IOIteratorNext(services);
    mac::CatFamily workaround(io, sim.volumes);
    mac::Y6DriveAccess access(io);
    access.setCatFamily(&workaround);
    if (!service || access.y6Open(service) != 0) {
        state.SkipWithError("no drive");
        return;
    }
    access.sendY6SCSICommand(protocol::kOpVerupStart, 0, protocol::Direction::None, nullptr, 0);

    auto file = std::make_shared<const std::vector<std::uint8_t>>(packageWithRootfs(size));
    const package::ModuleDescriptor module = rootfsDescriptor(*file);
    update::BufferModuleSource source(file);
    update::ProgressSink sink;
    update::ModuleSequence sequence{update::kMacProfile, access, source, sink, sim.clock,
                                    update::kDefaultTxIntervalSeconds};
    for (auto _ : state) {
        sim.drive.clearTrace();
        if (sequence.run(package::kSlotRootfs, module) != update::RunFailure::None) {
            state.SkipWithError("module sequence failed");
            break;
        }
    }
    access.y6Close();
    io.IOObjectRelease(service);
    io.IOObjectRelease(services);
    setBytes(state, size);
}

// 1 MiB and 16 MiB modules (plus a size that is not a whole number of blocks).
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1 << 20)->Arg(16 << 20)->Arg((16 << 20) + 5)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Memcpy)->Apply(sizes);
BENCHMARK(BM_WindowsTransfer_NullStack)->Apply(sizes);
BENCHMARK(BM_WindowsTransfer_StandIn)->Apply(sizes);
BENCHMARK(BM_MacTransfer_StandIn)->Apply(sizes);

}  // namespace
}  // namespace kvr8::bench
