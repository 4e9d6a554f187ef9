#!/usr/bin/env bash
# Writes the demo distribution's package archive.
#   scripts/make-archive.sh <windows-build-dir> <output diDA.GZ>
# Packs the demo programs built in <windows-build-dir>/demo/package/members
# and the data members of demo/package/make_data_members.py, one member for
# every row of the three file sets, with the native zdpack (built in
# build/native when missing, or $ZDPACK), which checks the result.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <windows-build-dir> <output diDA.GZ>" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
winbuild=$(cd "$1" && pwd)
output=$2
programs="$winbuild/demo/package/members"

# ZDPACK names a native zdpack to use instead (scripts/release.sh builds its own).
if [ -n "${ZDPACK:-}" ]; then
  zdpack=$ZDPACK
else
  zdpack="$root/build/native/tools/zdpack"
  if [ ! -d "$root/build/native" ]; then
    (cd "$root" && cmake --preset native >/dev/null)
  fi
  cmake --build "$root/build/native" -j2 --target zdpack >/dev/null
fi

if [ ! -f "$programs/Zedozivu +.exe" ]; then
  cmake --build "$winbuild" -j2 --target zd_demo_members >/dev/null
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
python3 "$root/demo/package/make_data_members.py" "$stage"
for exe in "Zedozivu +" qvMEV qvDeletionAgent ZedozivuUpdater InfoBox qvSafeWebNav qvOSGuardScan \
           ZedozivuOSGuard "Zedozivu Suite" zedozivushell ZedozivuSrvc; do
  if [ ! -f "$programs/$exe.exe" ]; then
    echo "make-archive: missing demo program '$programs/$exe.exe'" >&2
    exit 1
  fi
  cp "$programs/$exe.exe" "$stage/$exe.exe"
done

# Directory order: the rows of sets 5327, 7492 and 3815 ("SYSINFO.OCX" once).
# Every member gets zdpack's default chunk size, the largest legal one.
manifest="$stage/manifest.txt"
{
  for m in Alarm.WAV qvecse.SIG qvepse.SIG About_Zedozivu.txt MSFLXGRD.OCX qvMEV.exe qvjmos.SIG MDSWM32.OCX \
           Launchfile.bat qvuknx.SIG qvDeletionAgent.exe qvWF.SIG qvuscx.SIG SYSINFO.OCX Documentation.pdf \
           ZedozivuUpdater.exe qvskne.SIG \
           "Zedozivu +.exe" qvidnr.SIG InfoBox.exe qvvmos.SIG RICHTX32.OCX qvSafeWebNav.exe qvsknx.SIG qvvwie.SIG \
           qvOSGuardScan.exe ZedozivuOSGuard.exe "Zedozivu Suite.exe" zedozivushell.exe ZedozivuSrvc.exe \
           00B.qvm 00E.qvm 00F.qvm 00G.qvm 00H.qvm 00I.qvm 00J.qvm; do
    echo "$m | $m"
  done
} > "$manifest"

mkdir -p "$(dirname "$output")"
# build checks what it wrote as verify does, and fails on any finding.
"$zdpack" --quiet build "$output" --manifest "$manifest"
echo "make-archive: wrote $output ($(stat -c %s "$output") bytes, 37 members)"
