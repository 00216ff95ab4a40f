// The module checksum over 64 MiB against the plain loop it replaces.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "package/checksum.h"

namespace {

constexpr std::size_t kSize = 64u << 20;

const std::vector<std::uint8_t>& data() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(kSize);
        std::mt19937_64 rng(1);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        return b;
    }();
    return bytes;
}

// Kept out of line and opaque to the vectoriser's view of the caller.
__attribute__((noinline)) std::uint16_t plainLoop(const std::uint8_t* p, std::size_t n) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += p[i];
    return static_cast<std::uint16_t>(sum);
}

void BM_ModuleChecksum(benchmark::State& state) {
    const auto& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(kvr8::package::moduleChecksum(d.data(), d.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_ModuleChecksum)->Unit(benchmark::kMillisecond);

void BM_PortableSum(benchmark::State& state) {
    const auto& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(kvr8::package::byteSumPortable(d.data(), d.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_PortableSum)->Unit(benchmark::kMillisecond);

void BM_PlainLoop(benchmark::State& state) {
    const auto& d = data();
    for (auto _ : state) benchmark::DoNotOptimize(plainLoop(d.data(), d.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

// Fed in the Windows reader's 64 KiB pieces.
void BM_AccumulatorInChunks(benchmark::State& state) {
    const auto& d = data();
    for (auto _ : state) {
        kvr8::package::ChecksumAccumulator acc;
        for (std::size_t at = 0; at < d.size(); at += 64 * 1024) acc.add(d.data() + at, 64 * 1024);
        benchmark::DoNotOptimize(acc.value());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.size()));
}
BENCHMARK(BM_AccumulatorInChunks)->Unit(benchmark::kMillisecond);

}  // namespace
