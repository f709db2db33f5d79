#!/bin/sh
# Runs every whole-program benchmark scenario and prints one table.
# Usage: bench/run.sh BUILD_DIR   (an optimised build; `make bench` makes one)
set -e
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-build-bench}" && pwd)
BENCH_DATA=${BENCH_DATA:-$BUILD/bench-data}
mkdir -p "$BENCH_DATA"
export BUILD BENCH_DATA
. "$here/lib.sh"
printf 'Machine: %s cores, %s memory; medians of %s runs\n' "$(nproc)" \
  "$(free -h | awk '/^Mem:/ { print $2 }')" "$RUNS"
printf '%-44s %10s  %-28s %10s  %8s  %s\n' scenario seconds baseline seconds ratio note
for scenario in "$here"/scenarios/*.sh; do
  [ -e "$scenario" ] || continue
  . "$scenario"
done
