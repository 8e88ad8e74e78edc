#!/usr/bin/env bash
# Whole-run comparison of the deep scan against PhotoRec and foremost, in one
# run and with the image in the page cache, on an image made by
# make-deep-bench-image.py: random bytes and zero regions with every jpg, png,
# pdf, mp3, wav, avi, mp4, docx and odt sample planted three times.
#   pellmoor  scan --deep --json IMAGE, then recover --deep IMAGE --out DIR
#   PhotoRec  photorec /log /d DIR /cmd IMAGE partition_none,options,paranoid,
#             fileopt,everything,enable,search
#   foremost  foremost -t all -q (headers at 512-byte boundaries, as the others look)
#   limit     cat IMAGE >/dev/null
# Prints MB/s (image bytes over wall time, best of RUNS) and CPU seconds of
# each, the ratios, how many planted files each recovers byte-exact, which of
# PhotoRec's exact files pellmoor misses, and the peak RSS of the deep scan on
# this image and on a sparse-ish variant of RSS_SIZE (memory must not grow with
# the area).
#   usage: scripts/bench-deep.sh [SIZE] [PELLMOOR_BINARY]
#   SIZE: image size, 2G by default (256M for a quick run)
#   env:   BENCH_DIR  keep images here and reuse them (default: a temporary folder)
#          RUNS       timed runs of each tool (default 2)
#          RSS_SIZE   size of the sparse-ish variant (default 8G; 0 skips it)
#          EXTRA      also plant the carving samples of scripts/make-fixtures.sh
#                     carving (png, gif, bmp, tif, gz, 7z, zip, db) when 1
#          TAIL       random: random bytes after each file in its last sector
#                     instead of zeros
set -euo pipefail
cd "$(dirname "$0")/.."
size=${1:-2G}
pellmoor=$(realpath "${2:-build/pellmoor}")
runs=${RUNS:-2}
rss_size=${RSS_SIZE:-8G}
extra=${EXTRA:-0}
tail_fill=${TAIL:-zero}
scripts=$PWD/scripts

for tool in photorec foremost python3 bc; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (package time)" >&2; exit 1; }
[ -x "$pellmoor" ] || { echo "no pellmoor program at $pellmoor" >&2; exit 1; }

work=${BENCH_DIR:-$(mktemp -d /tmp/pellmoor-deep-bench.XXXXXX)}
mkdir -p "$work"
out="$work/out"
cleanup() { rm -rf "$out"; [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"; }
trap cleanup EXIT

make_image() {  # image size zero-share
  [ -f "$1" ] && [ -f "$1.manifest.tsv" ] && return
  local options=(--zero-share "$3" --tail "$tail_fill")
  if [ "$extra" = 1 ]; then
    rm -rf "$work/extra"
    bash "$scripts/make-fixtures.sh" carving "$work/extra"
    options+=(--extra "$work/extra")
  fi
  python3 "$scripts/make-deep-bench-image.py" "$1" "$2" "${options[@]}" >&2
}

# timed NAME OUTPUT COMMAND...: runs the command once under /usr/bin/time -v,
# its output to OUTPUT; appends "NAME wall cpu rss_kib status" to $out/times.
timed() {
  local name=$1 output=$2; shift 2
  local start end status=0
  start=$(date +%s.%N)
  /usr/bin/time -v -o "$out/$name.time" "$@" >"$output" 2>"$out/$name.err" || status=$?
  end=$(date +%s.%N)
  local cpu rss
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$out/$name.time")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/$name.time")
  echo "$name $(echo "$end - $start" | bc -l) $cpu $rss $status" >>"$out/times"
}

fresh() { rm -rf "$1"; mkdir -p "$1"; }

variant=""
[ "$extra" = 1 ] && variant+="-extra"
[ "$tail_fill" = zero ] || variant+="-tail-$tail_fill"
image="$work/deep-$size$variant.img"
make_image "$image" "$size" 0.2
bytes=$(stat -c %s "$image")
mb=$(echo "$bytes / 1000000" | bc -l)
fresh "$out"
cat "$image" >/dev/null  # warm the page cache for every contender alike

for run in $(seq 1 "$runs"); do
  timed cat /dev/null cat "$image"
  fresh "$out/xdg"
  timed pellmoor "$out/pellmoor.json" env XDG_DATA_HOME="$out/xdg" "$pellmoor" scan "$image" --deep --json
  fresh "$out/photorec"
  timed photorec /dev/null sh -c 'cd "$1" && exec photorec /log /d "$1/recup_dir" /cmd "$2" \
    partition_none,options,paranoid,fileopt,everything,enable,search' sh "$out/photorec" "$image"
  rm -rf "$out/foremost"
  timed foremost /dev/null foremost -t all -q -Q -i "$image" -o "$out/foremost"
done
# Recovery for byte-exactness, on a fresh history so it scans again.
fresh "$out/xdg"
fresh "$out/pellmoor"
timed recover /dev/null env XDG_DATA_HOME="$out/xdg" "$pellmoor" recover "$image" --deep --out "$out/pellmoor"

# best wall, spread (worst - best), best cpu, max rss, worst status of a tool
stats() { awk -v n="$1" 'BEGIN { w = 0; r = 0; s = 0 } $1 == n {
    if (b == "" || $2 < b) b = $2; if ($2 > w) w = $2
    if (c == "" || $3 < c) c = $3; if ($4 > r) r = $4; if ($5 > s) s = $5 }
  END { printf "%s %s %s %s %s", b, w - b, c, r, s }' "$out/times"; }
mbps() { printf '%.1f' "$(echo "$mb / $1" | bc -l)"; }

echo "image: $image, $(( bytes >> 20 )) MiB, $(( $(wc -l <"$image.manifest.tsv") - 1 )) planted files; best of $runs warm runs"
declare -A best cpus
for tool in cat pellmoor photorec foremost recover; do
  read -r wall spread cpu rss status <<<"$(stats $tool)"
  best[$tool]=$wall
  cpus[$tool]=$cpu
  note=""
  [ "$status" = 0 ] || note="  (FAILED, exit $status: $(tail -n 1 "$out/$tool.err" | tr -cd '[:print:]'))"
  printf '%-9s %8s MB/s  wall %6.2fs (spread %.2fs)  cpu %6.2fs  peak RSS %6d KiB%s\n' \
    "$tool" "$(mbps "$wall")" "$wall" "$spread" "$cpu" "$rss" "$note"
done
ratio() { printf '%.2f' "$(echo "${best[$2]} / ${best[$1]}" | bc -l)"; }
cpu_ratio() { printf '%.2f' "$(echo "${cpus[$2]} / ${cpus[$1]}" | bc -l)"; }
echo "ratios of MB/s: pellmoor/photorec $(ratio pellmoor photorec)  pellmoor/foremost $(ratio pellmoor foremost)  pellmoor/cat $(ratio pellmoor cat)  photorec/cat $(ratio photorec cat)"
# CPU seconds vary less than wall time on a busy machine.
echo "ratios of CPU time (the other's over pellmoor's): photorec $(cpu_ratio pellmoor photorec)  foremost $(cpu_ratio pellmoor foremost)  cat $(cpu_ratio pellmoor cat)"
echo "pellmoor scan --deep --json listed $(grep -o '"name"' "$out/pellmoor.json" | wc -l) files"

python3 "$scripts/score-deep-bench.py" "$image.manifest.tsv" \
  pellmoor="$out/pellmoor" photorec="$out/photorec" foremost="$out/foremost" \
  --reference photorec --subject pellmoor

# Memory must not grow with the area: the same scan of a larger, mostly empty image.
read -r _ _ _ rss_small _ <<<"$(stats pellmoor)"
echo "peak RSS of pellmoor scan --deep: $(( bytes >> 20 )) MiB image ${rss_small} KiB"
if [ "$rss_size" != 0 ]; then
  sparse="$work/deep-$rss_size-sparse$variant.img"
  make_image "$sparse" "$rss_size" 0.8
  fresh "$out/xdg"
  cat "$sparse" >/dev/null
  timed sparse /dev/null env XDG_DATA_HOME="$out/xdg" "$pellmoor" scan "$sparse" --deep --json
  read -r wall _ _ rss status <<<"$(stats sparse)"
  sparse_mb=$(echo "$(stat -c %s "$sparse") / 1000000" | bc -l)
  printf 'peak RSS of pellmoor scan --deep: %d MiB sparse-ish image %d KiB (%s MB/s, exit %s)\n' \
    "$(( $(stat -c %s "$sparse") >> 20 ))" "$rss" "$(printf '%.1f' "$(echo "$sparse_mb / $wall" | bc -l)")" "$status"
fi
