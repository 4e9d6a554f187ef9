#!/usr/bin/env bash
# Fuzzes the extraction with libFuzzer.
#   scripts/fuzz.sh SECONDS        runs fuzz_extract for that long from the
#                                  seed corpus; exits non-zero on any finding
#   scripts/fuzz.sh --seeds DIR    writes the seed corpus (archives made by
#                                  zdpack, each behind its mode byte) to DIR;
#                                  tests/fuzz/corpus holds its output
# Builds build/fuzz (preset fuzz) and build/native's zdpack when needed
# (under $ZD_BUILD_ROOT when it is set).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build_root=${ZD_BUILD_ROOT:-$root/build}
zdpack="$build_root/native/tools/zdpack"
# Quiet builds that still say why they failed.
build() {  # LOG COMMAND...
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "fuzz: build failed: $*" >&2; exit 1; }
}
build_zdpack() {
  [ -d "$build_root/native" ] || build "$build_root/fuzz-zdpack.log" cmake --preset native -B "$build_root/native"
  build "$build_root/fuzz-zdpack.log" cmake --build "$build_root/native" -j2 --target zdpack
}

# Seed inputs: mode byte (set code and destination state) + an archive.
make_seeds() {
  local out=$1 work
  work=$(mktemp -d)
  mkdir -p "$out"
  build_zdpack
  # A: set 3815 members in three rounds of uneven length.
  mkdir -p "$work/a"
  head -c 700 /dev/zero | tr '\0' 'B' > "$work/a/00B.qvm"
  printf 'E' > "$work/a/00E.qvm"
  head -c 250 /dev/zero | tr '\0' 'F' > "$work/a/00F.qvm"
  : > "$work/a/00G.qvm"
  # Manifests are files: the package tool reads a manifest as a file of
  # known length, not from a pipe.
  printf '%s\n' \
      "$work/a/00B.qvm | 00B.qvm | 300" "$work/a/00E.qvm | 00E.qvm | 1" \
      "$work/a/00F.qvm | 00F.qvm | 100" "$work/a/00G.qvm | 00G.qvm | 7" >"$work/a.manifest"
  "$zdpack" --quiet --partial build "$work/a.gz" --manifest "$work/a.manifest"
  # B: set 7492 programs with renames, a shared member in another case, and
  # a member that only contains the member name.
  mkdir -p "$work/b"
  printf 'main program\n' > "$work/b/Zedozivu +.exe"
  printf 'info box program\n' > "$work/b/InfoBox.exe"
  printf 'system info control\n' > "$work/b/sysinfo.ocx"
  printf 'signature\n%.0s' 1 2 3 4 5 6 7 8 > "$work/b/old-qvidnr.SIG.bak"
  printf '%s\n' \
      "$work/b/Zedozivu +.exe | Zedozivu +.exe | 5" "$work/b/InfoBox.exe | InfoBox.exe | 7" \
      "$work/b/sysinfo.ocx | sysinfo.ocx | 26" "$work/b/old-qvidnr.SIG.bak | old-qvidnr.SIG.bak | 14" >"$work/b.manifest"
  "$zdpack" --quiet --partial build "$work/b.gz" --manifest "$work/b.manifest"
  # C: set 5327 data members, one chunk each.
  mkdir -p "$work/c"
  for m in Alarm.WAV qvecse.SIG About_Zedozivu.txt qvMEV.exe SYSINFO.OCX; do printf '%s demo\n' "$m" > "$work/c/$m"; done
  "$zdpack" --quiet --partial --chunk-size 64 build "$work/c.gz" --folder "$work/c"
  # D: large chunks (a 2000-byte member in one 32767-byte chunk is too big
  # for a seed; 1200-byte chunks instead).
  mkdir -p "$work/d"
  head -c 2500 /dev/zero | tr '\0' 'J' > "$work/d/00J.qvm"
  "$zdpack" --quiet --partial --chunk-size 1200 build "$work/d.gz" --folder "$work/d"

  local i=0
  emit() {  # mode archive
    i=$((i + 1))
    { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$out/seed-$(printf %02d $i)"
  }
  emit 2 "$work/a.gz"; emit 10 "$work/a.gz"; emit 6 "$work/a.gz"; emit 3 "$work/a.gz"
  emit 1 "$work/b.gz"; emit 9 "$work/b.gz"; emit 5 "$work/b.gz"
  emit 0 "$work/c.gz"; emit 8 "$work/c.gz"; emit 1 "$work/c.gz"
  emit 2 "$work/d.gz"; emit 0 "$work/d.gz"
  rm -rf "$work"
}

if [ "${1:-}" = "--seeds" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 --seeds DIR" >&2; exit 2; }
  make_seeds "$2"
  exit 0
fi
if [ $# -ne 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS | --seeds DIR" >&2
  exit 2
fi
seconds=$1
fuzzbuild=${ZD_FUZZ_BUILD:-$build_root/fuzz}
mkdir -p "$build_root"
[ -d "$fuzzbuild" ] || build "$build_root/fuzz-build.log" cmake --preset fuzz -B "$fuzzbuild"
build "$build_root/fuzz-build.log" cmake --build "$fuzzbuild" -j2 --target fuzz_extract

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp tests/fuzz/corpus/* "$work/corpus/"
make_seeds "$work/corpus"

status=0
"$fuzzbuild/tests/fuzz/fuzz_extract" -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=1024 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" 2> "$work/log" || status=$?
tail -n 15 "$work/log"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
  mkdir -p build/fuzz-findings
  cp "$work/artifacts/"* build/fuzz-findings/ 2>/dev/null || true
  cp "$work/log" build/fuzz-findings/log.txt
  echo "fuzz: FINDING (exit $status); inputs and log in build/fuzz-findings" >&2
  exit 1
fi
echo "fuzz: no finding in ${seconds}s"
