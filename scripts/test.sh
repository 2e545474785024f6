#!/usr/bin/env bash
# Sets everything up and runs every test headless: an optimised build, then a
# debug build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

"$here/scripts/setup.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$here/build" && ctest --output-on-failure -j"$jobs" --timeout 300)

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$here/scripts/setup.sh" "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DADR_SANITIZE=ON -DADR_BUILD_BENCH=OFF
(cd "$here/build-asan" && ctest --output-on-failure -j"$jobs" --timeout 600)
