#!/usr/bin/env bash
# Whole-run comparison against The Sleuth Kit on generated images, in one run:
#   ntfs  an NTFS volume with about 100,000 files in 1,000 folders, half of them
#         deleted through ntfs-3g;
#   fat   a FAT32 volume with about 30,000 files, half deleted with mtools;
#   exfat an exFAT volume with 30,000 files in 1,000 folders, half deleted
#         through exfat-fuse (on a loop device: run as root);
#   many  a 4 GiB NTFS volume with 1,000,000 small files (MANY_FILES), half of
#         them deleted after all were written (not part of "all": it takes
#         long to build, and fls takes minutes on it).
# Times `pellmoor scan --json` against `fls -r -d` on the same image (best of
# BENCH_RUNS, three unless set, warm cache) and prints the ratio, the raw read
# speed of the image as the physical limit, and the scan's peak memory.
#   usage: scripts/bench-peers.sh [ntfs|fat|exfat|all|many] [PELLMOOR_BINARY]
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
pellmoor=${2:-build/pellmoor}
export PATH=$PATH:/sbin:/usr/sbin MTOOLS_SKIP_CHECK=1
work=${BENCH_DIR:-$(mktemp -d)}
mnt="$work/mnt"
loop=
cleanup() {
  mountpoint -q "$mnt" 2>/dev/null && umount "$mnt"
  [ -z "$loop" ] || losetup -d "$loop"
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

best_of_three() {  # prints the best wall time in seconds of a command
  local best=""
  for _ in $(seq 1 "${BENCH_RUNS:-3}"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
  done
  printf '%.3f' "$best"
}

compare() {  # name image
  local name=$1 image=$2
  cat "$image" > /dev/null  # warm the page cache for every contender alike
  local raw ours peer
  raw=$(best_of_three dd if="$image" of=/dev/null bs=1M)
  ours=$(best_of_three "$pellmoor" scan "$image" --json)
  peer=$(best_of_three fls -r -d "$image")
  local found peerFound
  found=$(XDG_DATA_HOME="$work/xdg" "$pellmoor" scan "$image" --json 2>/dev/null | grep -c '"name"' || true)
  peerFound=$(fls -r -d "$image" | grep -vc '^d/d\|^-/d' || true)
  local size_mb peak_kb
  size_mb=$(( $(stat -c %s "$image") / 1048576 ))
  peak_kb=$(XDG_DATA_HOME="$work/xdg" /usr/bin/time -f '%M' "$pellmoor" scan "$image" --json 2>&1 >/dev/null | tail -n 1)
  echo "$name: image ${size_mb} MiB, raw read ${raw}s"
  echo "$name: pellmoor scan --json ${ours}s ($found entries) | fls -r -d ${peer}s ($peerFound entries)"
  echo "$name: ratio pellmoor/fls = $(echo "scale=3; $ours / $peer" | bc -l) (below 1 is faster than fls)"
  echo "$name: pellmoor peak memory $(( peak_kb / 1024 )) MiB, $(( peak_kb * 1024 / (found > 0 ? found : 1) )) bytes per listed entry"
  # The files each lists, by folder path and name.
  XDG_DATA_HOME="$work/xdg" "$pellmoor" scan "$image" --json 2>/dev/null | python3 -c '
import json, sys
for e in json.load(sys.stdin):
    if not e["isFolder"]: print(e["path"] + e["name"])' | LC_ALL=C sort >"$work/ours.txt"
  fls -r -d -p "$image" | grep -v '^d/d\|^-/d' | sed 's/^[^:]*:\t//' | LC_ALL=C sort >"$work/theirs.txt"
  echo "$name: files listed by pellmoor only: $(comm -23 "$work/ours.txt" "$work/theirs.txt" | wc -l)," \
       "by fls only: $(comm -13 "$work/ours.txt" "$work/theirs.txt" | wc -l)"
}

make_ntfs() {
  local image="$work/ntfs.img"
  # A kept BENCH_DIR reuses the image of an earlier run.
  if [ -f "$image" ]; then compare ntfs "$image"; return; fi
  truncate -s 1G "$image"
  mkfs.ntfs -F -q -f "$image" >/dev/null
  mkdir -p "$mnt"
  ntfs-3g "$image" "$mnt"
  for d in $(seq 1 1000); do
    mkdir "$mnt/d$d"
    for f in $(seq 1 100); do printf 'file %d of folder %d\n' "$f" "$d" > "$mnt/d$d/f$f.txt"; done
  done
  for d in $(seq 1 1000); do rm -f "$mnt"/d"$d"/f{1..50}.txt; done
  umount "$mnt"
  compare ntfs "$image"
}

make_fat() {
  local image="$work/fat.img"
  if [ -f "$image" ]; then compare fat "$image"; return; fi
  truncate -s 512M "$image"
  mkfs.vfat -F 32 "$image" >/dev/null
  local src="$work/src"
  mkdir -p "$src"
  for d in $(seq 1 300); do
    mkdir -p "$src/d$d"
    for f in $(seq 1 100); do printf 'file %d of folder %d\n' "$f" "$d" > "$src/d$d/f$f.txt"; done
  done
  mcopy -s -i "$image" "$src"/* ::/
  for d in $(seq 1 300); do
    mdel -i "$image" $(for f in $(seq 1 50); do printf '::/d%d/f%d.txt ' "$d" "$f"; done)
  done
  rm -rf "$src"
  compare fat "$image"
}

make_exfat() {
  local image="$work/exfat.img"
  if [ -f "$image" ]; then compare exfat "$image"; return; fi
  truncate -s 512M "$image"
  mkfs.exfat -c 4K "$image" >/dev/null
  mkdir -p "$mnt"
  # exfat-fuse run as root wants a block device.
  loop=$(losetup -f --show "$image")
  mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1
  for d in $(seq 1 1000); do
    mkdir "$mnt/d$d"
    for f in $(seq 1 30); do printf 'file %d of folder %d\n' "$f" "$d" > "$mnt/d$d/f$f.txt"; done
  done
  for d in $(seq 1 1000); do rm -f "$mnt"/d"$d"/f{1..15}.txt; done
  umount "$mnt"
  losetup -d "$loop"
  loop=
  compare exfat "$image"
}

make_many() {
  local image="$work/many.img"
  [ -f "$image" ] || sh scripts/make-many-files-ntfs.sh "$image" "${MANY_FILES:-1000000}" 4G
  compare many "$image"
}

command -v fls >/dev/null || { echo "fls (package sleuthkit) is not installed" >&2; exit 1; }
command -v bc >/dev/null || { echo "bc is not installed" >&2; exit 1; }
case "$which" in
  ntfs) make_ntfs ;;
  fat) make_fat ;;
  exfat) make_exfat ;;
  all) make_ntfs; make_fat; make_exfat ;;
  many) make_many ;;
  *) echo "usage: $0 [ntfs|fat|exfat|all|many] [PELLMOOR_BINARY]" >&2; exit 2 ;;
esac
