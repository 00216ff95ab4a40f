// Validation throughput of the Windows reader: a 64 MiB package, read from a host file
// (page cache warm after the first pass) and from memory (the reader's own cost).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/repetitions.h"
#include "package/byte_order.h"
#include "package/checksum.h"
#include "package/memory_file_system.h"
#include "package/module_table.h"
#include "package/windows_file_reader.h"

namespace {

using namespace kvr8::package;

// Builds a package with one module of moduleSize bytes in every slot, laid end to end after the
// header. The module bytes come from a fixed-seed linear congruential sequence, so every run
// validates identical content. Each slot's checksum is taken over exactly its bytes, and the table
// is encoded into the header last.
std::vector<std::uint8_t> makePackage(std::size_t moduleSize) {
    std::vector<std::uint8_t> file(kHeaderSize + kSlotCount * moduleSize);
    std::uint32_t x = 12345;
    for (std::size_t i = kHeaderSize; i < file.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Keeps bits 16 to 23 of the state word as the next byte.
        file[i] = static_cast<std::uint8_t>(x >> 16);
    }
    ModuleTable table;
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        auto& m = table[slot];
        m.number = static_cast<std::uint32_t>(slot);
        // Offsets and sizes are stored as 32-bit fields; a 64 MiB package stays well inside that
        // range.
        m.dataOffset = static_cast<std::uint32_t>(kHeaderSize + slot * moduleSize);
        m.dataSize = static_cast<std::uint32_t>(moduleSize);
        m.checksum = moduleChecksum(file.data() + m.dataOffset, moduleSize);
    }
    encodeHeader(table, file.data());
    return file;
}

// The function-local static builds the package once, on first use, and both benchmarks share it.
// Each benchmark first calls this before its timing loop, so construction is never timed.
const std::vector<std::uint8_t>& package() {
    // Each slot gets an equal share of 64 MiB, rounded down. The file is that data plus the
    // header.
    static const auto bytes = makePackage((64u << 20) / kSlotCount);
    return bytes;
}

void BM_ValidateFromHostFile(benchmark::State& state) {
    // The package is written out once before timing, and the scope closes the stream so every byte
    // is on disk before the first read.
    const auto path = (std::filesystem::temp_directory_path() / "kvr8-bench.vdt").string();
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(package().data()), static_cast<std::streamsize>(package().size()));
    }
    HostFileSystem fs;
    std::vector<std::uint8_t> header(kHeaderSize);
    for (auto _ : state) {
        // Zeroing the header buffer means each pass starts from the same state rather than from
        // what the previous pass left in it.
        std::fill(header.begin(), header.end(), 0);
        // A package the reader rejects marks the run as an error instead of reporting a throughput
        // for it.
        if (!Versionup::GetVerupFileHeader(fs, path, header.data())) state.SkipWithError("package judged invalid");
    }
    // Throughput counts the whole file, header included, once per iteration.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package().size()));
    std::remove(path.c_str());
}
BENCHMARK(BM_ValidateFromHostFile)->Apply(kvr8::bench::repeated);

void BM_ValidateFromMemory(benchmark::State& state) {
    MemoryFileSystem fs;
    // Serving the same bytes from memory leaves out host file I/O, so this measures the reader's
    // own cost.
    fs.put("update.vdt", package());
    std::vector<std::uint8_t> header(kHeaderSize);
    for (auto _ : state) {
        std::fill(header.begin(), header.end(), 0);
        if (!Versionup::GetVerupFileHeader(fs, "update.vdt", header.data())) state.SkipWithError("package judged invalid");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package().size()));
}
BENCHMARK(BM_ValidateFromMemory)->Apply(kvr8::bench::repeated);

}  // namespace
