#!/usr/bin/env bash
# Builds the fixtures of one make-fixtures.sh mode twice, in two folders of
# different names and depths, and compares every file made byte for byte.
#   check-fixtures-identical.sh MODE      (ntfs, ntfs-reformat, fat, fat-deep, ...)
# Exit status 0 when identical, 1 when not (the differing files are named),
# 77 when the script skips for a missing tool.
set -euo pipefail
mode=${1:?usage: check-fixtures-identical.sh MODE}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first="$work/a"
second="$work/another folder/made second"
mkdir -p "$first" "$second"

build() {  # outdir
  local status=0
  (cd "$work" && bash "$here/make-fixtures.sh" "$mode" "$1") >"$work/log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$work/log" >&2
    exit "$status"
  fi
}

# Every file below a folder with its sha256, by relative path.
digests() {  # dir
  (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
}

build "$first"
build "$second"
if ! diff <(digests "$first") <(digests "$second") >"$work/diff"; then
  echo "the $mode fixtures differ between two builds:" >&2
  cat "$work/diff" >&2
  exit 1
fi
echo "the $mode fixtures are identical: $(digests "$first" | wc -l) files"
