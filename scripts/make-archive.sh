#!/usr/bin/env bash
# Writes the demo distribution's package archive.
#   scripts/make-archive.sh <windows-build-dir> <output diDA.GZ>
# One member for every member name of the three file sets, each once, in set
# order, as the native zdpack lists them (zdpack sets): the programs are the
# two demo programs built in <windows-build-dir>/demo/package/members
# (demo_main.exe as the main program, demo_program.exe under every other
# program name), the data members come from demo/package/make_data_members.py.
# zdpack (built in build/native when missing, or $ZDPACK) writes the archive
# and checks the result.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 <windows-build-dir> <output diDA.GZ>" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
winbuild=$(cd "$1" && pwd)
output=$2
programs="$winbuild/demo/package/members"
# The program that stays with a window: the product's main program.
main_program="Zedozivu +.exe"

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

if [ ! -f "$programs/demo_main.exe" ] || [ ! -f "$programs/demo_program.exe" ]; then
  cmake --build "$winbuild" -j2 --target zd_demo_members >/dev/null
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
sets="$stage/file-sets.tsv"
"$zdpack" sets >"$sets"
python3 "$root/demo/package/make_data_members.py" "$stage/members" "$sets"

# Directory order: the rows of sets 5327, 7492 and 3815, each member once
# ("SYSINFO.OCX" is in two sets). Every member gets zdpack's default chunk
# size, the largest legal one.
manifest="$stage/members/manifest.txt"
count=0
: >"$manifest"
while IFS= read -r member; do
  case "$member" in
    *.exe|*.EXE)
      if [ "$member" = "$main_program" ]; then program=demo_main.exe; else program=demo_program.exe; fi
      if [ ! -f "$programs/$program" ]; then
        echo "make-archive: missing demo program '$programs/$program'" >&2
        exit 1
      fi
      cp "$programs/$program" "$stage/members/$member"
      ;;
  esac
  if [ ! -f "$stage/members/$member" ]; then
    echo "make-archive: no demo member '$member'" >&2
    exit 1
  fi
  echo "$member | $member" >>"$manifest"
  count=$((count + 1))
done < <(cut -f2 "$sets" | awk '!seen[$0]++')

mkdir -p "$(dirname "$output")"
# build checks what it wrote as verify does, and fails on any finding.
"$zdpack" --quiet build "$output" --manifest "$manifest"
echo "make-archive: wrote $output ($(stat -c %s "$output") bytes, $count members)"
