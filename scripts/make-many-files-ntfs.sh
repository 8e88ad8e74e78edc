#!/bin/sh
# An NTFS volume (1 GiB unless SIZE says otherwise) with many small files,
# half of them deleted after all were written, for measuring how the desktop
# program keeps answering while a scan of a big volume runs, and how much
# memory a scan holds per entry. Needs mkfs.ntfs, ntfs-3g and FUSE.
#   scripts/make-many-files-ntfs.sh OUT.img [FILES] [SIZE]
set -eu
img=$1
files=${2:-40000}
size=${3:-1G}
command -v mkfs.ntfs >/dev/null || { echo "mkfs.ntfs is not installed" >&2; exit 1; }
command -v ntfs-3g >/dev/null || { echo "ntfs-3g is not installed" >&2; exit 1; }
mnt=$(mktemp -d)
trap 'umount "$mnt" 2>/dev/null || true; rmdir "$mnt"' EXIT
rm -f "$img"
truncate -s "$size" "$img"
mkfs.ntfs -F -Q -q -L MANYFILES "$img" >/dev/null 2>&1
ntfs-3g -o no_def_opts,big_writes "$img" "$mnt"
i=0
while [ "$i" -lt "$files" ]; do
  dir="$mnt/d$((i / 1000))"
  [ -d "$dir" ] || mkdir "$dir"
  printf 'file %d of the many-files volume\n' "$i" >"$dir/f$i.txt"
  i=$((i + 1))
done
# Every other file deleted, so the scan finds both kinds.
find "$mnt" -name 'f*[02468].txt' -delete
sync
umount "$mnt"
