#!/usr/bin/env bash
# Builds and runs the package benchmark (bench/zd_bench.cpp) and prints one
# figure a line as "name: value". Archives go to $TMPDIR (or /tmp) and are
# deleted afterwards; the 1 GB run needs about 2.2 GB free.
#   scripts/bench.sh [--size-mb N] [--skip-1gb] [--wine-size-mb N]
# With Wine and MinGW-w64 it also builds zdpack.exe and zd_bench_copy.exe in
# the win64 build and takes the figures under Wine in a fresh prefix of the
# Wine test bench (scripts/wine-bench.sh); without them those lines say
# "skipped" and why.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${ZD_BENCH_BUILD:-build/native}
[ -d "$build" ] || cmake --preset native -B "$build" >/dev/null
cmake --build "$build" -j2 --target zd_bench >/dev/null

wine_args=()
if command -v wine >/dev/null 2>&1 && command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  winbuild=${ZD_BENCH_WINE_BUILD:-build/win64}
  [ -d "$winbuild" ] || cmake --preset win64 -B "$winbuild" >/dev/null
  cmake --build "$winbuild" -j2 --target zdpack zd_bench_copy >/dev/null
  # shellcheck source=scripts/wine-bench.sh
  . "$root/scripts/wine-bench.sh"
  bench_start >/dev/null
  wine_args=(--wine-build "$winbuild")
fi
# Not exec: the Wine bench's EXIT trap stops its prefix afterwards.
"$build/bench/zd_bench" --work "${TMPDIR:-/tmp}" "${wine_args[@]}" "$@"
