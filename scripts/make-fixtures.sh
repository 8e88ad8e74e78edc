#!/usr/bin/env bash
# Builds the test volumes with the real tools, one function per file system:
#   make-fixtures.sh ntfs OUTDIR
# Each function leaves OUTDIR/<fs>.img and OUTDIR/<fs>-expected/, a copy of
# every deleted file under its path on the volume, so tests compare bytes.
# Exit status 77 means a needed tool or facility is missing (tests skip).
set -euo pipefail
export PATH=$PATH:/sbin:/usr/sbin

die_skip() { echo "skip: $*" >&2; exit 77; }

# A file of n pseudo-random bytes that differ per seed, so no two fixtures
# share content and a misplaced cluster shows up.
random_file() { # path bytes seed
  python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(sys.argv[2]).randbytes(int(sys.argv[1])))' \
    "$2" "$3" >"$1"
}

# Keeps the original of a file that is about to be deleted.
keep() { # volume-path
  mkdir -p "$expected/$(dirname "$1")"
  cp -p "$mnt/$1" "$expected/$1"
}

# (mkdir -p does not work across the FUSE mount point: folders are made one by one.)
ntfs_mount() { ntfs-3g -o no_def_opts,big_writes "$img" "$mnt"; }
ntfs_umount() { sync; umount "$mnt"; }

# NTFS: deleted files in the root and at depth 1 and 3, a deleted folder tree,
# a resident file, fragmented files (one whose runs spill into an attribute
# list), a sparse file, a long name with a DOS alias, non-ASCII names, a live
# file, and a deleted folder whose record a new file took over.
make_ntfs() {
  command -v mkfs.ntfs >/dev/null || die_skip "mkfs.ntfs is not installed"
  command -v ntfs-3g >/dev/null || die_skip "ntfs-3g is not installed"
  [ -e /dev/fuse ] || die_skip "/dev/fuse is not available"
  img="$out/ntfs.img"
  expected="$out/ntfs-expected"
  mnt=$(mktemp -d)
  trap 'umount "$mnt" 2>/dev/null || true; rmdir "$mnt" 2>/dev/null || true' EXIT
  rm -rf "$expected" "$img"
  mkdir -p "$expected"
  # Kept beside the deleted files' originals: the live twin of holey.bin.
  truncate -s 32M "$img"
  mkfs.ntfs -F -Q -q -s 512 -c 1024 -p 0 -H 255 -S 63 -L PELLNTFS "$img" >/dev/null 2>&1
  ntfs_mount || die_skip "ntfs-3g cannot mount through FUSE here"

  # First user records: the folder whose record gets reused, a live file,
  # then the file that loses its folder.
  mkdir "$mnt/lostparent"
  echo "I stay." >"$mnt/live.txt"
  random_file "$mnt/lostparent/orphan.bin" 5000 orphan

  random_file "$mnt/root-deleted.bin" 10000 root
  printf 'A small note that fits in its own file record.\n' >"$mnt/resident.txt"
  mkdir "$mnt/d1" "$mnt/a" "$mnt/a/b" "$mnt/a/b/c"
  random_file "$mnt/d1/depth1.bin" 50000 depth1
  cp /usr/share/forensics-samples/original-files/pic1/debian_logo.jpg "$mnt/a/b/c/depth3.jpg" 2>/dev/null ||
    random_file "$mnt/a/b/c/depth3.jpg" 30000 depth3
  echo "live sibling" >"$mnt/a/b/c/keep.txt"
  random_file "$mnt/fake.jpg" 3000 fake
  mkdir "$mnt/tree" "$mnt/tree/sub" "$mnt/tree/sub/deeper"
  random_file "$mnt/tree/t1.txt" 2000 t1
  random_file "$mnt/tree/sub/t2.txt" 7000 t2
  random_file "$mnt/tree/sub/deeper/t3.bin" 12000 t3
  random_file "$mnt/A long file name with spaces.txt" 4000 long
  if command -v python3 >/dev/null; then
    python3 -c 'import os,sys; os.setxattr(sys.argv[1], "system.ntfs_dos_name", b"ALONGF~1.TXT")' \
      "$mnt/A long file name with spaces.txt"
  fi
  mkdir "$mnt/Ünïcodé"
  random_file "$mnt/Ünïcodé/naïve résumé.txt" 3000 naive
  random_file "$mnt/日本語のファイル.txt" 2500 cjk

  # Sparse with many holes: every other KiB is a hole, so the run list
  # outgrows the record and the name and runs move to extension records
  # that an attribute list names.
  python3 -c '
import os, random, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT)
r = random.Random("holey")
for i in range(400):
    os.pwrite(fd, r.randbytes(1024), i * 2048)
os.close(fd)' "$mnt/holey.bin"
  cp "$mnt/holey.bin" "$out/holey-live.bin"  # a live twin: deleting drops extents
  python3 -c '
import os, sys
data = open(sys.argv[1], "rb").read()
fd = os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT)
for i in range(0, len(data), 2048):
    os.pwrite(fd, data[i:i + 1024], i)
os.close(fd)' "$out/holey-live.bin" "$mnt/holey-live.bin"
  mv "$out/holey-live.bin" "$expected/holey-live.bin"

  # A live file with a long name and a DOS alias (a deleted one keeps only
  # one of its names).
  echo "both names" >"$mnt/Live long name.txt"
  python3 -c 'import os,sys; os.setxattr(sys.argv[1], "system.ntfs_dos_name", b"LIVELO~1.TXT")' \
    "$mnt/Live long name.txt"

  # Fragmented files: a row of one-cluster files fills the free space,
  # every other one goes, and the two files are written into the holes:
  # "frag.bin" 40 runs, "manyruns.bin" more runs than one record holds, so
  # its runs continue in extension records named by an attribute list.
  python3 - "$mnt" "$out" <<'PY'
import os, random, sys
mnt, out = sys.argv[1], sys.argv[2]
os.mkdir(os.path.join(mnt, "holes"))
holes = [os.path.join(mnt, "holes", "h%04d" % i) for i in range(1400)]
for i, path in enumerate(holes):
    with open(path, "wb") as f:
        f.write(random.Random(i).randbytes(1024))
# The rest of the volume: one live file up to the last free cluster.
fd = os.open(os.path.join(mnt, "filler.bin"), os.O_WRONLY | os.O_CREAT)
block = random.Random("filler").randbytes(65536)
for size in (65536, 4096, 1024):
    try:
        while True:
            os.write(fd, block[:size])
    except OSError:
        pass
try:
    os.close(fd)
except OSError:
    pass
for path in holes[::2]:
    os.unlink(path)
for name, size, seed in (("frag.bin", 40 * 1024, "frag"), ("manyruns.bin", 500 * 1024, "many")):
    data = random.Random(seed).randbytes(size)
    with open(os.path.join(mnt, name), "wb") as f:
        f.write(data)
PY

  # Sparse: data, a hole of 300 KiB, data.
  random_file "$out/.sparse-head" 8192 sparse-head
  dd if="$out/.sparse-head" of="$mnt/sparse.bin" bs=8192 count=1 status=none
  dd if="$out/.sparse-head" of="$mnt/sparse.bin" bs=1024 seek=308 count=4 conv=notrunc status=none
  rm -f "$out/.sparse-head"

  for f in lostparent/orphan.bin root-deleted.bin resident.txt d1/depth1.bin a/b/c/depth3.jpg \
           fake.jpg tree/t1.txt tree/sub/t2.txt tree/sub/deeper/t3.bin \
           "A long file name with spaces.txt" "Ünïcodé/naïve résumé.txt" "日本語のファイル.txt" \
           frag.bin manyruns.bin sparse.bin holey.bin; do
    keep "$f"
    rm "$mnt/$f"
  done
  rmdir "$mnt/tree/sub/deeper" "$mnt/tree/sub" "$mnt/tree" "$mnt/lostparent"
  ntfs_umount

  # After a fresh mount the lowest free record is taken first: the folder's.
  ntfs_mount
  echo "I took the folder's record." >"$mnt/reuse.txt"
  ntfs_umount
  rmdir "$mnt"
  trap - EXIT
}

kind=${1:?usage: make-fixtures.sh ntfs OUTDIR}
out=${2:?usage: make-fixtures.sh ntfs OUTDIR}
mkdir -p "$out"
case "$kind" in
  ntfs) make_ntfs ;;
  *) echo "unknown fixture kind: $kind" >&2; exit 2 ;;
esac
