#!/usr/bin/env bash
# Runs every benchmark and measurement and prints one table:
#   transfer paths (bytes per second, beside memcpy), the package benchmarks,
#   peak memory of whole runs with 20 MiB and 200 MiB packages for each program,
#   processor time of those runs against the virtual time they cover.
# Usage: bench/run-all.sh [BUILD_DIR]   (default: build; configured and built as needed)
# Not part of CTest: the figures depend on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-2}

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target kvr8_transfer_bench kvr8_transfer_run kvr8_package_bench kvr8-vdt >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vdt="$build/tools/vdt/kvr8-vdt"
"$vdt" sample --out "$work/old.vdt" --small --version 1.00 --seed 7 >/dev/null
"$vdt" sample --out "$work/new20.vdt" --file-size 20M --version 2.00 >/dev/null
"$vdt" sample --out "$work/new200.vdt" --file-size 200M --version 2.00 >/dev/null

printf '%-44s %14s %s\n' "measurement" "value" "unit"
row() { printf '%-44s %14s %s\n' "$1" "$2" "$3"; }

# Google Benchmark, CSV: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
bench_rows() {
  "$1" --benchmark_format=csv 2>/dev/null | awk -F, 'NR > 1 && $1 != "" {
    gsub(/"/, "", $1)
    if ($6 != "") printf "%-44s %14.2f GB/s\n", $1, $6 / 1e9
    else printf "%-44s %14.3f %s (cpu)\n", $1, $4, $5
  }'
}
bench_rows "$build/bench/kvr8_transfer_bench"
bench_rows "$build/bench/kvr8_package_bench"

for program in windows mac; do
  for size in 20 200; do
    out=$(/usr/bin/time -v "$build/bench/kvr8_transfer_run" "$program" "$work/new$size.vdt" "$work/old.vdt" 2>"$work/time.txt") || {
      echo "$program $size MiB run failed: $out" >&2
      exit 1
    }
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    virt=$(sed -n 's/.*virtual \([0-9.]*\) s.*/\1/p' <<<"$out")
    cpu=$(sed -n 's/.*processor \([0-9.]*\) s.*/\1/p' <<<"$out")
    row "$program run, $size MiB package: peak RSS" "$((rss / 1024))" "MiB"
    row "$program run, $size MiB package: processor" "$cpu" "s"
    row "$program run, $size MiB package: virtual time" "$virt" "s"
  done
done
