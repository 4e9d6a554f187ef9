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
# An i386 program runs only in WoW64 mode, with Wine's i386 DLLs on
# WINEDLLPATH (the wow64 layer of scripts/test.sh sets it), or under a Wine
# that has its 32-bit half installed (ZD_WINE32=1: the vm32 layer's guest).
if [ -z "${WINEDLLPATH:-}" ] && [ "${ZD_WINE32:-}" != 1 ] && [ -f "$1" ]; then
  pe=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  if [ -n "$pe" ] && [ "$(od -An -tx2 -j$((pe + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')" = 014c ]; then
    echo "wine-run: $1 is a 32-bit program and WINEDLLPATH is not set; run it through the wow64 layer of scripts/test.sh" >&2
    exit 2
  fi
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
