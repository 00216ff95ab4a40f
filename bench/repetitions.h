// Every benchmark row is repeated and reported as its median with the spread around it:
// one run on a shared machine can be off by half or double, so a single figure flatters
// or slanders at random.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace kvr8::bench {

constexpr int kRepetitions = 9;

inline double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
inline double largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Rows name_median, name_min and name_max (besides mean and stddev), each with its
// bytes_per_second; bench/run-all.sh prints the median and the min-max range.
inline void repeated(benchmark::internal::Benchmark* b) {
    b->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", smallest)
        ->ComputeStatistics("max", largest)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace kvr8::bench
