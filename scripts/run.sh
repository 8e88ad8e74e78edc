#!/usr/bin/env bash
# Installs, builds and runs Pellmoor. With a display (DISPLAY or
# WAYLAND_DISPLAY) it starts the desktop program; otherwise it runs the
# command line on the demo image (a FAT volume with deleted files and
# folders): lists what it finds, then recovers it into ./recovered.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  cmake --build build --target pellmoor-gui
  exec ./build/app/pellmoor-gui "$@"
fi
cmake --build build --target pellmoor demo-image
./build/pellmoor scan build/demo/demo-fat.img
./build/pellmoor recover build/demo/demo-fat.img --out recovered
