#!/usr/bin/env bash
# Whole-process cost of `kvr8-vdt verify` against `sum -s` and `cat` on the same update
# data files (20 MiB and 200 MiB, page cache warm), and the peak memory of verify for each.
# Goal: verify no slower than sum -s, within 1.5x of cat, the same peak memory for both sizes.
#
# usage: bench/verify-vs-sum.sh [BUILD_DIR]   (default: build; kvr8-vdt is built if missing)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
vdt="$build/tools/vdt/kvr8-vdt"
if [ ! -x "$vdt" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target kvr8-vdt -j2 >/dev/null
fi

runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best wall time of $runs runs, in milliseconds.
best_ms() {
  local best="" start end ms
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.1f", us / 1000 }'
}

# Peak resident set of one run, in KiB: GNU time when installed, else Python's rusage
# (which also counts the forked Python before exec, so it reads high).
peak_kib() {
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1
    return
  fi
  python3 - "$@" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=False)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}

cat_file() { cat "$1" >/dev/null; }

printf '%-8s %10s %10s %10s %9s %9s %12s\n' size verify_ms sum_ms cat_ms vs_sum vs_cat verify_rss
for mib in 20 200; do
  file="$work/package-$mib.vdt"
  "$vdt" sample --out "$file" --file-size "${mib}M" --seed "$mib"
  "$vdt" verify "$file" >/dev/null
  cat "$file" >/dev/null  # warm the page cache
  v=$(best_ms "$vdt" verify "$file")
  s=$(best_ms sum -s "$file")
  c=$(best_ms cat_file "$file")
  rss=$(peak_kib "$vdt" verify "$file")
  awk -v m="$mib" -v v="$v" -v s="$s" -v c="$c" -v r="$rss" \
    'BEGIN { printf "%-8s %10.1f %10.1f %10.1f %8.2fx %8.2fx %9d KiB\n", m " MiB", v, s, c, v / s, v / c, r }'
done
