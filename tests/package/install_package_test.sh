#!/usr/bin/env bash
# Installs the built Debian package on this machine, uses what it installed
# and removes it again:
#   install_package_test.sh BUILD_DIR VERSION
# Skips (77) when not root, without apt-get, or when pellmoor is already
# installed here (someone's own installation is left alone).
set -euo pipefail
build=$1
version=$2
[ "$(id -u)" -eq 0 ] || { echo "skipped: installing a package needs root"; exit 77; }
command -v apt-get >/dev/null || { echo "skipped: apt-get is not available"; exit 77; }
if dpkg-query -W -f='${Status}' pellmoor 2>/dev/null | grep -q "ok installed"; then
  echo "skipped: pellmoor is installed on this machine already"
  exit 77
fi

# The package of the programs as built now (cpack when it is missing or older).
deb="$build/pellmoor_${version}_$(dpkg --print-architecture).deb"
if [ ! -f "$deb" ] || [ "$build/pellmoor" -nt "$deb" ] || [ "$build/app/pellmoor-gui" -nt "$deb" ]; then
  (cd "$build" && cpack -G DEB >/dev/null)
fi

work=$(mktemp -d)
remove() {
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pellmoor >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap remove EXIT
# udisks2 is a recommendation: a test machine does without it.
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; exit 1; }

fail() { echo "FAILED: $*"; exit 1; }
[ "$(command -v pellmoor)" = /usr/bin/pellmoor ] || fail "pellmoor is not on the PATH"
[ "$(pellmoor --version)" = "pellmoor $version" ] || fail "pellmoor --version: $(pellmoor --version)"
[ "$(pellmoor-gui --version)" = "pellmoor-gui $version" ] || fail "pellmoor-gui --version"

# The installed command finds what the built one finds on the demo image.
export XDG_DATA_HOME="$work/data" HOME="$work"
pellmoor scan "$build/demo/demo-fat.img" >"$work/installed.txt" 2>/dev/null || fail "installed pellmoor scan"
"$build/pellmoor" scan "$build/demo/demo-fat.img" >"$work/built.txt" 2>/dev/null
[ -s "$work/installed.txt" ] || fail "the installed command found nothing"
cmp -s "$work/installed.txt" "$work/built.txt" || fail "installed and built command list different files"

# The desktop program starts offscreen, shows its main window and quits; it
# finds its languages and helpers beside itself.
XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen pellmoor-gui --start-check || fail "pellmoor-gui did not start"
for helper in Player Player1 tool Extract Languages/English.ini Languages/German.ini config.ini; do
  [ -e "/usr/lib/pellmoor/$helper" ] || fail "missing /usr/lib/pellmoor/$helper"
done
for file in /usr/share/applications/pellmoor-gui.desktop /usr/share/metainfo/org.varnholt.pellmoor.metainfo.xml \
            /usr/share/icons/hicolor/scalable/apps/pellmoor-gui.svg /usr/share/man/man1/pellmoor.1.gz \
            /usr/share/man/man1/pellmoor-gui.1.gz /usr/share/bash-completion/completions/pellmoor; do
  [ -s "$file" ] || fail "missing $file"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/pellmoor-gui.desktop || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net /usr/share/metainfo/org.varnholt.pellmoor.metainfo.xml >/dev/null ||
    fail "appstreamcli validate"
fi
# The completion offers the commands.
completion=$(bash -c 'source /usr/share/bash-completion/completions/pellmoor 2>/dev/null || true
  _init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
  COMP_WORDS=(pellmoor re); COMP_CWORD=1; _pellmoor; echo "${COMPREPLY[*]}"')
[ "$completion" = "recover" ] || fail "completion of 're': '$completion'"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq pellmoor >/dev/null 2>&1 || fail "apt-get remove"
[ ! -e /usr/bin/pellmoor ] && [ ! -e /usr/lib/pellmoor ] || fail "files left after removal"
echo "installed, used and removed $(basename "$deb")"
