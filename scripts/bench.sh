#!/usr/bin/env bash
# Builds the project and runs every benchmark program of bench/, one after the other, each figure
# beside its reference (see bench/README.md). Arguments go to every program, e.g.
#   scripts/bench.sh --benchmark_filter=StartUp
# Set BENCH_JOBS to limit the build's parallel jobs (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || ./scripts/setup.sh
cmake --build build --parallel "${BENCH_JOBS:-4}" </dev/null
export QT_QPA_PLATFORM=offscreen
status=0
for program in build/bench/*_bench; do
  echo "== ${program##*/}"
  "$program" "$@" || status=1
done
exit $status
