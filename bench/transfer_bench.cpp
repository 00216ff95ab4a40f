// Host-side cost of sending one module through each program's transfer path, in bytes per
// second, beside a plain memcpy of the same bytes. The drive answers at once: its times are
// virtual, so what is measured is the programs' own work and that of their stand-ins.
//
//   Windows: the module read through the file seam, each block handed to the 65536-byte
//   data phase, the command block and the pass-through request area, then either a storage
//   stack that completes at once (NullStack) or the stand-in's stack and the emulated drive
//   (StandIn).
//   macOS: each chunk of the module in the file buffer sent through the driver's
//   user-client record to the stand-in IOKit and the emulated drive.
//
// Each path is measured twice:
//   Warm: one stack for every iteration; its buffers are reused, their pages long mapped.
//   Cold: a fresh stack per update, built outside the timing after the allocator has handed
//   its free memory back, so every buffer is new to the process as in a real run: the
//   drive's receive buffer, the program's module buffer, the file buffer it reads.
// Rows are repeated (bench/repetitions.h): read the median and its range.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/repetitions.h"
#include "bench/transfer_fixture.h"
#include "emulator/drive_emulator.h"
#include "mac/cat_family.h"
#include "mac/sim/sim_mac.h"
#include "mac/update_controller.h"
#include "mac/y6_drive_access.h"
#include "package/memory_file_system.h"
#include "package/module_table.h"
#include "protocol/command_block.h"
#include "protocol/command_set.h"
#include "update/module_sequence.h"
#include "update/module_source.h"
#include "update/profile.h"
#include "update/progress.h"
#include "windows/pass_through.h"
#include "windows/sim/scheduler.h"
#include "windows/sim/sim_platform.h"

namespace kvr8::bench {
namespace {

constexpr char kVdtPath[] = "C:\\KVR8Update\\update.vdt";

using PackageBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

enum class Buffers { Warm, Cold };

// Runs `Stack::send` once per iteration; a Stack is built from the package and sends its
// ROOTFS module through one program's path.
template <typename Stack>
void transfer(benchmark::State& state, Buffers buffers) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const PackageBytes file = std::make_shared<const std::vector<std::uint8_t>>(packageWithRootfs(size));
    std::unique_ptr<Stack> stack;
    if (buffers == Buffers::Warm) stack = std::make_unique<Stack>(file);
    for (auto _ : state) {
        if (buffers == Buffers::Cold) {
            state.PauseTiming();
            stack.reset();
            malloc_trim(0);
            stack = std::make_unique<Stack>(file);
            state.ResumeTiming();
        }
        if (!stack->send()) {
            state.SkipWithError("module sequence failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// The copy the transfer is compared with: into a buffer the process already has (Warm), or
// into a new one (Cold), whose pages are mapped as it is written.
struct Memcpy {
    PackageBytes from;
    std::unique_ptr<std::uint8_t[]> to;
    explicit Memcpy(PackageBytes file) : from(std::move(file)), to(new std::uint8_t[from->size()]) {}
    bool send() {
        std::memcpy(to.get(), from->data(), from->size());
        benchmark::DoNotOptimize(to.get());
        benchmark::ClobberMemory();
        return true;
    }
};

// The Windows module sequence over a pass-through transport; the update data file is read
// through the file seam from the stand-in's disk.
struct WindowsSequence {
    package::MemoryFileSystem files;
    package::ModuleDescriptor module;
    update::FileModuleSource source{files, kVdtPath};
    update::ProgressSink sink;

    explicit WindowsSequence(const PackageBytes& file) : module(rootfsDescriptor(*file)) { files.put(kVdtPath, file); }
    bool send(windows::Platform& platform, windows::Handle device, update::Clock& clock) {
        windows::PassThroughTransport drive(platform, device);
        update::ModuleSequence sequence{update::kWindowsProfile, drive, source, sink, clock};
        return sequence.run(package::kSlotRootfs, module) == update::RunFailure::None;
    }
};

struct WindowsNullStack {
    InstantStack stack;
    WindowsSequence program;
    explicit WindowsNullStack(const PackageBytes& file) : program(file) {}
    bool send() { return program.send(stack, InstantStack::kDevice, stack.clock()); }
};

struct WindowsStandIn {
    emulator::DriveEmulator drive{config()};
    windows::sim::Scheduler scheduler;
    windows::sim::SimPlatform platform{scheduler};
    windows::Handle device;
    WindowsSequence program;

    static emulator::DriveConfig config() {
        emulator::DriveConfig c;
        c.runningOs = protocol::kBootOsVersionUp;
        c.transferInNormalOs = true;
        return c;
    }
    explicit WindowsStandIn(const PackageBytes& file) : program(file) {
        platform.attachDrive(drive, 'E');
        device = platform.openDevice("\\\\.\\E:");
        windows::PassThroughTransport transport(platform, device);
        (void)protocol::verupStart(transport, protocol::Judging::Windows);
    }
    bool send() {
        drive.clearTrace();
        return program.send(platform, device, platform.clock());
    }
};

struct MacStandIn {
    mac::sim::SimMac sim{config()};
    mac::io_iterator_t services = 0;
    mac::io_service_t service = 0;
    mac::CatFamily catFamily{sim.registry, sim.volumes};
    mac::Y6DriveAccess access{sim.registry};
    package::ModuleDescriptor module;
    update::BufferModuleSource source;  // the program's own copy of the file, read at launch
    update::ProgressSink sink;
    bool open = false;

    static emulator::DriveConfig config() {
        emulator::DriveConfig c;
        c.runningOs = protocol::kBootOsVersionUp;
        c.progressReading = emulator::ProgressReading::Mac;
        return c;
    }
    explicit MacStandIn(const PackageBytes& file)
        : module(rootfsDescriptor(*file)), source(std::make_shared<const std::vector<std::uint8_t>>(*file)) {
        mac::IOKit& io = sim.registry;
        io.IOServiceGetMatchingServices(mac::MACH_PORT_NULL, *io.IOServiceMatching(mac::kY6DriverClass), &services);
        service = io.IOIteratorNext(services);
        access.setCatFamily(&catFamily);
        open = service && access.y6Open(service) == 0;
        if (open) (void)protocol::verupStart(access, protocol::Judging::Mac);
    }
    ~MacStandIn() {
        if (open) access.y6Close();
        sim.registry.IOObjectRelease(service);
        sim.registry.IOObjectRelease(services);
    }
    bool send() {
        if (!open) return false;
        sim.drive.clearTrace();
        update::ModuleSequence sequence{update::kMacProfile, access, source, sink, sim.clock,
                                        update::kDefaultTxIntervalSeconds};
        return sequence.run(package::kSlotRootfs, module) == update::RunFailure::None;
    }
};

// 1 MiB and 16 MiB modules (plus a size that is not a whole number of blocks).
void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1 << 20)->Arg(16 << 20)->Arg((16 << 20) + 5)->Apply(repeated);
}

template <typename Stack>
void warmAndCold(const std::string& name) {
    benchmark::RegisterBenchmark((name + "_Warm").c_str(), transfer<Stack>, Buffers::Warm)->Apply(sizes);
    benchmark::RegisterBenchmark((name + "_Cold").c_str(), transfer<Stack>, Buffers::Cold)->Apply(sizes);
}

const bool registered = [] {
    warmAndCold<Memcpy>("BM_Memcpy");
    warmAndCold<WindowsNullStack>("BM_WindowsTransfer_NullStack");
    warmAndCold<WindowsStandIn>("BM_WindowsTransfer_StandIn");
    warmAndCold<MacStandIn>("BM_MacTransfer_StandIn");
    return true;
}();

}  // namespace
}  // namespace kvr8::bench
