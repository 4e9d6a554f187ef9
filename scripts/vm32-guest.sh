#!/usr/bin/env bash
# Runs inside the emulated machine of the vm32 layer (scripts/vm32.sh run),
# started by scripts/test.sh: the i686 Windows tests and the end-to-end
# flows of the shipped i686 program under the guest's Wine, where 32-bit
# programs run under WoW64 as on 64-bit Windows.
#
# Environment (scripts/test.sh sets it): ROOT the work tree, BUILD_ROOT,
# LOGS (reports and counts go there), ZD_VM32_E2E (the end-to-end test
# names, as unittest takes them; empty: none), ZD_VM32_CTEST=0 (no Windows
# tests). Writes to LOGS:
#   vm32-times        one "step seconds" line per step
#   vm32-ctest-counts "passed failed skipped" of the Windows tests
#   vm32-e2e-counts   "passed failed skipped" of the end-to-end tests
#   vm32-ctest.log, vm32-ctest-junit.xml, vm32-xml/, vm32-e2e.log
set -u
cd "$ROOT"
export TMPDIR=/var/tmp WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES='mscoree,mshtml='
TEMPLATE=/var/lib/zd-vm32/prefix
times="$LOGS/vm32-times"
step() { echo "$1 $2" >>"$times"; echo "vm32 guest: $1 took $2 s"; }

step boot "$(cut -d' ' -f1 /proc/uptime | cut -d. -f1)"
echo "vm32 guest: Wine $(wine --version 2>/dev/null), $(uname -r), $(nproc) CPU, $(($(sed -n 's/MemTotal: *\([0-9]*\).*/\1/p' /proc/meminfo) / 1024)) MB"

t=$SECONDS
Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:1
for _ in $(seq 1 100); do [ -e /tmp/.X11-unix/X1 ] && break; sleep 0.1; done

# The win32 build from the guest's own disk, at the same path: 32-bit Wine
# maps a program's image wrongly from the 9p share (the i686 test programs
# fault before main there and run when copied), so a local copy is mounted
# over the shared folder for both the tests and the end-to-end flows.
t=$SECONDS
rm -rf /var/tmp/zd-win32
if cp -a "$BUILD_ROOT/win32" /var/tmp/zd-win32 && mount --bind /var/tmp/zd-win32 "$BUILD_ROOT/win32"; then
  step copy $((SECONDS - t))
else
  echo "vm32 guest: the win32 build could not be copied to the guest's disk; it runs from the shared folder"
fi

# The i686 builds of the Windows tests, counted case by case.
if [ "${ZD_VM32_CTEST:-1}" != 0 ]; then
  t=$SECONDS
  # The Windows tests' prefix: a copy of the one made with the image, as the
  # end-to-end harness makes its own (system files hard-linked, registry and
  # user folders copied).
  export WINEPREFIX=/var/tmp/zd-ctest-prefix
  python3 -c 'import sys; sys.path.insert(0, "tests/e2e"); import harness; harness.copy_prefix(sys.argv[1], sys.argv[2])' \
    "$TEMPLATE" "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  step prefix $((SECONDS - t))
  t=$SECONDS
  xmldir="$LOGS/vm32-xml"
  mkdir -p "$xmldir"
  rc=0
  # wine-run.sh: this Wine runs i386 programs itself (no WINEDLLPATH).
  ZD_WINE32=1 GTEST_OUTPUT="xml:Z:$xmldir/" ctest --test-dir "$BUILD_ROOT/win32" -j "$(nproc)" --output-on-failure \
    --timeout 900 --output-junit "$LOGS/vm32-ctest-junit.xml" >"$LOGS/vm32-ctest.log" 2>&1 || rc=$?
  counts=$(python3 scripts/test-results.py ctest "$xmldir" "$LOGS/vm32-ctest-junit.xml")
  # shellcheck disable=SC2086
  set -- $counts
  if [ "$rc" -ne 0 ] && [ "$2" -eq 0 ]; then set -- "$1" 1 "$3"; fi
  echo "$1 $2 $3" >"$LOGS/vm32-ctest-counts"
  grep -E 'tests passed|tests failed' "$LOGS/vm32-ctest.log" | tail -n1
  step ctest $((SECONDS - t))
  wineserver -k
  timeout 30 wineserver -w
  rm -rf "$WINEPREFIX"
  unset WINEPREFIX
fi

# The shipped program through its windows: the end-to-end harness on the
# template prefix, with the i686 driver and stand-ins of the win32 build.
if [ -n "${ZD_VM32_E2E:-}" ]; then
  t=$SECONDS
  rc=0
  # shellcheck disable=SC2086
  (cd tests/e2e && ZD_WIN64_BUILD="$BUILD_ROOT/win32" ZD_DIST="$BUILD_ROOT/dist/win32" \
    ZD_ARTIFACTS="$BUILD_ROOT/artifacts/vm32" ZD_WINE_TEMPLATE="$TEMPLATE" \
    ZD_E2E_SLOWDOWN=${ZD_E2E_SLOWDOWN:-6} python3 -m unittest -v $ZD_VM32_E2E) >"$LOGS/vm32-e2e.log" 2>&1 || rc=$?
  counts=$(python3 scripts/test-results.py unittest "$LOGS/vm32-e2e.log")
  # shellcheck disable=SC2086
  set -- $counts
  if [ "$rc" -ne 0 ] && [ "$2" -eq 0 ]; then set -- "$1" 1 "$3"; fi
  echo "$1 $2 $3" >"$LOGS/vm32-e2e-counts"
  grep -E '^(Ran|OK|FAILED)' "$LOGS/vm32-e2e.log" | tail -n2
  step e2e $((SECONDS - t))
fi
kill "$xvfb" 2>/dev/null
umount "$BUILD_ROOT/win32" 2>/dev/null
exit 0
