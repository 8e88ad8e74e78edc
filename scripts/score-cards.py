#!/usr/bin/env python3
"""Scores the recovered folders of scripts/bench-cards.sh against a card's files.

usage: score-cards.py MANIFEST --media DIR --scan SCAN_JSON TOOL=DIR...

MANIFEST is the card's table (name, kind, pieces, bytes, sha256): photos and
clips on the card when it was formatted, and the deleted photos. Every file
below each DIR is hashed (PhotoRec's report.xml left out); a table shows, per
tool, how many photos in one piece, photos in two or more pieces and clips came
back byte-exact, how many outputs are the EXIF thumbnail of a photo (read from
the originals in the media DIR), how many match no file of the card, and how many of
those pellmoor's scan (SCAN_JSON, from `pellmoor scan --deep --json`) marks
damaged. The photos in several pieces that a tool misses, and pellmoor's
unmatched outputs not marked damaged, are listed after the table.
"""
import argparse
import csv
import hashlib
import json
import os
import re
import sys

# Recovered names are numbered "name(1).ext" when the name is taken.
NUMBERED = re.compile(r"^(.*)\(\d+\)(\.[^.]*)?$")


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def outputs_of(folder):
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name in ("report.xml", "photorec.log", "photorec.ses"):
                continue
            yield os.path.join(root, name)


def exif_thumbnail(path):
    """The JPEG embedded in a photo's APP1 (EXIF) segment, or None."""
    with open(path, "rb") as f:
        head = f.read(1 << 16)
    at = 2
    while head[at:at + 1] == b"\xff" and head[at + 1:at + 2] != b"\xe1":  # JFIF's APP0 may come first
        at += 2 + int.from_bytes(head[at + 2:at + 4], "big")
    if head[at:at + 2] != b"\xff\xe1":
        return None
    segment = head[at + 4:at + 2 + int.from_bytes(head[at + 2:at + 4], "big")]
    start = segment.find(b"\xff\xd8\xff")
    # Entropy-coded bytes stuff every 0xff, so 0xff 0xd9 is the end of the image.
    end = segment.find(b"\xff\xd9", start)
    return segment[start:end + 2] if start >= 0 and end >= 0 else None


def damaged_index(scan_path):
    """(name, size) -> whether any file the scan lists so is marked damaged."""
    with open(scan_path) as f:
        entries = json.load(f)
    index = {}
    for entry in entries:
        if entry.get("isFolder"):
            continue
        key = (entry["name"], entry["size"])
        index[key] = index.get(key, False) or bool(entry.get("damaged"))
    return index


def unnumbered(name):
    match = NUMBERED.match(name)
    return match.group(1) + (match.group(2) or "") if match else name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("manifest")
    parser.add_argument("--media", required=True, help="folder of the card's original files")
    parser.add_argument("--scan", help="pellmoor scan --deep --json of the card")
    parser.add_argument("tools", nargs="+", metavar="TOOL=DIR")
    args = parser.parse_args()

    with open(args.manifest) as f:
        card = list(csv.DictReader(f, delimiter="\t"))
    by_hash = {row["sha256"]: row for row in card}
    groups = {
        "photos, 1 piece": lambda r: r["kind"] == "photo" and r["pieces"] == "1",
        "photos, 2 pieces": lambda r: r["kind"] == "photo" and r["pieces"] == "2",
        "photos, 3+ pieces": lambda r: r["kind"] == "photo" and int(r["pieces"]) > 2,
        "clips": lambda r: r["kind"] == "clip",
        "deleted photos": lambda r: r["kind"] == "deleted",
    }
    totals = {group: sum(1 for r in card if test(r)) for group, test in groups.items()}
    damaged = damaged_index(args.scan) if args.scan else None
    thumbnails = set()
    for row in card:
        if row["kind"] != "clip":
            thumbnail = exif_thumbnail(os.path.join(args.media, row["name"]))
            if thumbnail:
                thumbnails.add(hashlib.sha256(thumbnail).hexdigest())

    columns = []
    missed = {}
    unmarked = {}
    for spec in args.tools:
        tool, folder = spec.split("=", 1)
        found = set()
        unmatched = unmatched_damaged = thumbnail_outputs = 0
        listed_good = []
        for path in outputs_of(folder):
            digest = sha256_of(path)
            row = by_hash.get(digest)
            if row:
                found.add(row["name"])
                continue
            if digest in thumbnails:
                thumbnail_outputs += 1
                continue
            unmatched += 1
            if damaged is not None and tool == "pellmoor":
                key = (unnumbered(os.path.basename(path)), os.path.getsize(path))
                if damaged.get(key):
                    unmatched_damaged += 1
                else:
                    listed_good.append(os.path.relpath(path, folder))
        cells = {group: sum(1 for r in card if test(r) and r["name"] in found) for group, test in groups.items()}
        cells["EXIF thumbnails"] = thumbnail_outputs
        cells["outputs matching no file"] = unmatched
        cells["  of those marked damaged"] = unmatched_damaged if tool == "pellmoor" and damaged is not None else "-"
        columns.append((tool, cells))
        unmarked[tool] = listed_good
        missed[tool] = [r["name"] for r in card
                        if r["kind"] == "photo" and r["pieces"] != "1" and r["name"] not in found]

    label_width = 30
    print(f"  {'':{label_width}}" + "".join(f"{tool:>12}" for tool, _ in columns))
    for group in list(groups) + ["EXIF thumbnails", "outputs matching no file", "  of those marked damaged"]:
        label = f"{group} (of {totals[group]})" if group in totals else group
        print(f"  {label:{label_width}}" + "".join(f"{str(cells[group]):>12}" for _, cells in columns))
    for tool, names in missed.items():
        if names:
            print(f"  photos in 2+ pieces {tool} misses: {' '.join(names)}")
    for tool, names in unmarked.items():
        if names:
            print(f"  {tool} outputs matching no file, not marked damaged: {' '.join(sorted(names))}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
