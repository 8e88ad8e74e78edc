#!/usr/bin/env bash
# Installs, builds and runs every test: the unit and end-to-end tests, the same
# tests under AddressSanitizer and UBSan, and each fuzz target for a short while.
#   --quick   only the plain build and its tests
set -euo pipefail
cd "$(dirname "$0")/.."
quick=0
[ "${1:-}" = "--quick" ] && quick=1
jobs=$(nproc)
bash scripts/install-deps.sh

cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$jobs"
# The Debian package; a test installs it, uses it and removes it again (as root).
(cd build && cpack -G DEB >/dev/null)
(cd build && ctest --output-on-failure -j "$jobs")
[ "$quick" -eq 1 ] && exit 0

# Fuzz targets: built with clang and libFuzzer, each run briefly from an empty
# corpus after the kept inputs of faults fixed earlier (fuzz/regressions/<target>/).
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DPELLMOOR_FUZZ=ON \
  -DPELLMOOR_TESTS=OFF -DPELLMOOR_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$jobs"
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  echo "== $(basename "$target")"
  corpus=$(mktemp -d)
  kept=()
  [ -d "fuzz/regressions/$(basename "$target")" ] && kept=("fuzz/regressions/$(basename "$target")")
  "$target" -max_total_time="${FUZZ_SECONDS:-15}" -rss_limit_mb=2048 "$corpus" "${kept[@]}" 2>&1 | tail -n 2
  rm -rf "$corpus"
done

# The whole test suite once more under AddressSanitizer and UBSan.
cmake -S . -B build-asan -G Ninja -DPELLMOOR_SANITIZE=ON -DPELLMOOR_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs")
