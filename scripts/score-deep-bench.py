#!/usr/bin/env python3
"""Scores the recovered files of the deep-scan benchmark against its manifest.

A planted copy counts as recovered when a file in the tool's output folder
has its exact bytes (sha256) and is named for its start sector, as the
carvers name their files: "f0012345.jpg" (PhotoRec), "00012345.jpg"
(foremost), "12345.jpg" (pellmoor, maybe with " (1)" after a name clash).

  usage: score-deep-bench.py MANIFEST NAME=DIR... [--reference NAME --subject NAME]
Prints per tool the copies recovered exactly, in total and per placement and
format; with --reference and --subject, the copies the reference recovered
exactly and the subject did not.
"""

import argparse
import collections
import hashlib
import os
import re

START_SECTOR = re.compile(r"^f?(\d+)")


def read_manifest(path):
    plants = []
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            row = dict(zip(header, line.rstrip("\n").split("\t")))
            row["sector"], row["size"] = int(row["sector"]), int(row["size"])
            row["format"] = row["original"].rsplit(".", 1)[-1].lower()
            plants.append(row)
    return plants


def recovered(plants, folder):
    """The planted copies (sector, sha256) found exactly in a tool's output."""
    wanted = {(p["sector"], p["sha256"]) for p in plants}
    sizes = {p["size"] for p in plants}
    found = set()
    for root, _, files in os.walk(folder):
        for name in files:
            match = START_SECTOR.match(name)
            path = os.path.join(root, name)
            if not match or os.path.getsize(path) not in sizes:
                continue
            with open(path, "rb") as f:
                digest = hashlib.file_digest(f, "sha256").hexdigest()
            key = (int(match.group(1)), digest)
            if key in wanted:
                found.add(key)
    return found


def breakdown(plants, found, field):
    total, hits = collections.Counter(), collections.Counter()
    for p in plants:
        total[p[field]] += 1
        hits[p[field]] += (p["sector"], p["sha256"]) in found
    return " ".join(f"{k} {hits[k]}/{total[k]}" for k in sorted(total))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("manifest")
    parser.add_argument("outputs", nargs="+", metavar="NAME=DIR")
    parser.add_argument("--reference")
    parser.add_argument("--subject")
    args = parser.parse_args()

    plants = read_manifest(args.manifest)
    results = {}
    for item in args.outputs:
        name, folder = item.split("=", 1)
        results[name] = recovered(plants, folder)
        print(f"{name}: {len(results[name])} of {len(plants)} planted files recovered exactly")
        print(f"{name}:   by placement: {breakdown(plants, results[name], 'placement')}")
        print(f"{name}:   by format:    {breakdown(plants, results[name], 'format')}")

    if args.reference and args.subject:
        ref, sub = results[args.reference], results[args.subject]
        missed = [p for p in plants if (p["sector"], p["sha256"]) in ref - sub]
        both = len(ref & sub)
        print(f"of the {len(ref)} files {args.reference} recovers exactly, {args.subject} "
              f"recovers {both} exactly, misses {len(missed)}")
        for p in missed:
            print(f"  missed: sector {p['sector']} {p['placement']} {p['size']} bytes "
                  f"{os.path.basename(p['original'])}")


if __name__ == "__main__":
    main()
