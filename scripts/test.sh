#!/usr/bin/env bash
# Runs every test of the project and ends with one summary line
# "N passed, N failed[, N skipped]"; exits non-zero on any failure.
#
# Layers:
#   native   native-asan preset: build, ctest (AddressSanitizer + UBSan)
#   fuzz     fuzz preset: the libFuzzer target of the extraction built
#            with clang and run for 30 s from its corpus (scripts/fuzz.sh)
#   wine     win64 preset: build, ctest; each test binary runs once under
#            Wine in the bench's prefix (scripts/wine-bench.sh, wine-run.sh)
#   win32    win32 preset: the shipped program is a PE32 i386 executable
#            that imports system DLLs only, carries the hardening flags and
#            stays within its size budget (SIZE_BUDGET below)
#   release  scripts/release.sh twice from HEAD in different folders and
#            time zones: same bytes; signing round trip with a throwaway
#            CA; PE header checks; refusals (tests/release)
#   wow64    win32 preset, every target: the i686 test binaries under Wine
#            in WoW64 mode (the i386 DLLs that scripts/deps.sh fetched, on
#            WINEDLLPATH), in a prefix and wineserver of their own; skipped
#            with the reason when this machine cannot have them
#   e2e      the setup program and its demo distribution under Wine,
#            driven through its windows (tests/e2e, python3 -m unittest)
#   faults   the same program through the same harness, cut off hard at a
#            spread of points, on a full disk, a folder it cannot write and a
#            truncated archive, and in install-repair-uninstall cycles
#            (tests/faults); prints its figures. ZD_FAULTS=full runs every
#            cut point and 20 cycles (docs/faults.md)
#   vm32     the shipped i686 program where it lives: an emulated x86-64
#            machine (QEMU, software CPU) with Debian's 32-bit Wine
#            (scripts/vm32.sh, image cached in /var/cache/zd-vm32); inside
#            it the i686 Windows tests (ctest) and end-to-end flows of the
#            win32 distribution (ZD_VM32_E2E); skipped with the reason
#            where QEMU or Debian's packages cannot be had (docs/vm32.md)
#
# Environment: ZD_BUILD_ROOT (default build) moves every build folder;
# ZD_JOBS (default 2); ZD_WERROR=ON|OFF (default ON under CI=true);
# ZD_LAYERS (default "native fuzz wine win32 wow64 release e2e faults vm32")
# picks layers; ZD_FAULTS=full the whole spread of the faults layer.
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
BUILD_ROOT=${ZD_BUILD_ROOT:-build}
case "$BUILD_ROOT" in /*) ;; *) BUILD_ROOT="$ROOT/$BUILD_ROOT" ;; esac
export ZD_BUILD_ROOT="$BUILD_ROOT"
JOBS=${ZD_JOBS:-2}
if [ "${CI:-}" = true ]; then WERROR=${ZD_WERROR:-ON}; else WERROR=${ZD_WERROR:-OFF}; fi
LAYERS=" ${ZD_LAYERS:-native fuzz wine win32 wow64 release e2e faults vm32} "
# The shipped program's size budget in bytes (the win32 layer fails above
# it); see docs/performance.md.
SIZE_BUDGET=324000
LOGS="$BUILD_ROOT/test-logs"
rm -rf "$LOGS"
mkdir -p "$LOGS"

PASSED=0
FAILED=0
SKIPPED=0
SUMMARY=()
T_START=$SECONDS

say() { printf '\n=== %s\n' "$*"; }

# account LAYER PASSED FAILED SKIPPED
account() {
  PASSED=$((PASSED + $2))
  FAILED=$((FAILED + $3))
  SKIPPED=$((SKIPPED + $4))
  SUMMARY+=("$(printf '%-7s %4d passed, %d failed, %d skipped' "$1" "$2" "$3" "$4")")
}

# show_failure TITLE LOG [LINES]: the failing output of a step, clearly marked.
show_failure() {
  printf '\n!!!!!!!! FAILED: %s (full log: %s)\n' "$1" "$2"
  tail -n "${3:-80}" "$2" | sed 's/^/  | /'
  printf '!!!!!!!! end of %s\n' "$1"
}

# configure_build PRESET LOG [TARGET...]: configures and builds into
# $BUILD_ROOT/PRESET; goes on past a failing target (ninja -k 0) so that the
# tests that did build still run.
configure_build() {
  local preset=$1 log=$2
  shift 2
  local dir="$BUILD_ROOT/$preset"
  local targets=()
  local t
  for t in "$@"; do targets+=(--target "$t"); done
  {
    cmake --preset "$preset" -B "$dir" -DZD_WERROR="$WERROR" &&
      cmake --build "$dir" -j "$JOBS" "${targets[@]}" -- -k 0
  } >"$log" 2>&1
}

# run_ctest LAYER PRESET XMLPREFIX: ctest over a build folder; counts the
# GoogleTest cases from each binary's XML report and the ctest entries that
# failed without a failing case from ctest's JUnit report
# (scripts/test-results.py).
run_ctest() {
  local layer=$1 preset=$2 xmlprefix=$3
  local dir="$BUILD_ROOT/$preset" xmldir="$LOGS/$layer-xml" log="$LOGS/$layer-ctest.log"
  local junit="$LOGS/$layer-ctest-junit.xml"
  mkdir -p "$xmldir"
  local rc=0
  GTEST_OUTPUT="xml:$xmlprefix$xmldir/" ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout 900 \
    --output-junit "$junit" >"$log" 2>&1 || rc=$?
  local counts
  counts=$(python3 scripts/test-results.py ctest "$xmldir" "$junit")
  # shellcheck disable=SC2086
  set -- $counts
  if [ "$rc" -ne 0 ] && [ "$2" -eq 0 ]; then
    # ctest itself failed (no tests found, bad configuration...).
    set -- "$1" 1 "$3"
  fi
  account "$layer" "$1" "$2" "$3"
  grep -E 'tests passed|tests failed' "$log" | tail -n1
  [ "$2" -eq 0 ] || show_failure "$layer tests" "$log" 150
}

# --- dependencies ---------------------------------------------------------------
say "dependencies"
scripts/deps.sh || { echo "scripts/deps.sh failed"; exit 1; }

# --- native -----------------------------------------------------------------------
if [[ $LAYERS == *" native "* ]]; then
  say "native-asan: build"
  t=$SECONDS
  if ! configure_build native-asan "$LOGS/native-build.log"; then
    show_failure "native-asan build" "$LOGS/native-build.log" 60
    account build 0 1 0
  fi
  say "native-asan: ctest ($((SECONDS - t)) s for the build)"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  run_ctest native native-asan ""
fi

# --- fuzz ---------------------------------------------------------------------------
# A short run keeps the fuzzer building and finding nothing from its corpus;
# longer runs: scripts/fuzz.sh SECONDS.
if [[ $LAYERS == *" fuzz "* ]]; then
  say "fuzz: 30 s of the extraction's fuzzer"
  if scripts/fuzz.sh 30 >"$LOGS/fuzz.log" 2>&1; then
    tail -n1 "$LOGS/fuzz.log"
    account fuzz 1 0 0
  else
    show_failure "fuzz" "$LOGS/fuzz.log" 40
    account fuzz 0 1 0
  fi
fi

# --- Windows: build, bench, ctest ----------------------------------------------------
need_bench=0
[[ $LAYERS == *" wine "* || $LAYERS == *" e2e "* || $LAYERS == *" faults "* ]] && need_bench=1
win64_ok=1
if [ $need_bench = 1 ]; then
  say "win64: build"
  t=$SECONDS
  if ! configure_build win64 "$LOGS/win64-build.log"; then
    show_failure "win64 build" "$LOGS/win64-build.log" 60
    account build 0 1 0
    win64_ok=0
  fi
  echo "win64 build: $((SECONDS - t)) s"
  # shellcheck source=scripts/wine-bench.sh
  . scripts/wine-bench.sh
  say "wine bench"
  if ! bench_start; then
    account bench 0 1 0
    need_bench=0
  fi
fi

if [ $need_bench = 1 ] && [[ $LAYERS == *" wine "* ]]; then
  say "win64: ctest under Wine"
  run_ctest wine win64 "Z:"
fi

# --- win32: the shipped program ---------------------------------------------------------
if [[ $LAYERS == *" win32 "* ]]; then
  say "win32: build and check the program"
  log="$LOGS/win32-build.log"
  if ! configure_build win32 "$log" zd_app zd_prereq; then
    show_failure "win32 build" "$log" 60
    account win32 0 1 0
  else
    exe="$BUILD_ROOT/win32/ZedozivuSetup.exe"
    p=0 f=0
    desc=$(file -b "$exe")
    if [[ $desc == PE32\ executable* && $desc == *"Intel 80386"* ]]; then
      echo "ok: $exe is $desc"
      p=$((p + 1))
    else
      echo "!!!!!!!! FAILED: $exe is not a PE32 i386 executable: $desc"
      f=$((f + 1))
    fi
    # Only DLLs that Windows always loads from its system folder (the known
    # DLLs), so none can be planted beside the program in a download folder,
    # plus comctl32, which the manifest binds to the system's side-by-side
    # copy, and ntdll, which the loader maps into every process before any
    # other DLL (the opened-folder work calls it directly). The MinGW runtime
    # is linked in.
    allowed=' ntdll.dll kernel32.dll user32.dll gdi32.dll shell32.dll ole32.dll oleaut32.dll advapi32.dll comctl32.dll comdlg32.dll shlwapi.dll msvcrt.dll '
    dlls=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | tr -d '\r')
    bad=""
    for d in $dlls; do [[ $allowed == *" $d "* ]] || bad+=" $d"; done
    if [ -n "$dlls" ] && [ -z "$bad" ]; then
      echo "ok: imports only system DLLs:" $dlls
      p=$((p + 1))
    else
      echo "!!!!!!!! FAILED: $exe imports DLLs outside the system set:${bad:- (no imports found)}"
      f=$((f + 1))
    fi
    # Hardening flags, no writable code, no link time stamp (scripts/pe-check.py).
    if python3 scripts/pe-check.py --machine i386 "$exe" >"$LOGS/win32-pe.log" 2>&1; then
      cat "$LOGS/win32-pe.log"
      p=$((p + 1))
    else
      echo "!!!!!!!! FAILED: PE header check"; sed 's/^/  | /' "$LOGS/win32-pe.log"
      f=$((f + 1))
    fi
    # No iostreams or locale machinery: their type names would be in the file.
    if grep -qaE 'ios_base|locale5facet' "$exe"; then
      echo "!!!!!!!! FAILED: $exe carries the iostreams or locale machinery"
      f=$((f + 1))
    else
      echo "ok: no iostreams or locale machinery"
      p=$((p + 1))
    fi
    # The size budget: a little above the program's size when it was set,
    # so that growth shows here instead of in a release (a toolchain update
    # that undoes the runtime/ work adds about 160 KB). Raise it on purpose,
    # with the reason, in docs/performance.md.
    size=$(stat -c %s "$exe")
    if [ "$size" -le "$SIZE_BUDGET" ]; then
      echo "ok: size $size bytes, within the budget of $SIZE_BUDGET (aim: at most 288000)"
      p=$((p + 1))
    else
      echo "!!!!!!!! FAILED: $exe is $size bytes, over the budget of $SIZE_BUDGET (scripts/test.sh, docs/performance.md)"
      f=$((f + 1))
    fi
    account win32 "$p" "$f" 0
  fi
fi

# --- release: reproducible, signed, checked ----------------------------------------------
if [[ $LAYERS == *" release "* ]]; then
  say "release: two builds from HEAD, signing, PE headers"
  log="$LOGS/release.log"
  rc=0
  ZD_JOBS="$JOBS" ZD_RELEASE_TEST_DIR="$BUILD_ROOT/release-test" \
    python3 -m unittest discover -s tests/release -t tests/release -v >"$log" 2>&1 || rc=$?
  # shellcheck disable=SC2046
  set -- $(python3 scripts/test-results.py unittest "$log")
  if [ "$rc" -ne 0 ] && [ "$2" -eq 0 ]; then set -- "$1" 1 "$3"; fi
  account release "$1" "$2" "$3"
  grep -E '^(Ran|OK|FAILED)' "$log" | tail -n2
  grep -E 'skipped ' "$log" | sed 's/^/  /' | sort -u | head -20
  [ "$2" -eq 0 ] || show_failure "release tests" "$log" 150
fi

# --- wow64: the i686 tests under Wine's WoW64 mode ---------------------------------------
if [[ $LAYERS == *" wow64 "* ]]; then
  say "wow64: build every win32 target"
  log="$LOGS/wow64-build.log"
  t=$SECONDS
  if ! configure_build win32 "$log"; then
    show_failure "win32 build (every target)" "$log" 60
    account build 0 1 0
  fi
  echo "win32 build: $((SECONDS - t)) s"
  wow="$BUILD_ROOT/wow64"
  if [ -f "$wow/unavailable" ] || [ ! -f "$wow/version" ]; then
    reason=$(cat "$wow/unavailable" 2>/dev/null || echo "no WoW64 DLL folder in $wow (scripts/deps.sh sets it up)")
    n=$(ctest --test-dir "$BUILD_ROOT/win32" -N 2>/dev/null | sed -n 's/^Total Tests: //p')
    echo "wow64: ${n:-0} test programs skipped: $reason"
    account wow64 0 0 "${n:-0}"
  else
    say "wow64: win32 ctest under Wine in WoW64 mode (Wine $(cat "$wow/version"))"
    # A bench of its own: a prefix booted with the i386 DLLs (which fills
    # syswow64) and one wineserver, both ended with the subshell.
    (
      PASSED=0 FAILED=0 SKIPPED=0
      export ZD_BENCH_NO_TRAP=1 ZD_WOW64_DLLS="$wow/dlls"
      # shellcheck source=scripts/wine-bench.sh
      . scripts/wine-bench.sh
      trap bench_stop EXIT
      if bench_start; then
        # Wine 8 calls this mode experimental: its 32-bit uniscribe faults
        # in ScriptString_pSize on the wizard's multi-line agreement box (a
        # read at 0x68, in Wine's code), and Wine's debugger then holds the
        # program until CTest's time-out. The vm32 layer runs that test
        # under a whole 32-bit Wine.
        export GTEST_FILTER='-ProcedureScope.*'
        run_ctest wow64 win32 "Z:"
        echo "wow64: ProcedureScope.* skipped: Wine 8's experimental WoW64 mode faults in its 32-bit uniscribe on a multi-line edit"
        SKIPPED=$((SKIPPED + 1))
      else
        FAILED=1
      fi
      echo "$PASSED $FAILED $SKIPPED" >"$LOGS/wow64-counts"
    )
    # shellcheck disable=SC2046
    account wow64 $(cat "$LOGS/wow64-counts" 2>/dev/null || echo 0 1 0)
  fi
fi

# --- end-to-end ----------------------------------------------------------------------------
# The demo distribution of the win64 build, made once for the layers that
# drive the program.
dist_made=0
make_dist() {
  [ $dist_made = 0 ] || return 0
  dist_made=1
  if [ $win64_ok = 1 ] && ! scripts/make-dist.sh win64 >"$LOGS/dist.log" 2>&1; then
    show_failure "make-dist win64" "$LOGS/dist.log" 40
    account build 0 1 0
  fi
}

# unittest_layer LAYER FOLDER: the python unittest cases of FOLDER on the
# win64 program and its demo distribution, counted like the release layer;
# the failing cases' output between markers.
unittest_layer() {
  local layer=$1 folder=$2
  local log="$LOGS/$layer.log" rc=0 counts
  ZD_WIN64_BUILD="$BUILD_ROOT/win64" ZD_DIST="$BUILD_ROOT/dist/win64" ZD_ARTIFACTS="$BUILD_ROOT/artifacts" \
    python3 -m unittest discover -s "$folder" -t "$folder" -v >"$log" 2>&1 || rc=$?
  counts=$(python3 scripts/test-results.py unittest "$log")
  # shellcheck disable=SC2086
  set -- $counts
  if [ "$rc" -ne 0 ] && [ "$2" -eq 0 ]; then set -- "$1" 1 "$3"; fi
  # Wine now and then fails a process start under load (a tool the program
  # starts, "File not found" for a file that is there), which fails a flow
  # of these layers. The classes with a failure run once more, whole; when
  # they pass then, their failures are printed as flaky and counted as
  # passed. A fault of the program fails both runs.
  if [ "$2" -ne 0 ] && [ "$2" -le 3 ]; then
    local classes retry="$LOGS/$layer-retry.log" rrc=0
    classes=$(sed -n 's/^\(FAIL\|ERROR\): [^ ]* (\([A-Za-z0-9_.]*\)).*/\2/p' "$log" |
      sed 's/\.test[A-Za-z0-9_]*$//' | sort -u | tr '\n' ' ')
    if [ -n "$classes" ]; then
      echo "$layer: $2 failed; running again: $classes"
      # shellcheck disable=SC2086
      (cd "$folder" && ZD_WIN64_BUILD="$BUILD_ROOT/win64" ZD_DIST="$BUILD_ROOT/dist/win64" \
        ZD_ARTIFACTS="$BUILD_ROOT/artifacts" python3 -m unittest -v $classes) >"$retry" 2>&1 || rrc=$?
      local again
      again=$(python3 scripts/test-results.py unittest "$retry")
      # shellcheck disable=SC2086
      if [ "$rrc" -eq 0 ] && [ "$(set -- $again; echo "$2")" -eq 0 ]; then
        echo "$layer: flaky, passed when run again (first run: $log; second: $retry):"
        grep -E '^(FAIL|ERROR): ' "$log" | sed 's/^/  /'
        set -- "$(($1 + $2))" 0 "$3"
      else
        echo "$layer: failed again when run again ($retry)"
      fi
    fi
  fi
  account "$layer" "$1" "$2" "$3"
  grep -E '^(Ran|OK|FAILED)' "$log" | tail -n2
  grep -E 'skipped ' "$log" | sed 's/^/  /' | sort -u | head -20
  if [ "$2" -ne 0 ]; then
    printf '\n!!!!!!!! FAILED: %s tests (full log: %s)\n' "$layer" "$log"
    sed -n '/^=\{20,\}$/,$p' "$log" | head -n 300 | sed 's/^/  | /'
    [ -n "$(sed -n '/^=\{20,\}$/p' "$log")" ] || tail -n 60 "$log" | sed 's/^/  | /'
  fi
}

if [ $need_bench = 1 ] && [[ $LAYERS == *" e2e "* ]]; then
  say "e2e: distribution and tests under Wine"
  make_dist
  unittest_layer e2e tests/e2e
  echo "screenshots: $BUILD_ROOT/artifacts"
fi

# --- faults: cut off, disk faults, cycles ------------------------------------------------------
if [ $need_bench = 1 ] && [[ $LAYERS == *" faults "* ]]; then
  say "faults: cut off anywhere, disk faults, many cycles (${ZD_FAULTS:-default subset})"
  make_dist
  t=$SECONDS
  ZD_FAULTS=${ZD_FAULTS:-} unittest_layer faults tests/faults
  grep '^figure: ' "$LOGS/faults.log" | sed 's/^figure: /  /'
  echo "faults: $((SECONDS - t)) s"
fi

if [ "${ZD_BENCH_DIR:-}" != "" ]; then bench_stop; fi

# --- vm32: the shipped i686 program in an emulated x86-64 machine ---------------------------
# Inside, the i686 Windows tests, every case counted (ZD_VM32_CTEST=0 leaves
# them out, counted as skipped), and the end-to-end flows against the
# shipped program: the WoW64 checks' install (wizard, links, service entry,
# restart), the welcome dialog, the repair, the uninstall and the keyboard
# walk, each class in a fresh prefix. ZD_VM32_E2E names others instead
# (empty: none), e.g. "test_install.OverInstallTest". See docs/vm32.md.
VM32_E2E_DEFAULT="wow64_checks.Wow64InstallTest test_launcher.WelcomeTest test_repair.RepairInstallationTest test_uninstall.UninstallTest test_keyboard.KeyboardInstallTest"
VM32_CTEST=${ZD_VM32_CTEST:-1}
if [[ $LAYERS == *" vm32 "* ]]; then
  say "vm32: the i686 program and tests in an emulated x86-64 machine with 32-bit Wine"
  t_vm=$SECONDS
  # A whole run takes about 25 minutes on an idle 2-core machine. Where the
  # run has taken ZD_VM32_SLOW_AFTER seconds (default 2400) before this
  # layer, the machine is slow enough for the whole layer to take CI past
  # its 90 minutes: then only the WoW64 install runs, and the i686 test
  # programs are counted as skipped with that reason. ZD_VM32_E2E or
  # ZD_VM32_CTEST given by hand are taken as they are.
  vm32_ctest_why="ZD_VM32_CTEST=0"
  if [ -z "${ZD_VM32_E2E+set}" ] && [ -z "${ZD_VM32_CTEST:-}" ] &&
     [ $((SECONDS - T_START)) -gt "${ZD_VM32_SLOW_AFTER:-2400}" ]; then
    vm32_ctest_why="the run had taken $((SECONDS - T_START)) s before this layer (ZD_VM32_SLOW_AFTER=${ZD_VM32_SLOW_AFTER:-2400})"
    echo "vm32: $vm32_ctest_why: only the WoW64 install runs"
    VM32_E2E_DEFAULT="wow64_checks.Wow64InstallTest"
    VM32_CTEST=0
  fi
  vm32_skip() {
    local n
    n=$(ctest --test-dir "$BUILD_ROOT/win32" -N 2>/dev/null | sed -n 's/^Total Tests: //p')
    echo "vm32: skipped (${n:-0} test programs and the end-to-end flows): $1"
    account vm32 0 0 "$((${n:-0} + 1))"
  }
  vm32_counts() { # FILE: "passed failed skipped", a failure when missing
    cat "$1" 2>/dev/null || echo "0 1 0"
  }
  if why=$(bash scripts/vm32.sh check); [ -n "$why" ]; then
    vm32_skip "$why"
  else
    t=$SECONDS
    log="$LOGS/vm32-build.log"
    vm32_built=1
    if ! configure_build win32 "$log" || ! scripts/make-dist.sh win32 >>"$log" 2>&1; then
      show_failure "win32 build and distribution" "$log" 60
      account build 0 1 0
      vm32_built=0
    fi
    echo "vm32: win32 build and distribution: $((SECONDS - t)) s"
    t=$SECONDS
    if [ $vm32_built = 0 ]; then
      :
    elif ! bash scripts/vm32.sh image >"$LOGS/vm32-image.log" 2>&1; then
      echo "vm32: image: $((SECONDS - t)) s"
      # Debian's packages out of reach is a reason to skip; anything else fails.
      if grep -qE 'Failed to fetch|Could not resolve|Temporary failure|Unable to fetch|Unable to connect|Connection failed' \
           "$LOGS/vm32-image.log" /var/cache/zd-vm32/*.tmp/mmdebstrap.log 2>/dev/null; then
        vm32_skip "Debian's packages cannot be had (see $LOGS/vm32-image.log)"
      else
        show_failure "vm32 image" "$LOGS/vm32-image.log" 40
        account vm32 0 1 0
      fi
    else
      echo "vm32: image: $((SECONDS - t)) s ($(tail -n1 "$LOGS/vm32-image.log"))"
      job="$LOGS/vm32-job.sh"
      {
        printf 'export ROOT=%q BUILD_ROOT=%q LOGS=%q ZD_VM32_E2E=%q ZD_VM32_CTEST=%q\n' "$ROOT" "$BUILD_ROOT" \
          "$LOGS" "$(echo ${ZD_VM32_E2E-$VM32_E2E_DEFAULT})" "$VM32_CTEST"
        printf 'exec bash %q\n' "$ROOT/scripts/vm32-guest.sh"
      } >"$job"
      rm -f "$LOGS"/vm32-times "$LOGS"/vm32-*-counts
      rm -rf "$BUILD_ROOT/artifacts/vm32"
      t=$SECONDS
      rc=0
      bash scripts/vm32.sh run "$job" "$LOGS/vm32-console.log" || rc=$?
      echo "vm32: machine ran $((SECONDS - t)) s (exit $rc); steps inside:" $(tr '\n' ' ' <"$LOGS/vm32-times" 2>/dev/null)
      if [ "$rc" -ne 0 ]; then show_failure "vm32 machine" "$LOGS/vm32-console.log" 40; fi
      if [ "$VM32_CTEST" != 0 ]; then
        # shellcheck disable=SC2046
        set -- $(vm32_counts "$LOGS/vm32-ctest-counts")
        account vm32 "$1" "$2" "$3"
        grep -E 'tests passed|tests failed' "$LOGS/vm32-ctest.log" 2>/dev/null | tail -n1
        [ "$2" -eq 0 ] || show_failure "vm32 Windows tests" "$LOGS/vm32-ctest.log" 150
      else
        n=$(ctest --test-dir "$BUILD_ROOT/win32" -N 2>/dev/null | sed -n 's/^Total Tests: //p')
        echo "vm32: ${n:-0} i686 test programs skipped: $vm32_ctest_why"
        account vm32 0 0 "${n:-0}"
      fi
      if [ -n "$(echo ${ZD_VM32_E2E-$VM32_E2E_DEFAULT})" ]; then
        # shellcheck disable=SC2046
        set -- $(vm32_counts "$LOGS/vm32-e2e-counts")
        account vm32e2e "$1" "$2" "$3"
        log="$LOGS/vm32-e2e.log"
        grep -E '^(Ran|OK|FAILED)' "$log" 2>/dev/null | tail -n2
        grep -E 'skipped ' "$log" 2>/dev/null | sed 's/^/  /' | sort -u | head -20
        if [ "$2" -ne 0 ]; then
          printf '\n!!!!!!!! FAILED: vm32 end-to-end tests (full log: %s)\n' "$log"
          sed -n '/^=\{20,\}$/,$p' "$log" | head -n 300 | sed 's/^/  | /'
          [ -n "$(sed -n '/^=\{20,\}$/p' "$log" 2>/dev/null)" ] || tail -n 60 "$log" 2>/dev/null | sed 's/^/  | /'
        fi
        echo "screenshots: $BUILD_ROOT/artifacts/vm32"
      fi
    fi
  fi
  echo "vm32: $((SECONDS - t_vm)) s in all"
fi

say "summary ($((SECONDS - T_START)) s)"
for line in "${SUMMARY[@]}"; do echo "  $line"; done
if [ "$SKIPPED" -gt 0 ]; then
  echo "$PASSED passed, $FAILED failed, $SKIPPED skipped"
else
  echo "$PASSED passed, $FAILED failed"
fi
[ "$FAILED" -eq 0 ]
