#!/usr/bin/env bash
# Whole-process cost of `kvr8-vdt verify` against `sum -s` and `cat` on the same update
# data files (20 MiB and 200 MiB, page cache warm), and the peak memory of verify for each.
# The three commands take turns, round after round (RUNS rounds, default 15), and only the
# command itself is timed (bench/time_commands.cpp): each figure is the median wall time
# with the range of the rounds. Ratios are of medians.
# Goal: verify no slower than sum -s, within 1.5x of cat, the same peak memory for both sizes.
#
# usage: bench/verify-vs-sum.sh [BUILD_DIR]   (default: build; the tools are built as needed)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target kvr8-vdt kvr8_time_commands -j2 >/dev/null
vdt="$build/tools/vdt/kvr8-vdt"
timer="$build/bench/kvr8_time_commands"

runs=${RUNS:-15}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-8s %-22s %-22s %-22s %8s %8s %12s\n' size "verify ms (range)" "sum -s ms (range)" "cat ms (range)" \
  vs_sum vs_cat verify_rss
for mib in 20 200; do
  file="$work/package-$mib.vdt"
  "$vdt" sample --out "$file" --file-size "${mib}M" --seed "$mib" >/dev/null
  cat "$file" >/dev/null  # warm the page cache
  "$timer" "$runs" verify "$vdt" verify "$file" --- sum sum -s "$file" --- cat cat "$file" >"$work/times.txt"
  awk -v m="$mib" '
    { med[$1] = $2; lo[$1] = $3; hi[$1] = $4; rss[$1] = $5 }
    function cell(k) { return sprintf("%.1f (%.1f-%.1f)", med[k], lo[k], hi[k]) }
    END {
      printf "%-8s %-22s %-22s %-22s %7.2fx %7.2fx %8d KiB\n", m " MiB", cell("verify"), cell("sum"), cell("cat"),
        med["verify"] / med["sum"], med["verify"] / med["cat"], rss["verify"]
    }' "$work/times.txt"
done
