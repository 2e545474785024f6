#!/usr/bin/env bash
# Sets everything up and starts the program in the current working directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build" -DCMAKE_BUILD_TYPE=Release -DADR_BUILD_TESTS=OFF -DADR_BUILD_BENCH=OFF
exec "$here/build/kojin"
