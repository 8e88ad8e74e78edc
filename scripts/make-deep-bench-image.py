#!/usr/bin/env python3
"""Makes the image of the deep-scan benchmark and its manifest.

The image is random bytes with zero regions between them (about 80 % random,
20 % zero by default), and every jpg, png, pdf, mp3, wav, avi, mp4, docx and odt
original of the forensics-samples-files package planted three times:
  random4k   4 KiB-aligned inside random bytes,
  zerostart  at the start of a zero region,
  random512  512-aligned but not 4 KiB-aligned inside random bytes.
The rest of a file's last 512-byte sector is zero, as file systems write it
(with --tail random: random bytes, as a reused sector holds them); what
follows is the surrounding region. Zero regions are left as holes. --extra DIR
plants every file of DIR too (scripts/make-fixtures.sh carving DIR makes the
formats whose size comes from their own structure).

The manifest (IMAGE.manifest.tsv unless given) has one line per planted copy:
offset, sector (offset / 512), placement, size, sha256 and the original's path.
The same arguments give the same image.

  usage: make-deep-bench-image.py IMAGE SIZE [--zero-share F] [--seed N] [--manifest PATH]
                                  [--extra DIR] [--tail zero|random]
  SIZE: bytes, or with a K, M, G or T suffix (binary units)
"""

import argparse
import hashlib
import os
import random
import subprocess
import sys

SECTOR = 512
CLUSTER = 4096
GAP = 64 * 1024  # random or zero bytes at least around every planted copy
PIECE = 4 << 20  # random bytes are written in pieces of this size
EXTENSIONS = {"jpg", "png", "pdf", "mp3", "wav", "avi", "mp4", "docx", "odt"}
PLACEMENTS = ("random4k", "zerostart", "random512")
PACKAGE = "forensics-samples-files"


def parse_size(text):
    units = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40}
    text = text.strip().upper().removesuffix("IB").removesuffix("B")
    if text and text[-1] in units:
        return int(float(text[:-1]) * units[text[-1]])
    return int(text)


def round_up(value, unit):
    return (value + unit - 1) // unit * unit


def find_originals(extra):
    """The package's sample files of the benchmark's formats and every file of
    the extra folder, each content once."""
    listing = subprocess.run(["dpkg", "-L", PACKAGE], check=True, capture_output=True, text=True)
    paths = [p for p in sorted(listing.stdout.split("\n"))
             if os.path.isfile(p) and p.rsplit(".", 1)[-1].lower() in EXTENSIONS]
    if extra:
        paths += sorted(os.path.join(extra, n) for n in os.listdir(extra)
                        if os.path.isfile(os.path.join(extra, n)))
    originals, seen = [], set()
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        digest = hashlib.sha256(data).hexdigest()
        if digest in seen:
            continue
        seen.add(digest)
        originals.append((path, data, digest))
    if not originals:
        sys.exit(f"no sample files found: install {PACKAGE}")
    return originals


def plan(originals, image_size, zero_share, rng):
    """Slots in image order: (placement, original, slot length)."""
    originals = sorted(originals, key=lambda o: len(o[1]))
    # The largest originals are left out when the image is too small for all
    # copies to take at most half of it.
    def needed(items):
        return sum(3 * (round_up(len(o[1]), CLUSTER) + 2 * GAP + CLUSTER) for o in items)

    while originals and needed(originals) > image_size // 2:
        left_out = originals.pop()
        print(f"image too small for {left_out[0]}: left out", file=sys.stderr)
    if not originals:
        sys.exit("image too small for any sample file")

    plants = [(placement, o) for o in originals for placement in PLACEMENTS]
    rng.shuffle(plants)
    spare = image_size - needed(originals)
    share = spare // len(plants) // CLUSTER * CLUSTER
    slots = [(placement, o, round_up(len(o[1]), CLUSTER) + 2 * GAP + CLUSTER + share)
             for placement, o in plants]
    # The last slot takes what rounding left over.
    placement, o, length = slots[-1]
    slots[-1] = (placement, o, length + image_size - sum(s[2] for s in slots))
    return slots


class ImageWriter:
    def __init__(self, path, size, seed, random_tail):
        self.file = open(path, "wb")
        self.size = size
        self.random = random.Random(seed)
        self.random_tail = random_tail
        self.zero_bytes = 0

    def random_bytes(self, count):
        while count > 0:
            piece = min(count, PIECE)
            self.file.write(self.random.randbytes(piece))
            count -= piece

    def zeros(self, count):
        # A hole: nothing is written, the file reads as zero there.
        self.file.seek(count, os.SEEK_CUR)
        self.zero_bytes += count

    def plant(self, data):
        self.file.write(data)
        tail = round_up(len(data), SECTOR) - len(data)
        self.file.write(self.random.randbytes(tail) if self.random_tail else bytes(tail))
        return round_up(len(data), SECTOR)

    def close(self):
        self.file.truncate(self.size)
        self.file.close()


def write_slot(image, start, placement, data, length, zero_share, rng):
    """Writes one slot of the image; answers the planted copy's offset."""
    body = round_up(len(data), SECTOR)
    if placement == "zerostart":
        # Random bytes, then a zero region that begins with the file.
        zero_part = max(int(length * zero_share) // CLUSTER * CLUSTER,
                        round_up(body, CLUSTER) + GAP)
        random_part = length - zero_part
        image.random_bytes(random_part)
        offset = start + random_part
        image.plant(data)
        image.zeros(zero_part - body)
        return offset
    # Random bytes around the file, then a zero region at the slot's end.
    around = round_up(body, CLUSTER) + 2 * GAP + CLUSTER
    zero_part = min(int(length * zero_share), length - around) // CLUSTER * CLUSTER
    random_part = length - zero_part
    room = random_part - around
    before = GAP + rng.randrange(room // CLUSTER + 1) * CLUSTER
    if placement == "random512":
        before += SECTOR * rng.randrange(1, CLUSTER // SECTOR)
    image.random_bytes(before)
    offset = start + before
    written = image.plant(data)
    image.random_bytes(random_part - before - written)
    image.zeros(zero_part)
    return offset


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("image")
    parser.add_argument("size", type=parse_size)
    parser.add_argument("--zero-share", type=float, default=0.2,
                        help="share of the image in zero regions (default 0.2)")
    parser.add_argument("--seed", type=int, default=9)
    parser.add_argument("--manifest")
    parser.add_argument("--extra", help="plant every file of this folder too")
    parser.add_argument("--tail", choices=("zero", "random"), default="zero",
                        help="what fills a file's last sector after its end (default zero)")
    args = parser.parse_args()
    if args.size % CLUSTER:
        sys.exit("the size must be a multiple of 4 KiB")
    if not 0 <= args.zero_share < 0.95:
        sys.exit("the zero share must lie in [0, 0.95)")
    manifest = args.manifest or args.image + ".manifest.tsv"

    rng = random.Random(args.seed)
    slots = plan(find_originals(args.extra), args.size, args.zero_share, rng)
    image = ImageWriter(args.image, args.size, args.seed + 1, args.tail == "random")
    rows, start = [], 0
    for placement, (path, data, digest), length in slots:
        offset = write_slot(image, start, placement, data, length, args.zero_share, rng)
        rows.append((offset, offset // SECTOR, placement, len(data), digest, path))
        start += length
    image.close()

    with open(manifest, "w") as f:
        f.write("offset\tsector\tplacement\tsize\tsha256\toriginal\n")
        for row in sorted(rows):
            f.write("\t".join(str(v) for v in row) + "\n")
    print(f"{args.image}: {args.size >> 20} MiB, {len(rows)} planted copies of "
          f"{len(rows) // 3} files, {100 * image.zero_bytes / args.size:.0f} % in zero regions; "
          f"manifest {manifest}")


if __name__ == "__main__":
    main()
