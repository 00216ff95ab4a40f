// The module checksum over 64 MiB against the plain loop it replaces, that loop compiled
// both at -O2 (not vectorised) and at -O3 (vectorised by the compiler).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/plain_loop.h"
#include "bench/repetitions.h"
#include "package/checksum.h"

namespace {

// 64 shifted left by 20 gives 67,108,864 bytes; this is a whole number of the 64 KiB pieces that
// BM_AccumulatorInChunks feeds.
constexpr std::size_t kSize = 64u << 20;

// The bytes are built once, on the first call. Each benchmark calls this before its timed loop, so
// filling 64 MiB is never timed.
const std::vector<std::uint8_t>& data() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kSize);
        // The fixed seed gives every benchmark and every run the same bytes, so the checksum and
        // the plain loops sum identical input.
        std::mt19937_64 rng(1);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        return b;
    }();
    return bytes;
}

using kvr8::bench::repeated;

void BM_ModuleChecksum(benchmark::State& state) {
    const auto& d = data();
    // DoNotOptimize keeps the result live, so the compiler cannot drop the call whose value is
    // otherwise unused.
    for (auto _ : state) benchmark::DoNotOptimize(kvr8::package::moduleChecksum(d.data(), d.size()));
    // Bytes processed is iterations times 64 MiB, which lets the library report a rate in bytes
    // per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_ModuleChecksum)->Apply(repeated);

void BM_PortableSum(benchmark::State& state) {
    const auto& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(kvr8::package::byteSumPortable(d.data(), d.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_PortableSum)->Apply(repeated);

// The loop comes in as a function pointer, so one body times both the -O2 and the -O3 copy.
// BENCHMARK_CAPTURE supplies the pointer.
void BM_PlainLoop(benchmark::State& state, std::uint16_t (*loop)(const std::uint8_t*, std::size_t)) {
    const auto& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(loop(d.data(), d.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK_CAPTURE(BM_PlainLoop, O2, kvr8::bench::plainLoopO2)->Apply(repeated);
BENCHMARK_CAPTURE(BM_PlainLoop, O3, kvr8::bench::plainLoopO3)->Apply(repeated);

// Fed in the Windows reader's 64 KiB pieces.
void BM_AccumulatorInChunks(benchmark::State& state) {
    const auto& d = data();
    for (auto _ : state) {
        // A fresh accumulator for each iteration means its value covers exactly one pass over the
        // data.
        kvr8::package::ChecksumAccumulator acc;
        // 64 MiB is 1024 pieces of 64 KiB, so every add gets a full piece and the last one ends
        // exactly at the end of the data.
        for (std::size_t at = 0; at < d.size(); at += 64 * 1024) acc.add(d.data() + at, 64 * 1024);
        benchmark::DoNotOptimize(acc.value());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_AccumulatorInChunks)->Apply(repeated);

}  // namespace
