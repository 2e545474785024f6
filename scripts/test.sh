#!/usr/bin/env bash
# Sets everything up and runs every test headless: the format check, an
# optimised build (its tests once more as an unprivileged user when run as
# root), then a debug build under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

# Formatting first: it takes a second and needs no build.
find "$here/src" "$here/tests" "$here/bench" "$here/tools" -name '*.cpp' -o -name '*.h' |
  xargs clang-format --dry-run --Werror

"$here/scripts/setup.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$here/build" && ctest --output-on-failure -j"$jobs" --timeout 300)

# Root may write to read-only files and folders, so the cases that check how a
# read-only database is refused skip under root: run the test programs again as
# nobody. ctest itself writes into the build tree, so the programs run directly.
if [ "$(id -u)" -eq 0 ]; then
  scratch=$(mktemp -d)
  # A checkout below a private folder (say /root) is out of nobody's reach: let
  # it pass through the folders above for the run only (search, not read).
  opened=()
  dir=$here
  while [ "$dir" != / ]; do
    dir=$(dirname "$dir")
    if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$dir"; then
      chmod o+x "$dir" && opened+=("$dir")
    fi
  done
  trap 'rm -rf "$scratch"; for d in "${opened[@]}"; do chmod o-x "$d"; done' EXIT
  chown nobody:nogroup "$scratch"
  # A checkout made under a strict umask: the test programs and their data must be
  # readable by others (this checkout only).
  if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -r "$here/build/tests/twips_test"; then
    chmod -R o+rX "$here"
  fi
  if ! setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$here/build/tests"; then
    echo "nobody cannot reach $here/build/tests: check the folders above it out where others may read" >&2
    exit 1
  fi
  # The install test writes its manifest into the build tree, as cmake --install does:
  # it runs as root above only. The second-user test of the single program per
  # folder becomes nobody to play the other user: as nobody there is no other
  # user to become, and the root run above covers it.
  find "$here/build/tests" -type f -name '*_test' ! -name install_test \
    ! -name single_instance_uid_test -perm -u+x -print0 |
    xargs -0 -P"$jobs" -I{} setpriv --reuid=nobody --regid=nogroup --clear-groups \
      env HOME="$scratch" TMPDIR="$scratch" XDG_RUNTIME_DIR="$scratch" \
      sh -c '"$1" >"$2/$(basename "$1").log" 2>&1 ||
             { cat "$2/$(basename "$1").log"; exit 255; }' sh {} "$scratch"
  if grep -l '\[  SKIPPED' "$scratch"/*.log; then
    echo "tests skipped as an unprivileged user" >&2
    exit 1
  fi
  echo "unprivileged run: all test programs passed"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$here/scripts/setup.sh" "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DADR_SANITIZE=ON -DADR_BUILD_BENCH=OFF
(cd "$here/build-asan" && ctest --output-on-failure -j"$jobs" --timeout 600)
