#!/usr/bin/env bash
# Whole-run speed of the deep scan: `pellmoor scan --deep` over each given
# image and over an image of random bytes of the same size, each read from a
# warm page cache, with MB/s and peak memory of both. An area dense with file
# records or folder sectors should stay within a small factor of random bytes.
#   usage: scripts/bench-deep-records.sh IMAGE... [--pellmoor BINARY]
# The image of scripts/bench-peers.sh (BENCH_DIR=dir, then dir/ntfs.img,
# reformatted with `mkfs.ntfs -Q -F` so that only the deep scan finds its
# files) is the dense NTFS case.
set -euo pipefail
cd "$(dirname "$0")/.."
pellmoor=build/pellmoor
images=()
while [ $# -gt 0 ]; do
  case "$1" in
    --pellmoor) pellmoor=$2; shift 2 ;;
    *) images+=("$1"); shift ;;
  esac
done
[ ${#images[@]} -gt 0 ] || { echo "usage: $0 IMAGE... [--pellmoor BINARY]" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

deep_scan() {  # label image
  local label=$1 image=$2 start end seconds mib found peak
  cat "$image" >/dev/null
  start=$(date +%s.%N)
  found=$(XDG_DATA_HOME="$work/xdg-$label" /usr/bin/time -f '%M' -o "$work/time" \
          "$pellmoor" scan "$image" --deep --restart --json 2>/dev/null | grep -c '"name"' || true)
  end=$(date +%s.%N)
  seconds=$(echo "$end - $start" | bc -l)
  mib=$(( $(stat -c %s "$image") / 1048576 ))
  peak=$(( $(cat "$work/time") / 1024 ))
  printf '%s: %d MiB in %.2fs = %.1f MB/s, %s entries, peak RSS %d MiB\n' \
    "$label" "$mib" "$seconds" "$(echo "$mib * 1.048576 / $seconds" | bc -l)" "$found" "$peak"
}

for image in "${images[@]}"; do
  deep_scan "$(basename "$image")" "$image"
  random="$work/random.img"
  head -c "$(stat -c %s "$image")" /dev/urandom >"$random"
  deep_scan "random bytes" "$random"
  rm -f "$random"
done
