#!/usr/bin/env bash
# Runs every benchmark and measurement and prints one table:
#   transfer paths (bytes per second, beside memcpy), warm (buffers reused across
#   iterations) and cold (fresh buffers per update, as a run has), and the package
#   benchmarks: each the median of repeated runs with the range (min-max) around it;
#   whole runs with 20 MiB and 200 MiB packages for each program: peak memory and processor
#   time split into the program's own, the emulated drive's and the harness's, against the
#   virtual time the run covers;
#   kvr8-sim on the same packages: its peak memory against the most it may hold (the
#   program's own, the drive's receive buffer and the process's base as in the run above,
#   and the update data file once).
# Usage: bench/run-all.sh [BUILD_DIR]   (default: build; configured and built as needed)
# Not part of CTest: the figures depend on the machine.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${JOBS:-2}

[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs" --target kvr8_transfer_bench kvr8_transfer_run kvr8_package_bench kvr8-vdt kvr8-sim >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
vdt="$build/tools/vdt/kvr8-vdt"
sim="$build/tools/sim/kvr8-sim"
"$vdt" sample --out "$work/old.vdt" --small --version 1.00 --seed 7 >/dev/null
"$vdt" sample --out "$work/new20.vdt" --file-size 20M --version 2.00 >/dev/null
"$vdt" sample --out "$work/new200.vdt" --file-size 200M --version 2.00 >/dev/null

row() { printf '%-60s %10s %s\n' "$1" "$2" "$3"; }
row "measurement" "value" "unit"

# Google Benchmark, CSV: name,iterations,real_time,cpu_time,time_unit,bytes_per_second,...
# Repeated rows come as NAME_median, NAME_min, NAME_max (and mean, stddev): one line each
# NAME with the median and the range.
bench_rows() {
  "$1" --benchmark_format=csv 2>/dev/null | awk -F, '
    NR > 1 && $1 != "" {
      gsub(/"/, "", $1)
      name = $1; stat = name; sub(/.*_/, "", stat); sub(/_[a-z]+$/, "", name); sub(/\/repeats:[0-9]+/, "", name)
      if (!(name in seen)) { seen[name] = 1; order[++n] = name }
      value[name, stat] = $6 != "" ? $6 / 1e9 : $4
      unit[name] = $6 != "" ? "GB/s" : $5 " (cpu)"
    }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]
        printf "%-60s %10.2f %s, range %.2f-%.2f\n", k, value[k, "median"], unit[k], value[k, "min"], value[k, "max"]
      }
    }'
}
bench_rows "$build/bench/kvr8_transfer_bench"
bench_rows "$build/bench/kvr8_package_bench"

# Peak resident set of a command, in KiB (stdout kept in $work/out.txt).
peak_kib() {
  /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >"$work/out.txt" || {
    echo "failed: $* $(cat "$work/out.txt")" >&2
    exit 1
  }
  tail -1 "$work/time.txt"
}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

run="$build/bench/kvr8_transfer_run"
declare -A whole_kib
for program in windows mac; do
  for size in 20 200; do
    harness=$(peak_kib "$run" "$program" "$work/new$size.vdt" "$work/old.vdt" --stand-in-only)
    whole=$(peak_kib "$run" "$program" "$work/new$size.vdt" "$work/old.vdt")
    out=$(cat "$work/out.txt")
    virt=$(sed -n "s/^$program:.*virtual \([0-9.]*\) s.*/\1/p" <<<"$out")
    cpu=$(sed -n "s/^$program:.*processor \([0-9.]*\) s.*/\1/p" <<<"$out")
    drive_bytes=$(sed -n 's/^drive: receive buffer \([0-9]*\) bytes.*/\1/p' <<<"$out")
    drive_cpu=$(sed -n 's/^drive:.*processor \([0-9.]*\) s.*/\1/p' <<<"$out")
    drive=$((drive_bytes / 1024))
    whole_kib[$program$size]=$whole
    own=$((whole - harness - drive))
    label="$program run, $size MiB package"
    row "$label: peak RSS, whole process" "$(mib "$whole")" "MiB"
    row "$label: memory, program's own" "$(mib "$own")" "MiB"
    row "$label: memory, drive (receive buffer)" "$(mib "$drive")" "MiB"
    row "$label: memory, harness (stand-in alone)" "$(mib "$harness")" "MiB"
    row "$label: processor, whole run" "$cpu" "s"
    row "$label: processor, program's own" "$(awk -v a="$cpu" -v b="$drive_cpu" 'BEGIN { printf "%.3f", a - b }')" "s"
    row "$label: processor, drive alone" "$drive_cpu" "s"
    row "$label: virtual time" "$virt" "s"
  done
done

# kvr8-sim with the same packages. Its bound: the whole run above (the program's own, the
# drive's buffer, the process's base), plus the update data file once (the stand-in's disk,
# shared with the scenario), with kvr8-sim's own base (its code and libraries: both
# programs, the explorer, the command line) in place of the measuring program's.
base_kib() {
  /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  tail -1 "$work/time.txt"
}
base_sim=$(base_kib "$sim" --version)
base_run=$(base_kib "$run")
row "kvr8-sim: base (--version)" "$(mib "$base_sim")" "MiB"
row "measuring program: base (usage)" "$(mib "$base_run")" "MiB"
for program in windows mac; do
  for size in 20 200; do
    /usr/bin/time -f '%M %U %S' -o "$work/time.txt" "$sim" "$program" --vdt "$work/new$size.vdt" \
      --drive-fw "$work/old.vdt" >/dev/null || true
    read -r peak user sys <"$work/time.txt"
    file=$(($(stat -c %s "$work/new$size.vdt") / 1024))
    label="kvr8-sim $program, $size MiB package"
    row "$label: peak RSS" "$(mib "$peak")" "MiB"
    row "$label: most it may hold (run above + file once)" \
      "$(mib $((whole_kib[$program$size] + file + base_sim - base_run)))" "MiB"
    row "$label: processor" "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')" "s"
  done
done
