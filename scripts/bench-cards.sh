#!/usr/bin/env bash
# Camera cards against PhotoRec: byte-exact recovery of photos stored in one
# piece and in two, after a quick format.
# A card is filled the way a camera fills it: photos from scripts/make-card-media.sh
# (about 260 JPEGs with EXIF and a thumbnail, 0.5-3 MB) in DCIM/100PELLM with an
# H.264 clip after every 60th, until the next one does not fit; then DELETIONS
# photos spread over the card are deleted and new photos are written until the
# card is full again. The driver puts a new photo in the first free clusters and
# continues a photo larger than its hole in the next hole, so some are stored in
# two pieces (or more). The pieces of every file on the card are read with
# The Sleuth Kit (fls, istat -r), then the card is formatted again with the same
# options (a quick format: only the tables are written).
#   fat32  mkfs.vfat -F 32, written with mtools
#   exfat  mkfs.exfat, written through exfat-fuse on a loop device (run as root)
# FAT32 needs 65,525 clusters, so a FAT32 card is made as large as that needs
# (2 GiB at 32 KiB clusters) and a file of zeros written first takes the room
# beyond CARD_SIZE: the camera's shots always fill about CARD_SIZE.
# Then, on each card:
#   pellmoor  scan IMAGE --deep --json (which carved files it marks damaged),
#             recover IMAGE --deep --out DIR
#   PhotoRec  photorec /log /d DIR /cmd IMAGE partition_none,options,paranoid,
#             fileopt,everything,enable,search
# and prints per card how many photos in one piece, photos in two or more
# pieces and clips each brings back byte-exact, how many outputs are a photo's
# EXIF thumbnail (PhotoRec saves those too), how many match no file of the
# card, and how many of those pellmoor marks damaged.
#   usage: scripts/bench-cards.sh [fat32|exfat|all] [PELLMOOR_BINARY]
#   env:   CLUSTERS   cluster sizes to try (default "4K 32K")
#          CARD_SIZE  room for the camera's shots (default 256M)
#          DELETIONS  photos deleted before the holes are filled (default 22)
#          PHOTOS     photos made for the cards (default 320; more for a larger
#                     CARD_SIZE)
#          BENCH_DIR  keep the media, the cards and their tables of files
#                     (card-*.img.manifest.tsv) here and reuse them (default: a
#                     temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
pellmoor=$(realpath "${2:-build/pellmoor}")
clusters=${CLUSTERS:-4K 32K}
card_size=$(numfmt --from=iec "${CARD_SIZE:-256M}")
deletions=${DELETIONS:-22}
scripts=$PWD/scripts
export PATH=$PATH:/sbin:/usr/sbin MTOOLS_SKIP_CHECK=1

for tool in photorec mkfs.vfat mcopy fls istat python3 sha256sum numfmt; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
[ -x "$pellmoor" ] || { echo "no pellmoor program at $pellmoor" >&2; exit 1; }

work=${BENCH_DIR:-$(mktemp -d /tmp/pellmoor-cards.XXXXXX)}
mkdir -p "$work"
media="$work/media"
mnt="$work/mnt"
out="$work/out"
loop=
cleanup() {
  mountpoint -q "$mnt" 2>/dev/null && umount "$mnt"
  [ -z "$loop" ] || losetup -d "$loop"
  rm -rf "$out"
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

camera_folder=DCIM/100PELLM
photo_name() { printf 'IMG_%04d.JPG' "$1"; }

# The card's file system: FS (fat32 or exfat), IMAGE, CLUSTER_BYTES.
# card_format, card_open, card_close, card_free (bytes), card_put FILE,
# card_delete NAME: the few operations a camera does.
card_format() {
  if [ "$FS" = fat32 ]; then
    mkfs.vfat -F 32 -S 512 -s $(( CLUSTER_BYTES / 512 )) -i 50e11c0d -n CARD "$IMAGE" >/dev/null 2>&1
  else
    mkfs.exfat -c "$CLUSTER_BYTES" -L CARD "$IMAGE" >/dev/null
  fi
}
card_open() {
  [ "$FS" = exfat ] || return 0
  mkdir -p "$mnt"
  # exfat-fuse run as root wants a block device.
  loop=$(losetup -f --show "$IMAGE")
  mount.exfat-fuse "$loop" "$mnt" >/dev/null 2>&1
}
card_close() {
  [ "$FS" = exfat ] || return 0
  umount "$mnt"
  losetup -d "$loop"
  loop=
}
card_mkdir() {
  if [ "$FS" = fat32 ]; then mmd -i "$IMAGE" "::/$1"; else mkdir -p "$mnt/$1"; fi
}
card_free() {
  if [ "$FS" = fat32 ]; then
    mdir -i "$IMAGE" ::/ | awk '/bytes free/ { gsub(/[^0-9]/, ""); print }'
  else
    df -B1 --output=avail "$mnt" | tail -n 1 | tr -d ' '
  fi
}
card_put() {  # file folder
  if [ "$FS" = fat32 ]; then mcopy -i "$IMAGE" "$1" "::/${2:+$2/}"; else cp "$1" "$mnt/${2:+$2/}"; fi
}
card_delete() {  # path
  if [ "$FS" = fat32 ]; then mdel -i "$IMAGE" "::/$1"; else rm "$mnt/$1"; fi
}
# fits FILE: the file and one cluster to spare for a growing folder.
fits() {
  local size clusters_needed
  size=$(stat -c %s "$1")
  clusters_needed=$(( (size + CLUSTER_BYTES - 1) / CLUSTER_BYTES + 1 ))
  (( clusters_needed * CLUSTER_BYTES <= $(card_free) ))
}

# The shots in camera order: photos with a clip after every 60th.
shot_order() {
  local n=1 clip=1
  while [ -f "$media/$(photo_name "$n")" ]; do
    photo_name "$n"; echo
    if (( n % 60 == 0 )) && compgen -G "$media/$(printf 'MOV_%04d' "$clip").*" >/dev/null; then
      basename "$(compgen -G "$media/$(printf 'MOV_%04d' "$clip").*")"
      clip=$(( clip + 1 ))
    fi
    n=$(( n + 1 ))
  done
}

# fill_card: writes the card and leaves $IMAGE.manifest.tsv (name, kind,
# pieces, bytes, sha256 and the pieces' sectors of every file on the card when
# it is formatted, and the deleted photos) and $IMAGE.story.
fill_card() {
  local card_bytes=$card_size min_bytes
  # FAT32 counts as FAT32 from 65,525 clusters on; the FATs and some slack on top.
  min_bytes=$(( (65525 + 512) * CLUSTER_BYTES + 8 * 1048576 ))
  [ "$FS" = fat32 ] && (( card_bytes < min_bytes )) && card_bytes=$min_bytes
  rm -f "$IMAGE"
  truncate -s "$card_bytes" "$IMAGE"
  card_format
  card_open
  if (( card_bytes > card_size )); then
    truncate -s $(( card_bytes - card_size )) "$work/PRIVATE.BIN"
    card_put "$work/PRIVATE.BIN" ""
    rm "$work/PRIVATE.BIN"
  fi
  card_mkdir DCIM
  card_mkdir "$camera_folder"
  local written=() name
  while read -r name; do
    fits "$media/$name" || break
    card_put "$media/$name" "$camera_folder"
    written+=("$name")
  done < <(shot_order)
  # Delete photos spread evenly over the card.
  local photos=() deleted=() k
  for name in "${written[@]}"; do [[ $name == IMG_* ]] && photos+=("$name"); done
  for k in $(seq 1 "$deletions"); do
    name=${photos[$(( k * ${#photos[@]} / (deletions + 1) ))]}
    card_delete "$camera_folder/$name"
    deleted+=("$name")
  done
  # New shots go into the holes until the card is full again.
  local next=$(( ${#photos[@]} + 1 )) added=0
  while [ -f "$media/$(photo_name "$next")" ] && fits "$media/$(photo_name "$next")"; do
    card_put "$media/$(photo_name "$next")" "$camera_folder"
    next=$(( next + 1 ))
    added=$(( added + 1 ))
  done
  card_close
  echo "${#written[@]} shots, $deletions photos deleted, $added new ones in the holes" >"$IMAGE.story"
  write_manifest "${deleted[@]}"
  card_format
}

# write_manifest DELETED_NAME...: the card's files with the count of pieces
# each is stored in, then the deleted photos (a tool may find one whose hole
# no new photo reached).
manifest_row() {  # name kind pieces sectors
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$(stat -c %s "$media/$1")" \
    "$(sha256sum "$media/$1" | cut -d' ' -f1)" "$4"
}
write_manifest() {
  local inode path name kind pieces sectors
  {
    while IFS=$'\t' read -r inode path; do
      name=${path##*/}
      case "$name" in IMG_*) kind=photo ;; MOV_*) kind=clip ;; *) continue ;; esac
      # The pieces as first sector+count, in file order.
      sectors=$(istat -r "$IMAGE" "$inode" | sed -n 's/.*Starting address: \([0-9]*\), length: \([0-9]*\).*/\1+\2/p' | paste -sd' ')
      pieces=$(wc -w <<<"$sectors")
      manifest_row "$name" "$kind" "$pieces" "$sectors"
    done < <(fls -r -p -F -u "$IMAGE" | sed -n 's/^r\/r \([0-9]*\):\t/\1\t/p')
    for name in "$@"; do manifest_row "$name" deleted 0 ""; done
  } | LC_ALL=C sort >"$IMAGE.manifest.body"
  { printf 'name\tkind\tpieces\tbytes\tsha256\tsectors\n'; cat "$IMAGE.manifest.body"; } >"$IMAGE.manifest.tsv"
  rm "$IMAGE.manifest.body"
}

run_card() {  # fs cluster
  FS=$1
  CLUSTER_BYTES=$(numfmt --from=iec "$2")
  IMAGE="$work/card-$FS-$2.img"
  if [ ! -f "$IMAGE" ] || [ ! -f "$IMAGE.manifest.tsv" ] || [ ! -f "$IMAGE.story" ]; then fill_card; fi
  rm -rf "$out"
  mkdir -p "$out/xdg" "$out/photorec"
  XDG_DATA_HOME="$out/xdg" "$pellmoor" scan "$IMAGE" --deep --json >"$out/scan.json" 2>"$out/scan.err"
  rm -rf "$out/xdg"
  XDG_DATA_HOME="$out/xdg" "$pellmoor" recover "$IMAGE" --deep --out "$out/pellmoor" >"$out/recover.log" 2>&1
  (cd "$out/photorec" && photorec /log /d "$out/photorec/recup_dir" /cmd "$IMAGE" \
    partition_none,options,paranoid,fileopt,everything,enable,search >/dev/null 2>&1)
  echo "card $FS, $2 clusters, $(( $(stat -c %s "$IMAGE") >> 20 )) MiB: $(cat "$IMAGE.story")"
  python3 "$scripts/score-cards.py" "$IMAGE.manifest.tsv" --media "$media" --scan "$out/scan.json" \
    pellmoor="$out/pellmoor" photorec="$out/photorec"
}

bash "$scripts/make-card-media.sh" "$media" "${PHOTOS:-320}"
case "$which" in
  fat32|exfat) systems=$which ;;
  all) systems="fat32 exfat" ;;
  *) echo "usage: $0 [fat32|exfat|all] [PELLMOOR_BINARY]" >&2; exit 2 ;;
esac
for fs in $systems; do
  for cluster in $clusters; do run_card "$fs" "$cluster"; done
done
