#!/usr/bin/env bash
# Makes the test volumes of one file system in OUTDIR with the real tools
# (mkfs.vfat and mtools for FAT; no mount needed), or the carving samples.
#   make-fixtures.sh fat OUTDIR
# Each file system has one function below; the tests call this script at test
# time and skip when the tools are missing.
set -euo pipefail
export PATH=$PATH:/sbin:/usr/sbin
export MTOOLS_SKIP_CHECK=1
export LC_ALL=C.UTF-8
# mtools stamps new entries with this time instead of the clock, so that every
# build of the fixtures is byte-identical (mkfs.vfat --invariant does the same
# for the boot sector and volume id).
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1577880000}
# Another value varies every file's content and size, and with them the layout
# of each volume; the tests run with the default.
FIXTURE_SEED=${FIXTURE_SEED:-}

# Sets the first byte of the first directory entry whose 11-byte short name and
# attribute match to 0xE5 (a deletion that leaves the FAT alone, as a crashed
# or foreign driver does). Optionally clears the cluster high word too.
mark_entry_deleted() {  # image shortname11 attribute-byte clear-high(0|1)
  perl -e '
    my ($img, $name, $attr, $clearHigh) = @ARGV;
    open(my $fh, "+<:raw", $img) or die "open $img: $!";
    my $limit = 16 * 1024 * 1024; read($fh, my $data, $limit);
    my $pat = $name . chr(hex($attr)); my $pos = -1;
    while (($pos = index($data, $pat, $pos + 1)) >= 0) { last if $pos % 32 == 0; }
    die "entry $name not found" if $pos < 0;
    seek($fh, $pos, 0); print $fh "\xE5";
    if ($clearHigh) { seek($fh, $pos + 20, 0); print $fh "\0\0"; }
    close($fh);' "$@"
}

# Clears the cluster high word of every deleted entry (first byte 0xE5, not a
# long-name piece) whose name goes on with the given letters, as Windows does
# when it deletes on FAT32.
clear_deleted_high_words() {  # image name-after-first-byte
  perl -e '
    my ($img, $rest) = @ARGV;
    open(my $fh, "+<:raw", $img) or die "open $img: $!";
    my $n = read($fh, my $data, -s $img);
    for (my $p = 0; $p + 32 <= $n; $p += 32) {
      next unless substr($data, $p, 1) eq "\xE5";
      next unless substr($data, $p + 1, length($rest)) eq $rest;
      my $attr = ord(substr($data, $p + 11, 1));
      next if $attr == 0x0F || !($attr & 0x30);
      next if substr($data, $p + 20, 2) eq "\0\0";
      seek($fh, $p + 20, 0); print $fh "\0\0";
    }
    close($fh);' "$1" "$2"
}

# Deterministic content: a name-seeded byte stream of the given size.
make_data() {  # path size seed
  perl -e 'my ($p, $n, $s) = @ARGV; srand($s); open(my $f, ">:raw", $p) or die;
           my $b = ""; $b .= chr(int(rand(256))) for 1 .. $n; print $f $b;' "$1" "$2" "$3$FIXTURE_SEED"
}

# Copies the contents of a host folder into a folder of the volume: the files
# of each folder in one sorted batch, then each sub-folder, also sorted, so
# that the entries land in the same order whatever order the host lists them.
copy_sorted() {  # image host-dir volume-dir
  local img=$1 src=$2 dst=$3 entry
  local -a files=() dirs=()
  while IFS= read -r -d '' entry; do
    if [ -d "$entry" ]; then dirs+=("$entry"); else files+=("$entry"); fi
  done < <(find "$src" -mindepth 1 -maxdepth 1 -print0 | LC_ALL=C sort -z)
  [ ${#files[@]} -eq 0 ] || mcopy -i "$img" "${files[@]}" "$dst/"
  for entry in "${dirs[@]}"; do
    mmd -i "$img" "$dst/${entry##*/}"
    copy_sorted "$img" "$entry" "$dst/${entry##*/}"
  done
}

make_jpeg() {  # path size seed
  make_data "$1" "$2" "$3"
  printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00' | dd of="$1" conv=notrunc status=none
}

# The common tree: deleted files in the root and three levels down, a deleted
# folder tree with files inside, a live file in a folder deleted without its
# contents, long and non-ASCII names, an empty file and a fragmented file.
fill_tree() {  # image workdir clusterbytes
  local img=$1 w=$2 cb=$3
  mkdir -p "$w"
  make_data "$w/keep.txt" 700 1
  make_data "$w/gone.txt" 3000 2
  make_data "$w/long.txt" 5000 3
  make_data "$w/uni.txt" 1234 4
  : > "$w/empty.dat"
  make_data "$w/deep.bin" 9000 5
  make_jpeg "$w/photo.jpg" 20000 6
  make_data "$w/notes.txt" 2500 7
  make_data "$w/inner.txt" 4100 8
  make_data "$w/x1" $((cb * 2)) 9
  make_data "$w/y" $((cb * 2)) 10
  make_data "$w/x2" $((cb * 2)) 11
  make_data "$w/frag.bin" $((cb * 5 + 100)) 12
  make_data "$w/live.txt" 1500 13
  local longname
  longname=$(printf 'L%.0s' $(seq 1 251)).txt   # 255 characters

  mcopy -i "$img" "$w/keep.txt" ::/keep.txt
  mmd -i "$img" ::/d1 ::/d1/d2 ::/d1/d2/d3 ::/trash ::/trash/sub ::/LIVEDIR ::/quiet
  mcopy -i "$img" "$w/keep.txt" ::/quiet/still.txt
  # A fragmented file: its clusters fill two gaps around a live file.
  mcopy -i "$img" "$w/x1" ::/LIVEDIR/x1
  mcopy -i "$img" "$w/y" ::/LIVEDIR/y
  mcopy -i "$img" "$w/x2" ::/LIVEDIR/x2
  mdel -i "$img" ::/LIVEDIR/x1 ::/LIVEDIR/x2
  mcopy -i "$img" "$w/frag.bin" ::/LIVEDIR/frag.bin
  mcopy -i "$img" "$w/live.txt" ::/LIVEDIR/live.txt
  mcopy -i "$img" "$w/gone.txt" ::/GONE.TXT
  mcopy -i "$img" "$w/long.txt" "::/$longname"
  mcopy -i "$img" "$w/uni.txt" "::/Ünïcödé файл.txt"
  mcopy -i "$img" "$w/empty.dat" ::/empty.dat
  # A ".jpg" whose content is no JPEG: its content state is 0.
  mcopy -i "$img" "$w/notes.txt" ::/FAKE.JPG
  mcopy -i "$img" "$w/deep.bin" ::/d1/d2/d3/deep.bin
  mcopy -i "$img" "$w/notes.txt" ::/d1/d2/d3/stay.txt
  mcopy -i "$img" "$w/photo.jpg" ::/trash/photo.jpg
  mcopy -i "$img" "$w/notes.txt" ::/trash/notes.txt
  mcopy -i "$img" "$w/inner.txt" ::/trash/sub/inner.txt
  # Two deleted 8.3 names that differ only in their first letter: both "!b.txt".
  mcopy -i "$img" "$w/keep.txt" ::/trash/AB.TXT
  mcopy -i "$img" "$w/notes.txt" ::/trash/CB.TXT
  mdel -i "$img" ::/GONE.TXT "::/$longname" "::/Ünïcödé файл.txt" ::/empty.dat ::/FAKE.JPG
  mdel -i "$img" ::/d1/d2/d3/deep.bin
  mdeltree -i "$img" ::/trash
  mark_entry_deleted "$img" "LIVEDIR    " 10 0
}

make_fat() {
  local out=$1 w
  w=$(mktemp -d)
  trap 'rm -rf "$w"' RETURN

  # FAT12, 1 KiB clusters.
  truncate -s 4M "$out/fat12.img"
  mkfs.vfat -F 12 -s 2 -n FAT12 --invariant "$out/fat12.img" >/dev/null
  fill_tree "$out/fat12.img" "$w/12" 1024

  # FAT16, 2 KiB clusters, a root folder of 1,024 entries holding 600 files;
  # some deleted ones lie past the first 512 entries.
  truncate -s 32M "$out/fat16.img"
  mkfs.vfat -F 16 -s 4 -r 1024 -n FAT16 --invariant "$out/fat16.img" >/dev/null
  mkdir -p "$w/many"
  for i in $(seq 1 600); do printf 'file %d\n' "$i" > "$w/many/F$i.TXT"; done
  mcopy -i "$out/fat16.img" "$w"/many/F*.TXT ::/
  fill_tree "$out/fat16.img" "$w/16" 2048
  mdel -i "$out/fat16.img" ::/F10.TXT ::/F590.TXT ::/F600.TXT

  # FAT32, 512-byte clusters: a filler pushes everything past cluster 65,536;
  # the deleted folder HIGH and its files lose their high words as on Windows.
  truncate -s 48M "$out/fat32.img"
  mkfs.vfat -F 32 -s 1 -n FAT32 --invariant "$out/fat32.img" >/dev/null
  head -c $((34 * 1024 * 1024)) /dev/zero > "$w/filler.bin"
  mmd -i "$out/fat32.img" ::/pad
  mcopy -i "$out/fat32.img" "$w/filler.bin" ::/pad/filler.bin
  mmd -i "$out/fat32.img" ::/pad/HIGH
  make_jpeg "$w/high.jpg" 3000 20
  make_data "$w/high.txt" 777 21
  mcopy -i "$out/fat32.img" "$w/high.jpg" ::/pad/HIGH/high.jpg
  mcopy -i "$out/fat32.img" "$w/high.txt" ::/pad/HIGH/high.txt
  fill_tree "$out/fat32.img" "$w/32" 512
  mdeltree -i "$out/fat32.img" ::/pad/HIGH
  clear_deleted_high_words "$out/fat32.img" IGH

  # FAT32, 4 KiB clusters.
  truncate -s 300M "$out/fat32-4k.img"
  mkfs.vfat -F 32 -s 8 -n FAT32K --invariant "$out/fat32-4k.img" >/dev/null
  fill_tree "$out/fat32-4k.img" "$w/32k" 4096

  # FAT16 whose deleted folder's cluster now holds a file's data.
  truncate -s 8M "$out/fat16-reused.img"
  mkfs.vfat -F 16 -s 1 -n REUSED --invariant "$out/fat16-reused.img" >/dev/null
  mmd -i "$out/fat16-reused.img" ::/live ::/old
  make_data "$w/old.txt" 300 30
  mcopy -i "$out/fat16-reused.img" "$w/old.txt" ::/old/old.txt
  mdeltree -i "$out/fat16-reused.img" ::/old
  make_data "$w/new.bin" 4096 31
  mcopy -i "$out/fat16-reused.img" "$w/new.bin" ::/live/new.bin

  # Originals, for byte-exact comparisons.
  mkdir -p "$out/originals"
  cp "$w/16"/* "$out/originals/"
  cp "$w/high.jpg" "$w/high.txt" "$out/originals/"
  for cb in 12 32 32k; do
    mkdir -p "$out/originals/$cb"
    cp "$w/$cb"/* "$out/originals/$cb/"
  done
}

# ---------------------------------------------------------------------------
# FAT volumes for the deep scan:
#   make-fixtures.sh fat-deep OUTDIR
# tree32.img: FAT32 with 300 folders of long-named files (3,150 files), 20 of
#   them (ten with a subfolder), grown past one cluster, removed with
#   mdeltree; tree/ holds the originals and deleted.txt the removed folders.
# reformat32.img, reformat16.img: a tree (reformat/), then mkfs.vfat over it
#   (FAT32 with another cluster size, FAT16 with the same layout).
# root16.img, floppy12.img: deleted files in the FAT16 root area of 512
#   entries and in the FAT12 root area of a 1.44 MB floppy (224 entries),
#   beside a folder tree.

# A folder tree of long names: folders "Project folder NNN" with files
# "Report number NN of folder NNN.txt" of 100..3,000 bytes, every tenth with
# a "Sub folder of NNN" of five files. Content is seeded by the path below
# the tree's root, so it does not depend on where the fixtures are made.
make_deep_tree() {  # dir folders files-per-folder
  python3 - "$@" "$FIXTURE_SEED" <<'PY'
import os, random, sys
root, folders, per, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def write(path):
    r = random.Random(os.path.relpath(path, root) + seed)
    with open(path, "wb") as f:
        f.write(r.randbytes(r.randint(100, 3000)))
for i in range(folders):
    d = os.path.join(root, "Project folder %03d" % i)
    os.makedirs(d)
    for j in range(per):
        write(os.path.join(d, "Report number %02d of folder %03d.txt" % (j, i)))
    if i % 10 == 0:
        s = os.path.join(d, "Sub folder of %03d" % i)
        os.makedirs(s)
        for j in range(5):
            write(os.path.join(s, "Inner note %d of %03d.txt" % (j, i)))
PY
}

make_fat_deep() {
  local out=$1
  rm -rf "$out/tree" "$out/reformat" "$out/root"
  mkdir -p "$out/tree" "$out/reformat" "$out/root"

  make_deep_tree "$out/tree" 300 10
  truncate -s 48M "$out/tree32.img"
  mkfs.vfat -F 32 -s 1 -n TREE32 --invariant "$out/tree32.img" >/dev/null
  copy_sorted "$out/tree32.img" "$out/tree" ::
  : > "$out/deleted.txt"
  for i in $(seq 10 15 300); do
    name=$(printf 'Project folder %03d' "$i")
    mdeltree -i "$out/tree32.img" "::/$name"
    echo "$name" >> "$out/deleted.txt"
  done

  make_deep_tree "$out/reformat" 30 8
  truncate -s 72M "$out/reformat32.img"
  mkfs.vfat -F 32 -s 2 -n OLD32 --invariant "$out/reformat32.img" >/dev/null
  copy_sorted "$out/reformat32.img" "$out/reformat" ::
  mkfs.vfat -F 32 -s 8 -n NEW32 --invariant "$out/reformat32.img" >/dev/null 2>&1
  truncate -s 32M "$out/reformat16.img"
  mkfs.vfat -F 16 -s 4 -n OLD16 --invariant "$out/reformat16.img" >/dev/null
  copy_sorted "$out/reformat16.img" "$out/reformat" ::
  mkfs.vfat -F 16 -s 4 -n NEW16 --invariant "$out/reformat16.img" >/dev/null

  # Root areas: long-named files in the root (some deleted) and two folders.
  make_deep_tree "$out/root" 2 3
  for i in 1 2 3 4 5 6; do make_data "$out/root/Root file with a long name $i.txt" $((i * 700)) $((40 + i)); done
  truncate -s 32M "$out/root16.img"
  mkfs.vfat -F 16 -s 4 -n ROOT16 --invariant "$out/root16.img" >/dev/null
  truncate -s 1440K "$out/floppy12.img"
  mkfs.vfat -F 12 -n FLOPPY --invariant "$out/floppy12.img" >/dev/null
  for img in "$out/root16.img" "$out/floppy12.img"; do
    copy_sorted "$img" "$out/root" ::
    mdel -i "$img" "::/Root file with a long name 2.txt" "::/Root file with a long name 5.txt"
  done
}

# ---------------------------------------------------------------------------
# Where a folder's entry set lies in the directory that holds it:
#   make-fixtures.sh fat-placement OUTDIR
# One volume per case: single-slot entries push the three-slot entry set of
# "Project folder 005" (two long-name slots and its short entry) to a chosen
# slot, then the volume is made anew over it, with that folder deleted first
# or not. holder "root32": the FAT32 root (1 KiB clusters, label in slot 0);
# holder "sub16": a FAT16 folder "Holder" ("." and ".." in slots 0 and 1).
# Each volume is named holder-first slot-live|deleted.img; a folder's file
# "Report.txt" is in originals/, and so is "Keep note.txt" of folder F001.
make_fat_placement() {
  local out=$1 holder slot state img i taken
  mkdir -p "$out/originals"
  make_data "$out/originals/Report.txt" 1500 60
  printf 'keep\n' > "$out/originals/Keep note.txt"
  for holder in root32 sub16; do
    # The first slot of the set: a sector's first and last slots, across two
    # sectors of a cluster, across two clusters, the short entry alone in the
    # next sector or cluster, and a slot inside a sector.
    for slot in 5 13 14 15 16 29 30 31 32; do
      for state in live deleted; do
        img="$out/$holder-$slot-$state.img"
        if [ "$holder" = root32 ]; then
          truncate -s 72M "$img"
          mkfs.vfat -F 32 -s 2 -n OLD32 --invariant "$img" >/dev/null
          local dir=:: taken=1
        else
          truncate -s 16M "$img"
          mkfs.vfat -F 16 -s 2 -n OLD16 --invariant "$img" >/dev/null
          mmd -i "$img" ::/Holder
          local dir=::/Holder taken=2
        fi
        # Folders as fillers: each begins a cluster with "." and "..", which
        # gives the rebuild the old layout.
        for i in $(seq -f '%03g' 1 $((slot - taken))); do mmd -i "$img" "$dir/F$i"; done
        mcopy -i "$img" "$out/originals/Keep note.txt" "$dir/F001/Keep note.txt"
        mmd -i "$img" "$dir/Project folder 005"
        mcopy -i "$img" "$out/originals/Report.txt" "$dir/Project folder 005/Report.txt"
        [ "$state" = live ] || mdeltree -i "$img" "$dir/Project folder 005"
        if [ "$holder" = root32 ]; then
          mkfs.vfat -F 32 -s 8 -n NEW32 --invariant "$img" >/dev/null 2>&1
        else
          mkfs.vfat -F 16 -s 4 -n NEW16 --invariant "$img" >/dev/null
        fi
      done
    done
  done
}

# ---------------------------------------------------------------------------
# NTFS, made by mkfs.ntfs and written through ntfs-3g (FUSE):
#   make-fixtures.sh ntfs OUTDIR
# leaves OUTDIR/ntfs.img and OUTDIR/ntfs-expected/, a copy of every deleted
# file under its path on the volume. Exit status 77: a needed tool or FUSE is
# missing, and the tests skip.

die_skip() { echo "skip: $*" >&2; exit 77; }

# A file of n pseudo-random bytes that differ per seed, so no two fixtures
# share content and a misplaced cluster shows up.
random_file() { # path bytes seed
  python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(sys.argv[2]).randbytes(int(sys.argv[1])))' \
    "$2" "$3" >"$1"
}

# Keeps the original of a file that is about to be deleted.
ntfs_keep() { # volume-path
  mkdir -p "$expected/$(dirname "$1")"
  cp "$mnt/$1" "$expected/$1"
}

# mkfs.ntfs and ntfs-3g run on a stopped clock: every time stamp they write,
# and the volume serial number mkfs.ntfs draws from the clock, comes out the
# same on every build.
# (The library is preloaded directly: the faketime wrapper would wait for the
# FUSE daemon that ntfs-3g leaves behind.)
ntfs_frozen_time() {
  TZ=UTC LD_PRELOAD=$faketime_library FAKETIME_NO_CACHE=1 \
    FAKETIME="$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" "$@"
}
ntfs_tools_present() {
  command -v mkfs.ntfs >/dev/null || die_skip "mkfs.ntfs is not installed"
  command -v ntfs-3g >/dev/null || die_skip "ntfs-3g is not installed"
  faketime_library=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
                     2>/dev/null | head -n 1 || true)
  [ -n "$faketime_library" ] || die_skip "libfaketime (package faketime) is not installed"
  [ -e /dev/fuse ] || die_skip "/dev/fuse is not available"
}
ntfs_mkfs() { ntfs_frozen_time mkfs.ntfs "$@" >/dev/null 2>&1; }

# (mkdir -p does not work across the FUSE mount point: folders are made one by one.)
ntfs_mount() { ntfs_frozen_time ntfs-3g -o no_def_opts,big_writes "$img" "$mnt"; }
ntfs_umount() { sync; umount "$mnt"; }

# NTFS: deleted files in the root and at depth 1 and 3, a deleted folder tree,
# a resident file, fragmented files (one whose runs spill into an attribute
# list), a sparse file, a long name with a DOS alias, non-ASCII names, a live
# file, and a deleted folder whose record a new file took over.
make_ntfs() {
  local out=$1
  ntfs_tools_present
  img="$out/ntfs.img"
  expected="$out/ntfs-expected"
  mnt=$(mktemp -d)
  trap 'umount "$mnt" 2>/dev/null || true; rmdir "$mnt" 2>/dev/null || true' EXIT
  rm -rf "$expected" "$img"
  mkdir -p "$expected"
  truncate -s 32M "$img"
  ntfs_mkfs -F -Q -q -s 512 -c 1024 -p 0 -H 255 -S 63 -L PELLNTFS "$img"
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
  # A live twin (ntfs-3g drops the last extent of the deleted one), kept
  # beside the deleted files' originals.
  cp "$mnt/holey.bin" "$out/holey-live.bin"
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
    ntfs_keep "$f"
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

# Files of the formats whose carved size comes from their own structure,
# made by the real tools from the forensics-samples originals, without dates
# or with fixed ones: PNG, GIF, two bitmap versions, two TIFF layouts, gzip
# with one and two members, 7-Zip, a ZIP with a comment, SQLite.
make_carving() {  # outdir
  local out samples ppm pdf odt small
  out=$(realpath "$1")
  samples=/usr/share/forensics-samples/original-files
  ppm=$samples/pic1/debian.ppm pdf=$samples/text1/a-text.pdf odt=$samples/text1/a-text.odt
  small=(-resize 200x150)
  convert "$ppm" "${small[@]}" -define png:exclude-chunks=date,time "$out/small.png"
  convert "$ppm" -define png:exclude-chunks=date,time "$out/big.png"
  convert "$ppm" "${small[@]}" -colors 64 "$out/picture.gif"
  convert "$ppm" "${small[@]}" "$out/v5.bmp"
  convert "$ppm" "${small[@]}" "BMP3:$out/v3.bmp"
  convert "$ppm" "${small[@]}" -compress lzw "$out/lzw.tif"
  pamtotiff <"$ppm" >"$out/strips.tif" 2>/dev/null
  gzip -9 -n -c "$odt" >"$out/one.gz"
  { gzip -n -c "$pdf"; gzip -1 -n -c "$odt"; } >"$out/two.gz"
  local work
  work=$(mktemp -d)
  install -m 644 "$pdf" "$work/a-text.pdf"
  touch -d @"$SOURCE_DATE_EPOCH" "$work/a-text.pdf"
  (cd "$work" && 7z a -bd -mx=5 "$out/archive.7z" a-text.pdf >/dev/null)
  # Formats beyond the first catalogue, each made by its own tool.
  install -m 644 "$pdf" "$work/a-text.pdf"
  install -m 644 "$odt" "$work/a-text.odt"
  touch -d @"$SOURCE_DATE_EPOCH" "$work/a-text.pdf" "$work/a-text.odt"
  tar --sort=name --mtime=@"$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    -cf "$out/papers.tar" -C "$work" a-text.odt a-text.pdf
  xz -6 -c "$odt" >"$out/a-text.xz"
  { bzip2 -9 -c "$pdf"; bzip2 -1 -c "$odt"; } >"$out/two.bz2"
  flac --silent --no-seektable -o "$out/debian.flac" "$samples/audio1/debian.wav"
  opusenc --quiet --serial 19 "$samples/audio1/debian.wav" "$out/speech.ogg"
  convert "$ppm" "${small[@]}" "$out/small.webp"
  convert "$ppm" "${small[@]}" "$out/small.heic"
  convert "$ppm" "${small[@]}" "$out/small.avif"
  pdftotext "$pdf" "$work/a-text.txt"
  enscript --quiet --language=rtf --no-header -o "$out/a-text.rtf" "$work/a-text.txt"
  { printf '#!/bin/sh\n# Lists the pages of the carving samples.\n'; sed 's/^/echo /' "$work/a-text.txt"; printf '\nexit 0\n'; } \
    >"$out/pages.sh"
  # Two seconds of test picture and tone; one thread and bit-exact flags
  # keep the encoders' output the same on every machine.
  local ff=(ffmpeg -hide_banner -loglevel error -y)
  local exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 -threads 1)
  local source=(-f lavfi -i testsrc=duration=2:size=160x120:rate=10
                -f lavfi -i sine=duration=2:sample_rate=22050)
  "${ff[@]}" "${source[@]}" -c:v mpeg4 -c:a mp2 "${exact[@]}" "$out/hello.mkv"
  "${ff[@]}" "${source[@]}" -c:v flv1 -c:a adpcm_swf "${exact[@]}" "$out/hello.flv"
  "${ff[@]}" -i "$samples/audio1/debian.wav" -t 5 -c:a aac -b:a 64k "${exact[@]}" "$out/debian.m4a"
  rm -rf "$work"
  python3 - "$out" "$pdf" "$odt" <<'PY'
import sqlite3, sys, zipfile
out, pdf, odt = sys.argv[1:]
with zipfile.ZipFile(out + "/commented.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.comment = b"made for the carving test"
    for name, path in (("papers/a-text.pdf", pdf), ("a-text.odt", odt)):
        info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(path, "rb") as f:
            z.writestr(info, f.read())
db = sqlite3.connect(out + "/rows.db")
db.execute("create table t (n integer, s text)")
db.executemany("insert into t values (?, ?)", ((i, "row %d " % i * 7) for i in range(3000)))
db.commit()
db.close()
PY
}

# ---------------------------------------------------------------------------
# NTFS made anew by mkfs.ntfs -Q over an old volume of the same layout
# (64 MiB, 4 KiB clusters; one variant over 1 KiB clusters):
#   make-fixtures.sh ntfs-reformat OUTDIR
# The old volume holds 17 files in folders (four small enough to stay in
# their file records), two of them deleted there. Each variant differs in what lies right after the new
# $MFT, whose first 28 records overwrite the old ones:
#   reformat-plain.img  nothing written since: the old records lie in free
#                       clusters right after the new $MFT.
#   reformat-grown.img  one small file written since: the new $MFT grew over
#                       the old records, wrote over the first few, and holds
#                       the next ones in clusters it owns but never wrote;
#                       the rest lie in free clusters.
#   reformat-folder.img a folder of files written since: more of the first
#                       old records are written over, the rest as above.
#   reformat-clusters.img as grown, over an old volume of 1 KiB clusters: the
#                       old records in the new $MFT's clusters tell another
#                       cluster size than the new $MFT.
# reformat-originals/ holds the old files under their paths; VARIANT.intact
# lists, one "record<TAB>path" a line (folders end in "/"), the old files and
# folders whose record the variant left byte for byte as the old volume wrote
# it, VARIANT.lost those whose record was overwritten.

# The old tree: content seeded by the path below the tree's root; the first
# file in the root is the first one written.
ntfs_reformat_tree() {  # dir
  python3 - "$1" "$FIXTURE_SEED" <<'PY'
import os, random, sys
root, seed = sys.argv[1], sys.argv[2]
files = {
    "A first note.txt": 3000,
    "Docs/report.txt": 12000, "Docs/summary.txt": 500,
    "Docs/Letters/letter one.txt": 5000, "Docs/Letters/letter two.txt": 200,
    "Docs/Letters/letter three.txt": 9000,
    "Photos/img1.jpg": 40000, "Photos/img2.jpg": 25000, "Photos/thumbs.db": 6000,
    "Music/playlist.m3u": 120, "Music/Albums/First/track01.bin": 30000,
    "Music/Albums/First/track02.bin": 17000, "Music/Albums/First/cover.jpg": 8000,
    "Projects/README": 1100, "Projects/build.log": 64000,
    "Projects/src/main.c": 2600, "Projects/src/util.c": 300,
}
for path, size in files.items():
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    data = bytearray(random.Random(path + seed).randbytes(size))
    if path.endswith(".jpg"):
        data[:11] = b"\xff\xd8\xff\xe0\x00\x10JFIF\x00"
    with open(full, "wb") as f:
        f.write(data)
PY
}

# Copies a host tree onto the mounted volume: the files of each folder in
# sorted order, then each sub-folder, also sorted, with no host metadata.
ntfs_copy_sorted() {  # host-dir volume-dir
  python3 - "$1" "$2" <<'PY'
import os, shutil, sys
def copy(src, dst):
    names = sorted(os.listdir(src))
    for name in names:
        if os.path.isfile(os.path.join(src, name)):
            shutil.copyfile(os.path.join(src, name), os.path.join(dst, name))
    for name in names:
        if os.path.isdir(os.path.join(src, name)):
            os.mkdir(os.path.join(dst, name))
            copy(os.path.join(src, name), os.path.join(dst, name))
copy(sys.argv[1], sys.argv[2])
PY
}

# Writes VARIANT.intact and VARIANT.lost: an old file's record is intact when
# the new image holds, where the old $MFT put it, the very bytes the old
# volume wrote there.
ntfs_reformat_intact() {  # old-image new-image list-prefix
  python3 - "$1" "$2" "$3" <(fls -r -p "$1") <<'PY'
import re, struct, sys
old_path, new_path, prefix, listing = sys.argv[1:5]
old = open(old_path, "rb").read()
new = open(new_path, "rb").read()
cluster = struct.unpack_from("<H", old, 11)[0] * old[13]
record_bytes = 1024
mft = struct.unpack_from("<Q", old, 48)[0] * cluster
# The old $MFT's runs, from the data attribute of its record 0.
rec = bytearray(old[mft:mft + record_bytes])
usa, count = struct.unpack_from("<HH", rec, 4)
for i in range(1, count):
    rec[i * 512 - 2:i * 512] = rec[usa + 2 * i:usa + 2 * i + 2]
pos = struct.unpack_from("<H", rec, 20)[0]
runs = []
while True:
    kind, length = struct.unpack_from("<II", rec, pos)
    if kind == 0xFFFFFFFF:
        break
    if kind == 0x80:
        p = pos + struct.unpack_from("<H", rec, pos + 32)[0]
        lcn = 0
        while rec[p]:
            ls, os_ = rec[p] & 15, rec[p] >> 4
            n = int.from_bytes(rec[p + 1:p + 1 + ls], "little")
            d = int.from_bytes(rec[p + 1 + ls:p + 1 + ls + os_], "little", signed=True)
            lcn += d
            runs.append((lcn, n))
            p += 1 + ls + os_
        break
    pos += length
def offset(n):
    at = n * record_bytes
    for lcn, count in runs:
        if at < count * cluster:
            return lcn * cluster + at
        at -= count * cluster
    raise SystemExit("record %d is past the old $MFT" % n)
intact, lost = [], []
for line in open(listing, encoding="utf-8"):
    # Files and folders of the user (the records that follow the system ones).
    # (A deleted file shows as "-/r * n-128-2"; folders have a "d" after the slash.)
    m = re.match(r"[-rd]/([rd]) (?:\* )?(\d+)-(128|144)-\d+:\t([^:]*)$", line.rstrip("\n"))
    if not m or int(m.group(2)) < 16:
        continue
    n, path = int(m.group(2)), m.group(4) + ("/" if m.group(1) == "d" else "")
    at = offset(n)
    (intact if old[at:at + record_bytes] == new[at:at + record_bytes] else lost).append("%d\t%s" % (n, path))
for suffix, rows in ((".intact", intact), (".lost", lost)):
    with open(prefix + suffix, "w") as f:
        f.writelines(row + "\n" for row in sorted(rows, key=lambda r: int(r.split("\t")[0])))
PY
}

# The old volume, filled with the old tree.
ntfs_reformat_old() {  # image cluster-bytes originals
  img=$1
  rm -f "$img"
  truncate -s 64M "$img"
  ntfs_mkfs -F -Q -q -s 512 -c "$2" -p 0 -H 255 -S 63 -L OLDNTFS "$img"
  ntfs_mount || die_skip "ntfs-3g cannot mount through FUSE here"
  ntfs_copy_sorted "$3" "$mnt"
  # Two files deleted on the old volume: their records stay, marked free.
  rm "$mnt/Music/playlist.m3u" "$mnt/Music/Albums/First/cover.jpg"
  ntfs_umount
}

make_ntfs_reformat() {
  local out=$1 variant old
  ntfs_tools_present
  command -v fls >/dev/null || die_skip "fls (sleuthkit) is not installed"
  mnt=$(mktemp -d)
  trap 'umount "$mnt" 2>/dev/null || true; rmdir "$mnt" 2>/dev/null || true' EXIT
  rm -rf "$out/reformat-originals"
  ntfs_reformat_tree "$out/reformat-originals"
  ntfs_reformat_old "$out/.reformat-old.img" 4096 "$out/reformat-originals"
  ntfs_reformat_old "$out/.reformat-old-1k.img" 1024 "$out/reformat-originals"

  for variant in plain grown folder clusters; do
    old="$out/.reformat-old.img"
    [ "$variant" != clusters ] || old="$out/.reformat-old-1k.img"
    img="$out/reformat-$variant.img"
    cp "$old" "$img"
    ntfs_mkfs -F -Q -q -s 512 -c 4096 -p 0 -H 255 -S 63 -L NEWNTFS "$img"
    case $variant in
      grown|clusters)
        ntfs_mount
        echo "written after the reformat" >"$mnt/new.txt"
        ntfs_umount ;;
      folder)
        ntfs_mount
        mkdir "$mnt/New folder"
        for i in 1 2 3 4; do echo "new file $i" >"$mnt/New folder/new $i.txt"; done
        ntfs_umount ;;
    esac
    ntfs_reformat_intact "$old" "$img" "$out/reformat-$variant"
  done
  rm -f "$out/.reformat-old.img" "$out/.reformat-old-1k.img"
  rmdir "$mnt"
  trap - EXIT
}

# exFAT, made by mkfs.exfat and written through exfat-fuse on a loop device
# (exfat-fuse asks for a block device when it runs as root):
#   make-fixtures.sh exfat OUTDIR
# leaves OUTDIR/exfat.img with OUTDIR/exfat-expected/ (every deleted file
# under its path on the volume) and OUTDIR/exfat-reformat.img with
# OUTDIR/exfat-reformat-expected/ (the files of the old volume that a
# reformat and a few new files left in place). Exit status 77: a needed tool,
# a loop device or FUSE is missing, and the tests skip.

exfat_tools_present() {
  command -v mkfs.exfat >/dev/null || die_skip "mkfs.exfat (exfatprogs) is not installed"
  command -v mount.exfat-fuse >/dev/null || die_skip "exfat-fuse is not installed"
  command -v losetup >/dev/null || die_skip "losetup is not installed"
  faketime_library=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
                     2>/dev/null | head -n 1 || true)
  [ -n "$faketime_library" ] || die_skip "libfaketime (package faketime) is not installed"
  [ -e /dev/fuse ] || die_skip "/dev/fuse is not available"
}
# mkfs.exfat draws the volume serial number from the clock: on the stopped
# clock it, and every time stamp exfat-fuse writes, is the same on every build.
exfat_mkfs() { ntfs_frozen_time mkfs.exfat -c 4K -L PELLEXFAT "$1" >/dev/null; }
exfat_mount() {  # image
  loop=$(losetup -f --show "$1" 2>/dev/null) || die_skip "no loop device for exfat-fuse"
  ntfs_frozen_time mount.exfat-fuse -o noatime "$loop" "$mnt" >/dev/null 2>&1 ||
    { losetup -d "$loop"; die_skip "exfat-fuse cannot mount through FUSE here"; }
}
exfat_umount() { sync; umount "$mnt"; losetup -d "$loop"; loop=; }
exfat_keep() { # volume-path expected-dir
  mkdir -p "$2/$(dirname "$1")"
  cp "$mnt/$1" "$2/$1"
}

# Lowers the valid data length of the entry set named NAME to VALID bytes and
# writes its SetChecksum again: what a driver that preallocates (fallocate,
# Windows' SetEndOfFile) leaves, which exfat-fuse never writes itself.
exfat_lower_valid_length() {  # image name valid
  python3 - "$@" <<'PY'
import struct, sys
path, name, valid = sys.argv[1], sys.argv[2], int(sys.argv[3])
img = bytearray(open(path, "rb").read())
needle = name.encode("utf-16-le")
for at in range(0, len(img) - 96, 32):
    if img[at] & 0x7F != 0x05 or img[at + 32] & 0x7F != 0x40:
        continue
    count = img[at + 1] + 1
    units = img[at + 32 + 3]
    got = b"".join(img[at + 64 + 32 * k + 2:at + 64 + 32 * k + 32] for k in range(count - 2))
    if got[:2 * units] != needle:
        continue
    struct.pack_into("<Q", img, at + 32 + 8, valid)
    s = 0
    for i in range(count * 32):
        if i in (2, 3):
            continue
        b = img[at + i] | (0x80 if i % 32 == 0 else 0)
        s = (((s >> 1) | ((s & 1) << 15)) + b) & 0xFFFF
    struct.pack_into("<H", img, at + 2, s)
    open(path, "wb").write(img)
    sys.exit(0)
sys.exit("no entry set named " + name)
PY
}

# exFAT: deleted files in the root and at depth 1 and 3, non-ASCII names, a
# deleted folder tree, a fragmented file (a FAT chain), contiguous files (no
# FAT chain), a file whose valid data length lies below its size, an empty
# file and live files beside them.
make_exfat_main() {  # out
  local out=$1 img="$1/exfat.img" expected="$1/exfat-expected"
  rm -rf "$expected" "$img"
  mkdir -p "$expected"
  truncate -s 8M "$img"
  exfat_mkfs "$img"
  exfat_mount "$img"
  echo "I stay." >"$mnt/live.txt"
  random_file "$mnt/root-deleted.bin" 10000 exroot
  mkdir "$mnt/d1" "$mnt/a" "$mnt/a/b" "$mnt/a/b/c"
  random_file "$mnt/d1/depth1.bin" 50000 exdepth1
  cp /usr/share/forensics-samples/original-files/pic1/debian_logo.jpg "$mnt/a/b/c/depth3.jpg" 2>/dev/null ||
    random_file "$mnt/a/b/c/depth3.jpg" 30000 exdepth3
  echo "live sibling" >"$mnt/a/b/c/keep.txt"
  random_file "$mnt/fake.jpg" 3000 exfake
  mkdir "$mnt/tree" "$mnt/tree/sub"
  random_file "$mnt/tree/t1.txt" 2000 ext1
  random_file "$mnt/tree/sub/t2.txt" 7000 ext2
  mkdir "$mnt/Ünïcodé"
  random_file "$mnt/Ünïcodé/naïve résumé.txt" 3000 exnaive
  random_file "$mnt/日本語のファイル.txt" 2500 excjk
  random_file "$mnt/A long file name of more than fifteen characters.bin" 6000 exlong
  : >"$mnt/empty.txt"
  random_file "$mnt/preallocated.bin" 20000 exprealloc
  # Two files written in turns: each gets every other run of clusters.
  python3 -c '
import random, sys
a, b = open(sys.argv[1], "wb"), open(sys.argv[2], "wb")
ra, rb = random.Random("exfrag-a"), random.Random("exfrag-b")
for _ in range(6):
    a.write(ra.randbytes(8192)); a.flush()
    b.write(rb.randbytes(8192)); b.flush()
' "$mnt/fragmented.bin" "$mnt/interleaved.bin"
  for f in root-deleted.bin d1/depth1.bin a/b/c/depth3.jpg fake.jpg tree/t1.txt tree/sub/t2.txt \
           "Ünïcodé/naïve résumé.txt" "日本語のファイル.txt" \
           "A long file name of more than fifteen characters.bin" empty.txt fragmented.bin \
           preallocated.bin; do
    exfat_keep "$f" "$expected"
  done
  rm "$mnt/root-deleted.bin" "$mnt/d1/depth1.bin" "$mnt/a/b/c/depth3.jpg" "$mnt/fake.jpg" \
     "$mnt/Ünïcodé/naïve résumé.txt" "$mnt/日本語のファイル.txt" \
     "$mnt/A long file name of more than fifteen characters.bin" "$mnt/empty.txt" \
     "$mnt/fragmented.bin" "$mnt/preallocated.bin"
  rm -r "$mnt/tree"
  exfat_umount
  # The preallocated file keeps its size; past 12,000 bytes it reads zeros.
  exfat_lower_valid_length "$img" preallocated.bin 12000
  python3 -c '
import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[12000:] = bytes(len(data) - 12000)
open(sys.argv[1], "wb").write(data)' "$expected/preallocated.bin"
}

# A volume reformatted over an old one: the old folders' clusters survive
# behind the new root, bitmap and FAT, except where new files went.
make_exfat_reformat() {  # out
  local out=$1 img="$1/exfat-reformat.img" expected="$1/exfat-reformat-expected"
  rm -rf "$expected" "$img"
  mkdir -p "$expected"
  truncate -s 8M "$img"
  exfat_mkfs "$img"
  exfat_mount "$img"
  mkdir "$mnt/DCIM" "$mnt/DCIM/100CAMERA" "$mnt/Documents" "$mnt/Documents/Létters"
  local i
  for i in 1 2 3 4 5 6; do random_file "$mnt/DCIM/100CAMERA/IMG_000$i.bin" $((20000 + i * 3000)) "exold$i"; done
  random_file "$mnt/Documents/plan.txt" 4000 explan
  random_file "$mnt/Documents/Létters/lettre à Zoë.txt" 5000 exlettre
  for f in DCIM/100CAMERA/IMG_0001.bin DCIM/100CAMERA/IMG_0002.bin DCIM/100CAMERA/IMG_0003.bin \
           DCIM/100CAMERA/IMG_0004.bin DCIM/100CAMERA/IMG_0005.bin DCIM/100CAMERA/IMG_0006.bin \
           Documents/plan.txt "Documents/Létters/lettre à Zoë.txt"; do
    exfat_keep "$f" "$expected"
  done
  exfat_umount
  exfat_mkfs "$img"
  exfat_mount "$img"
  echo "new card" >"$mnt/new.txt"
  exfat_umount
}

make_exfat() {
  local out=$1
  exfat_tools_present
  mnt=$(mktemp -d)
  loop=
  trap 'umount "$mnt" 2>/dev/null || true; [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true; rmdir "$mnt" 2>/dev/null || true' EXIT
  make_exfat_main "$out"
  make_exfat_reformat "$out"
  rmdir "$mnt"
  trap - EXIT
}

# ---------------------------------------------------------------------------
# Files that say something about themselves, for carving:
#   make-fixtures.sh details OUTDIR
# Photos with the date taken and camera in EXIF (a JPEG and a TIFF), songs
# with artist and title in ID3 v2.3, v2.4, and v2.3 with v1 at the end, an OOXML and an ODF
# package with a title and last change in their properties, and a PDF with
# a title in its information dictionary; and a JPEG that says nothing.
make_details() {  # outdir
  local out samples ppm small ex
  out=$(realpath "$1")
  samples=/usr/share/forensics-samples/original-files
  ppm=$samples/pic1/debian.ppm
  small=(-resize 200x150)
  ex=(exiftool -q -q -overwrite_original)
  convert "$ppm" "${small[@]}" "$out/taken.jpg"
  "${ex[@]}" -Make=Canon "-Model=Canon EOS 80D" "-DateTimeOriginal=2021:05:04 10:11:12" "$out/taken.jpg"
  convert "$ppm" "${small[@]}" "$out/plain.jpg"
  convert "$ppm" "${small[@]}" -compress lzw "$out/raw.tif"
  "${ex[@]}" "-Make=NIKON CORPORATION" "-Model=NIKON D750" "-DateTimeOriginal=2019:12:24 23:48:46" "$out/raw.tif"
  local ff=(ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=2:sample_rate=22050
            -c:a libmp3lame -b:a 32k -fflags +bitexact -flags:a +bitexact -threads 1 -map_metadata -1)
  "${ff[@]}" -id3v2_version 3 -metadata "artist=Anna Berg" -metadata "title=Morgenlied" "$out/v23.mp3"
  "${ff[@]}" -id3v2_version 3 -write_id3v1 1 -metadata "artist=Both Tags" -metadata "title=Twice" "$out/both.mp3"
  "${ff[@]}" -id3v2_version 4 -metadata "artist=Zoë Ünal" -metadata "title=Čas & Zeit" "$out/v24.mp3"
  # Tagged in a copy: the sample files stay as the package installed them.
  install -m 644 "$samples/text1/a-text.pdf" "$out/titled.pdf"
  "${ex[@]}" "-Title=Quarterly report" "-ModifyDate=2022:03:01 08:00:00" "$out/titled.pdf"
  python3 - "$out" <<'PY'
import sys, zipfile
out = sys.argv[1]
def package(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, method in parts:
            info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            z.writestr(info, data)
core = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
        '<dc:title>Minutes of 3 May &amp; plans</dc:title>'
        '<dcterms:modified xsi:type="dcterms:W3CDTF">2023-05-03T09:30:00Z</dcterms:modified>'
        '</cp:coreProperties>')
types = ('<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
         '<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/></Types>')
rels = ('<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
        '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>'
        '</Relationships>')
document = ('<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
            '<w:body><w:p><w:r><w:t>Minutes.</w:t></w:r></w:p></w:body></w:document>')
D = zipfile.ZIP_DEFLATED
package(out + "/minutes.docx", [("[Content_Types].xml", types, D), ("_rels/.rels", rels, D),
                                ("word/document.xml", document, D), ("docProps/core.xml", core, D)])
meta = ('<?xml version="1.0" encoding="UTF-8"?><office:document-meta '
        'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" '
        'office:version="1.3"><office:meta><dc:title>Reisebericht</dc:title>'
        '<dc:date>2024-08-15T17:05:00</dc:date></office:meta></office:document-meta>')
content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
           'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3">'
           '<office:body><office:text><text:p>Reise.</text:p></office:text></office:body></office:document-content>')
package(out + "/journey.odt", [("mimetype", "application/vnd.oasis.opendocument.text", zipfile.ZIP_STORED),
                               ("content.xml", content, D), ("meta.xml", meta, zipfile.ZIP_STORED)])
PY
}

# Camera cards reformatted after photos were written into the holes of deleted
# ones: a photo larger than its hole goes on at the next free cluster, past the
# photos in between. Every photo is a JPEG made by ImageMagick with EXIF and an
# embedded thumbnail by exiftool.
#   make-fixtures.sh twopiece OUTDIR
# leaves OUTDIR/twopiece-fat32.img (FAT32, 4 KiB clusters, made with mtools)
# and, where a loop device and FUSE are there, OUTDIR/twopiece-exfat.img
# (exFAT, 32 KiB clusters, written through exfat-fuse), each with a folder
# "<image>-originals" of every photo written and "<image>-two-piece.txt", the
# names of the photos the file system stored in exactly two pieces. Exit
# status 77: ImageMagick or exiftool is missing.

# A photo of the given size and seed, with EXIF and a thumbnail of its own.
camera_photo() {  # path width height seed
  local path=$1 thumb
  thumb=$(mktemp --suffix=.jpg)
  convert -seed "$4" -size "$2x$3" plasma:fractal -quality 90 "$path"
  convert "$path" -resize 160x120 -quality 80 "$thumb"
  exiftool -q -overwrite_original -Make=Pellcam -Model="Pellcam $4" \
    -DateTimeOriginal="2020:01:0$(( $4 % 9 + 1 )) 12:00:00" "-ThumbnailImage<=$thumb" "$path"
  rm -f "$thumb"
}

# The photos of a card: first shots, then those written after some were deleted.
twopiece_photos() {  # dir
  local i
  mkdir -p "$1"
  for i in $(seq 1 16); do camera_photo "$1/IMG_$(printf %04d "$i").JPG" 480 360 "$i"; done
  for i in $(seq 17 21); do camera_photo "$1/IMG_$(printf %04d "$i").JPG" 560 420 "$i"; done
}
twopiece_deleted=(IMG_0003.JPG IMG_0006.JPG IMG_0009.JPG IMG_0012.JPG IMG_0014.JPG)

# The FAT32 card: mtools writes each new file from the FSInfo hint on, so the
# hint is put back to the first cluster, as a camera that fills holes does.
make_twopiece_fat32() {  # out photos
  local out=$1 photos=$2 img="$1/twopiece-fat32.img" f
  local originals="$img-originals" list="$img-two-piece.txt"
  rm -rf "$img" "$originals" "$list"
  mkdir -p "$originals"
  # FAT32 needs 65,525 clusters: the card is large but mostly never written.
  truncate -s 260M "$img"
  mkfs.vfat -F 32 -s 8 --invariant -i 50454C4C -n PELLCARD "$img" >/dev/null
  mmd -i "$img" ::/DCIM ::/DCIM/100PELL
  for f in $(seq -f 'IMG_%04g.JPG' 1 16); do mcopy -i "$img" "$photos/$f" ::/DCIM/100PELL/; done
  for f in "${twopiece_deleted[@]}"; do mdel -i "$img" "::/DCIM/100PELL/$f"; done
  printf '\x02\x00\x00\x00' | dd of="$img" bs=1 seek=$((512 + 0x1EC)) conv=notrunc status=none
  for f in $(seq -f 'IMG_%04g.JPG' 17 21); do mcopy -i "$img" "$photos/$f" ::/DCIM/100PELL/; done
  for f in $(mdir -b -i "$img" ::/DCIM/100PELL | sed 's|.*/||' | LC_ALL=C sort); do
    cp "$photos/$f" "$originals/$f"
    if [ "$(mshowfat -i "$img" "::/DCIM/100PELL/$f" | grep -o '<' | wc -l)" -eq 2 ]; then
      echo "$f" >>"$list"
    fi
  done
  touch "$list"
  # The quick format: a new boot sector, FATs and root; the data stays.
  mkfs.vfat -F 32 -s 8 --invariant -i 50454C4C -n PELLCARD "$img" >/dev/null
}

# The exFAT card: exfat-fuse takes the first free clusters for a new file.
make_twopiece_exfat() {  # out photos
  local out=$1 photos=$2 img="$1/twopiece-exfat.img" f
  local originals="$img-originals" list="$img-two-piece.txt"
  rm -rf "$img" "$originals" "$list"
  mkdir -p "$originals"
  truncate -s 12M "$img"
  ntfs_frozen_time mkfs.exfat -c 32K -L PELLCARD "$img" >/dev/null
  exfat_mount "$img"
  mkdir "$mnt/DCIM" "$mnt/DCIM/100PELL"
  for f in $(seq -f 'IMG_%04g.JPG' 1 16); do cp "$photos/$f" "$mnt/DCIM/100PELL/$f"; sync; done
  for f in "${twopiece_deleted[@]}"; do rm "$mnt/DCIM/100PELL/$f"; done
  sync
  for f in $(seq -f 'IMG_%04g.JPG' 17 21); do cp "$photos/$f" "$mnt/DCIM/100PELL/$f"; sync; done
  for f in $(cd "$mnt/DCIM/100PELL" && ls | LC_ALL=C sort); do cp "$photos/$f" "$originals/$f"; done
  exfat_umount
  twopiece_exfat_pieces "$img" >"$list"
  ntfs_frozen_time mkfs.exfat -c 32K -L PELLCARD "$img" >/dev/null
}

# The names of the files of an exFAT volume whose FAT chain has two runs.
twopiece_exfat_pieces() {  # image
  python3 - "$1" <<'PY'
import struct, sys
img = open(sys.argv[1], "rb").read()
shift_s, shift_c = img[108], img[109]
ss, cs = 1 << shift_s, 1 << (shift_s + shift_c)
fat_off = struct.unpack_from("<I", img, 80)[0] * ss
heap = struct.unpack_from("<I", img, 88)[0] * ss
def cluster(n): return heap + (n - 2) * cs
def chain(first, nofat, length):
    count = (length + cs - 1) // cs
    if nofat: return [first + i for i in range(count)]
    out, c = [], first
    while 2 <= c < 0xFFFFFFF7 and len(out) < count:
        out.append(c); c = struct.unpack_from("<I", img, fat_off + 4 * c)[0]
    return out
def entries(first, nofat, length):
    data = b"".join(img[cluster(c):cluster(c) + cs] for c in chain(first, nofat, length))
    at = 0
    while at + 32 <= len(data):
        kind = data[at]
        if kind == 0x85:
            count = data[at + 1]
            stream = data[at + 32:at + 64]
            flags, units = stream[1], stream[3]
            first_c, size = struct.unpack_from("<IQ", stream, 20)
            name = b"".join(data[at + 64 + 32 * k + 2:at + 64 + 32 * k + 32] for k in range(count - 1))
            yield name[:2 * units].decode("utf-16-le"), data[at + 4] & 0x10, first_c, bool(flags & 2), size
            at += 32 * (count + 1)
        else:
            at += 32
def walk(first, nofat, length, path):
    for name, folder, c, nf, size in entries(first, nofat, length):
        if folder:
            yield from walk(c, nf, size, path + name + "/")
        else:
            runs = chain(c, nf, size)
            pieces = 1 + sum(1 for a, b in zip(runs, runs[1:]) if b != a + 1)
            if pieces == 2: yield name
root = struct.unpack_from("<I", img, 96)[0]
for name in sorted(walk(root, False, 1 << 20, "")): print(name)
PY
}

make_twopiece() {
  local out photos
  out=$(realpath "$1")
  command -v convert >/dev/null || die_skip "ImageMagick is not installed"
  command -v exiftool >/dev/null || die_skip "exiftool (libimage-exiftool-perl) is not installed"
  photos=$(mktemp -d)
  twopiece_photos "$photos"
  make_twopiece_fat32 "$out" "$photos"
  if exfat_tools_present_quietly; then
    mnt=$(mktemp -d)
    loop=
    trap 'umount "$mnt" 2>/dev/null || true; [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true; rmdir "$mnt" 2>/dev/null || true' EXIT
    make_twopiece_exfat "$out" "$photos"
    rmdir "$mnt"
    trap - EXIT
  fi
  rm -rf "$photos"
}

# exfat_tools_present without the exit: true when the exFAT card can be made.
exfat_tools_present_quietly() {
  ( exfat_tools_present ) 2>/dev/null || return 1
  faketime_library=$(ls /usr/lib/*/faketime/libfaketime.so.1 /usr/lib/faketime/libfaketime.so.1 \
                     2>/dev/null | head -n 1 || true)
  [ "$(id -u)" -eq 0 ]
}

case "${1:-}" in
  fat) mkdir -p "${2:?usage: make-fixtures.sh fat OUTDIR}"; make_fat "$2" ;;
  fat-deep) mkdir -p "${2:?usage: make-fixtures.sh fat-deep OUTDIR}"; make_fat_deep "$2" ;;
  fat-placement) mkdir -p "${2:?usage: make-fixtures.sh fat-placement OUTDIR}"; make_fat_placement "$2" ;;
  ntfs) mkdir -p "${2:?usage: make-fixtures.sh ntfs OUTDIR}"; make_ntfs "$2" ;;
  carving) mkdir -p "${2:?usage: make-fixtures.sh carving OUTDIR}"; make_carving "$2" ;;
  ntfs-reformat) mkdir -p "${2:?usage: make-fixtures.sh ntfs-reformat OUTDIR}"; make_ntfs_reformat "$2" ;;
  exfat) mkdir -p "${2:?usage: make-fixtures.sh exfat OUTDIR}"; make_exfat "$2" ;;
  details) mkdir -p "${2:?usage: make-fixtures.sh details OUTDIR}"; make_details "$2" ;;
  twopiece) mkdir -p "${2:?usage: make-fixtures.sh twopiece OUTDIR}"; make_twopiece "$2" ;;
  *) echo "usage: make-fixtures.sh fat|fat-deep|fat-placement|ntfs|ntfs-reformat|exfat|twopiece|carving|details OUTDIR" >&2; exit 2 ;;
esac
