#!/usr/bin/env bash
# The extraction figures, each size in a process of its own, on two cores and on
# every core: bench/extraction_table.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-11}
bench="$build/bench/extraction_bench"
echo "extraction figures, $(date -u '+%Y-%m-%d %H:%M UTC'), nproc $(nproc)"
echo "== two cores (taskset -c 0,1), 1,000,000 entries"
taskset -c 0,1 "$bench" --rows 1000000 --runs "$runs"
echo "== all cores, 1,000,000 entries"
"$bench" --rows 1000000 --runs "$runs"
echo "== two cores (taskset -c 0,1), 100,000 entries, many words"
taskset -c 0,1 "$bench" --rows 100000 --runs "$runs" --many
