#!/usr/bin/env bash
# Installs what building, running and testing Pellmoor needs (Debian 12).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config g++ clang-14 libfuzzer-14-dev libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev libblkid-dev
  dosfstools mtools ntfs-3g exfatprogs exfat-fuse faketime e2fsprogs fdisk gdisk sleuthkit xz-utils coreutils bc netpbm python3 perl
  testdisk foremost time
  forensics-samples-files forensics-samples-vfat forensics-samples-ntfs forensics-samples-exfat forensics-samples-ext4
  zlib1g-dev libbz2-dev liblzma-dev flac opus-tools enscript sqlite3 zip libzip-dev libxml2-dev mpv ffmpeg poppler-utils p7zip-full catdoc
  qt6-base-dev qt6-tools-dev libqt6opengl6-dev libgl-dev qt6-svg-dev libqt6svg6 qt6-translations-l10n libudev-dev
  libsystemd-dev dbus-daemon python3-dbus python3-gi desktop-file-utils appstream dpkg-dev
  libjpeg62-turbo-dev libturbojpeg0-dev
  xvfb x11-apps imagemagick fonts-dejavu-core libimage-exiftool-perl
  gcc-mingw-w64-x86-64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
