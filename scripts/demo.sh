#!/usr/bin/env bash
# Builds the demo distribution (scripts/make-dist.sh) and runs the setup
# program on it under Wine, in a fresh prefix of its own.
#   With a display ($DISPLAY set): you drive the program; the demo ends
#   when the program ends.
#   Without one: a scripted walk through what the program does (demo/
#   walkthrough.py) on a virtual display; a screenshot of every window goes
#   to $ZD_BUILD_ROOT/demo-screens/ (default build/demo-screens).
# Wine here is 64-bit only, so the demo runs the win64 build of the program
# (ZD_DEMO_PRESET=win32 on a machine with 32-bit Wine).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
preset=${ZD_DEMO_PRESET:-win64}
BUILD_ROOT=${ZD_BUILD_ROOT:-build}
case "$BUILD_ROOT" in /*) ;; *) BUILD_ROOT="$ROOT/$BUILD_ROOT" ;; esac
export ZD_BUILD_ROOT="$BUILD_ROOT"

scripts/deps.sh
echo "demo: building the $preset program and its distribution..."
build="$BUILD_ROOT/$preset"
[ -f "$build/build.ninja" ] || cmake --preset "$preset" -B "$build" >/dev/null
cmake --build "$build" -j "${ZD_JOBS:-2}" --target zd_app zd_prereq zd_driver zd_trace_standin >/dev/null
dist=$(scripts/make-dist.sh "$preset" | tail -n1)
echo "demo: distribution in $dist:"
(cd "$dist" && find . -type f | sort | sed 's/^\.\//  /')

if [ -n "${DISPLAY:-}" ]; then
  # shellcheck source=scripts/wine-bench.sh
  . scripts/wine-bench.sh
  bench_start
  mkdir -p "$WINEPREFIX/drive_c/zd-dist"
  cp -r "$dist/." "$WINEPREFIX/drive_c/zd-dist/"
  # Recording stand-ins: the demo never restarts or changes this machine.
  ZD_WIN64_BUILD="$build" python3 tests/e2e/harness.py put-standin shutdown sc
  echo "demo: the program runs from C:\\zd-dist on $DISPLAY; close it to end the demo."
  (cd "$WINEPREFIX/drive_c/zd-dist" && wine ZedozivuSetup.exe) || true
  wineserver -w
  if [ -d "$WINEPREFIX/drive_c/zd-trace" ]; then
    echo "demo: outside programs that ran (C:\\zd-trace):"
    for f in "$WINEPREFIX"/drive_c/zd-trace/*.txt; do echo "  $(basename "$f"): $(tr -d '\r' <"$f" | paste -sd'|')"; done
  fi
else
  screens="$BUILD_ROOT/demo-screens"
  ZD_WIN64_BUILD="$build" ZD_DIST="$dist" ZD_ARTIFACTS="$screens" python3 demo/walkthrough.py
fi
