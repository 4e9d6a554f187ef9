#!/usr/bin/env bash
# Assembles the demo distribution of a Windows preset (win32 or win64):
#   $ZD_BUILD_ROOT/dist/<preset>/ZedozivuSetup.exe
#   $ZD_BUILD_ROOT/dist/<preset>/files/EULA.txt   (demo/EULA.txt)
#   $ZD_BUILD_ROOT/dist/<preset>/files/setup.exe  (stand-in prerequisite installer:
#       appends its arguments to C:\zd-trace\prereq.txt and ends at once)
#   $ZD_BUILD_ROOT/dist/<preset>/files/diDA.GZ    (scripts/make-archive.sh)
# Builds what is missing in $ZD_BUILD_ROOT/<preset> first. Prints the folder.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
preset=${1:?usage: scripts/make-dist.sh win32|win64}
case "$preset" in win32|win64) ;; *) echo "make-dist: not a Windows preset: $preset" >&2; exit 2 ;; esac
BUILD_ROOT=${ZD_BUILD_ROOT:-build}
case "$BUILD_ROOT" in /*) ;; *) BUILD_ROOT="$ROOT/$BUILD_ROOT" ;; esac
build="$BUILD_ROOT/$preset"
out="$BUILD_ROOT/dist/$preset"

if [ ! -f "$build/build.ninja" ]; then
  cmake --preset "$preset" -B "$build" ${ZD_WERROR:+-DZD_WERROR=$ZD_WERROR} >/dev/null
fi
cmake --build "$build" -j "${ZD_JOBS:-2}" --target zd_app zd_prereq >/dev/null

rm -rf "$out"
mkdir -p "$out/files"
cp "$build/ZedozivuSetup.exe" "$out/"
cp demo/EULA.txt "$out/files/EULA.txt"
cp "$build/demo/setup.exe" "$out/files/setup.exe"
bash scripts/make-archive.sh "$build" "$out/files/diDA.GZ"
echo "$out"
