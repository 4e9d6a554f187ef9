#!/usr/bin/env bash
# Runs a Windows program under Wine in the bench's prefix (WINEPREFIX from
# the environment). CTest's cross-compiling emulator for the win64 build.
set -u
export WINEDEBUG=${WINEDEBUG:--all}
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run: WINEPREFIX is not set; run the Windows tests through scripts/test.sh" >&2
  exit 2
fi
exec wine "$@"
