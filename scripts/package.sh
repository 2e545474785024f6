#!/usr/bin/env bash
# Builds the Debian package (build-package/kojin_<version>_<arch>.deb) from a
# release build without tests or benchmarks.
# Usage: scripts/package.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-package}
"$here/scripts/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DADR_BUILD_TESTS=OFF -DADR_BUILD_BENCH=OFF
(cd "$build" && cpack -G DEB)
ls "$build"/*.deb
