#!/usr/bin/env bash
# Makes the demo image: a small FAT16 volume with files, folders and deleted
# files, built with mkfs.vfat and mtools (no mount needed).
set -euo pipefail
out=${1:?usage: make-demo-image.sh OUTPUT.img}
export PATH=$PATH:/sbin:/usr/sbin
export MTOOLS_SKIP_CHECK=1
mkdir -p "$(dirname "$out")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

img="$work/demo.img"
truncate -s 16M "$img"
mkfs.vfat -F 16 -n PELLDEMO "$img" >/dev/null

printf 'Shopping list\nmilk\nbread\n' > "$work/notes.txt"
printf 'Holiday plans for the summer.\n' > "$work/holiday.txt"
# A real photo where the Debian sample files are installed.
sample=/usr/share/forensics-samples/original-files/pic2/d-debian.jpg
if [ -f "$sample" ]; then
  cp "$sample" "$work/photo.jpg"
else
  head -c 20000 /dev/urandom > "$work/photo.jpg"
fi
seq 1 5000 > "$work/numbers.csv"

mmd -i "$img" ::/Documents ::/Documents/Old ::/Pictures
mcopy -i "$img" "$work/notes.txt" "::/Shopping list.txt"
mcopy -i "$img" "$work/holiday.txt" ::/Documents/holiday.txt
mcopy -i "$img" "$work/numbers.csv" ::/Documents/Old/numbers.csv
mcopy -i "$img" "$work/photo.jpg" "::/Pictures/Beach photo.jpg"
mdel -i "$img" "::/Shopping list.txt"
mdel -i "$img" "::/Pictures/Beach photo.jpg"
mdeltree -i "$img" ::/Documents/Old

mv "$img" "$out"
