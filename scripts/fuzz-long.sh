#!/usr/bin/env bash
# The long fuzzing run, outside the usual tests: every fuzz target for at least
# a million inputs (from the inputs kept in fuzz/regressions/<target>/, if any,
# and a fresh corpus), one target at a time, with a summary line per target:
# inputs run, inputs per second, peak memory, and whether it ended cleanly.
# A crash leaves its input in the log folder; copy it to
# fuzz/regressions/<target>/ once it is fixed, so that it is run again.
#   usage: scripts/fuzz-long.sh [RUNS] [TARGET...]
#   FUZZ_BUILD  build folder (default build-fuzz)   FUZZ_LOGS  log folder (default: a new one)
#   FUZZ_JOBS   targets run side by side (default 1)
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000000}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
logs=${FUZZ_LOGS:-$(mktemp -d /tmp/pellmoor-fuzz-long-XXXXXX)}
jobs=${FUZZ_JOBS:-1}
mkdir -p "$logs"

cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
  -DPELLMOOR_FUZZ=ON -DPELLMOOR_TESTS=OFF -DPELLMOOR_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 >/dev/null || { echo "fuzz build failed" >&2; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi

run_one() {  # target
  local name=$1 corpus="$logs/$1.corpus" log="$logs/$1.log"
  mkdir -p "$corpus" "$logs/$1.crashes"
  local seeds=()
  [ -d "fuzz/regressions/$name" ] && seeds=("fuzz/regressions/$name")
  local start end
  start=$(date +%s)
  "$build/fuzz/$name" -runs="$runs" -rss_limit_mb=2048 -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$logs/$1.crashes/" "$corpus" "${seeds[@]}" >"$log" 2>&1
  local rc=$?
  end=$(date +%s)
  local done rate rss verdict
  done=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$log" | grep -o '[0-9]*$')
  if [ "$rc" -eq 0 ]; then verdict=clean; else verdict="FAILED (exit $rc, see $log)"; fi
  printf '%-28s %10s inputs %8s/s %6s MB %6ss  %s\n' "$name" "${done:-?}" "${rate:-?}" \
    "${rss:-?}" "$((end - start))" "$verdict" | tee "$logs/$1.summary"
}

echo "logs in $logs"
printf '%-28s %17s %10s %9s %7s  %s\n' target inputs rate memory time result
running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait
! grep -q FAILED "$logs"/*.summary
