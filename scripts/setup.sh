#!/usr/bin/env bash
# Installs what the build, the program and the tests need (Debian), then builds.
# Usage: scripts/setup.sh [build-dir] [extra cmake args...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# One group a line, so that a new need is a line of its own.
packages=(
  build-essential cmake pkg-config                       # the build
  qt6-base-dev libgl-dev libsqlite3-dev libicu-dev mdbtools-dev  # the program's libraries
  fonts-noto-cjk qt6-translations-l10n                   # what the program shows
  fonts-noto-color-emoji fonts-dejavu-core               # emoji beside the Japanese faces, and the test of them
  libgtest-dev xvfb xdotool imagemagick xauth            # tests and screenshots
  weston qt6-wayland                                     # the frame on a headless Wayland compositor
  sqlite3 python3                                        # the data file in other tools
  desktop-file-utils appstream dpkg-dev file             # the package
  khard python3-vobject                                  # the exported cards in other programs
  lintian                                                # the package's checks
  libhyperscan-dev                                       # the extraction's multi-pattern search
  openbox                                                # a window manager for the message box test under Xvfb
  qtkeychain-qt6-dev                                     # the sync's password in the secret store
  radicale apache2-utils                                 # the sync tests' CardDAV server and its htpasswd
  gnome-keyring dbus-daemon libsecret-tools             # the sync tests' real secret store, on a private bus
  openssl                                                # the https tests' throw-away certificate authority
  zlib1g-dev                                             # the sync's gzipped answers
  libfontconfig-dev                                      # the font configuration read ahead at start
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

build=${1:-$here/build}
shift || true
cmake -S "$here" -B "$build" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
