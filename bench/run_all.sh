#!/usr/bin/env bash
# The speed table at 10,000, 100,000 and 1,000,000 entries, pinned to two cores
# (taskset -c 0,1) and on every core: start-up, keystrokes, memory, extraction
# and take-over. Every size and every timed start runs in a fresh process. Each
# extraction is printed beside SQLite's LIKE on one thread and grep -c -F over
# the file, with its count checked against the statement scan. Then the sync at
# 10,000 cards on Radicale and on the small server (bench/sync_bench.sh, three
# runs, a first sync up of 200 entries on Radicale, without vdirsyncer).
#
# Usage: bench/run_all.sh [build-dir] [sizes]
#   CORES="0,1"        the pinned pair (default 0,1)
#   RUNS=7             runs per figure
#   DATA=dir           where the generated databases are kept
#   TAKEOVER_FILE=f    the previous version's file for the take-over (optional)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
sizes=${2:-10000,100000,1000000}
cores=${CORES:-0,1}
runs=${RUNS:-7}
data=${DATA:-$build/bench/list-bench-data}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

echo "date:      $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "machine:   $(nproc) processors, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "load:      $(cut -d' ' -f1-3 /proc/loadavg)"
echo "commit:    $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"

for set in "$cores" all; do
  if [ "$set" = all ]; then
    pin=()
    echo; echo "===== every core ($(nproc))"
  else
    pin=(taskset -c "$set")
    echo; echo "===== two cores: taskset -c $set"
  fi
  echo "----- list screen: ${pin[*]} $build/bench/list_bench --rows $sizes --runs $runs"
  "${pin[@]}" "$build/bench/list_bench" --rows "$sizes" --runs "$runs" --data "$data" 2>&1 |
    grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' || echo "(list_bench failed, see above)"
  if [ -x "$build/bench/extraction_bench" ]; then
    for n in ${sizes//,/ }; do
      echo "----- extraction: ${pin[*]} $build/bench/extraction_bench --rows $n --runs $runs"
      "${pin[@]}" "$build/bench/extraction_bench" --rows "$n" --runs "$runs" --data "$data" ||
        echo "(extraction_bench failed: $?)"
    done
    echo "----- extraction, many words: ${pin[*]} $build/bench/extraction_bench --rows 100000 --runs $runs --many"
    "${pin[@]}" "$build/bench/extraction_bench" --rows 100000 --runs "$runs" --data "$data" --many ||
      echo "(extraction_bench failed: $?)"
  else
    echo "----- extraction: no extraction_bench in this build; the extraction rows above stand in"
  fi
  if [ -x "$build/bench/takeover_bench" ]; then
    echo "----- take-over: ${pin[*]} $build/bench/takeover_bench --runs $runs --cpus all ${TAKEOVER_FILE:-}"
    "${pin[@]}" "$build/bench/takeover_bench" --runs "$runs" --cpus all ${TAKEOVER_FILE:+"$TAKEOVER_FILE"} 2>&1 |
      grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' ||
      echo "(take-over not measured: takeover_bench failed, see above)"
  fi
done

if [ -x "$build/bench/sync_bench" ]; then
  echo; echo "===== sync: RUNS=3 UP_ENTRIES=200 VDIRSYNCER=none bench/sync_bench.sh $build"
  RUNS=3 UP_ENTRIES=200 VDIRSYNCER=none "$here/bench/sync_bench.sh" "$build" 2>/dev/null ||
    echo "(sync_bench.sh failed: $?)"
fi
