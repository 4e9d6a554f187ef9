#!/usr/bin/env bash
# Runs a Windows program under Wine in the bench's prefix (WINEPREFIX from
# the environment). CTest's cross-compiling emulator for the win64 build.
#
# The program's output goes through a file: Wine's helper processes (services,
# the desktop) that a program happens to start inherit its standard handles
# and outlive it, and CTest would wait for them on a pipe.
set -u
export WINEDEBUG=${WINEDEBUG:--all}
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run: WINEPREFIX is not set; run the Windows tests through scripts/test.sh" >&2
  exit 2
fi
out=$(mktemp "${TMPDIR:-/tmp}/zd-wine-run.XXXXXX")
wine "$@" </dev/null >"$out" 2>&1 &
pid=$!
# A test that CTest ends at its time-out takes its Windows program along.
trap 'kill "$pid" 2>/dev/null; cat "$out"; rm -f "$out"; exit 124' TERM INT
wait "$pid"
rc=$?
cat "$out"
rm -f "$out"
exit $rc
