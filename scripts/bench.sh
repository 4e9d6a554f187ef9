#!/usr/bin/env bash
# Builds and runs the package benchmark (bench/zd_bench.cpp) natively and
# prints one figure a line as "name: value". Archives go to $TMPDIR (or
# /tmp) and are deleted afterwards; the 1 GB run needs about 2.2 GB free.
#   scripts/bench.sh [--size-mb N] [--skip-1gb]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${ZD_BENCH_BUILD:-build/native}
[ -d "$build" ] || cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j2 --target zd_bench >/dev/null
exec "$build/bench/zd_bench" --work "${TMPDIR:-/tmp}" "$@"
