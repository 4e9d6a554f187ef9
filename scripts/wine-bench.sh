# The Wine test bench, sourced by scripts/test.sh and scripts/demo.sh, and
# run as a program by the end-to-end harness (tests/e2e/harness.py) when
# the tests run without scripts/test.sh.
#
#   bench_start   a fresh WINEPREFIX in a temporary folder (wineboot), an
#                 Xvfb when there is no $DISPLAY, and one persistent
#                 wineserver for the whole run; exports WINEPREFIX, DISPLAY,
#                 WINEDEBUG and ZD_WINE_TEMPLATE (a pristine copy of the booted
#                 prefix that the end-to-end harness copies per test class)
#   bench_stop    ends what bench_start started, and only that: the
#                 wineserver of the bench's own prefix (wineserver -k) and the
#                 Xvfb by its recorded pid; then removes the folder
#
# bench_start installs bench_stop as an EXIT trap unless ZD_BENCH_NO_TRAP=1.
#
# Run as a program:
#   scripts/wine-bench.sh start      starts a bench that outlives the call and
#                                    prints its settings as NAME=value lines
#                                    (ZD_BENCH_DIR, WINEPREFIX, DISPLAY,
#                                    ZD_WINE_TEMPLATE); everything else goes
#                                    to standard error
#   scripts/wine-bench.sh stop DIR   ends the bench whose ZD_BENCH_DIR is DIR
#
# ZD_WOW64_DLLS (a folder with i386-windows/ and x86_64-unix/, see
# scripts/deps.sh) makes the prefix a WoW64 one: it goes into WINEDLLPATH,
# which every wine, wineboot and wineserver call of the bench inherits.

ZD_BENCH_DIR=""
ZD_BENCH_XVFB_PID=""

bench_log() { echo "bench: $*" >&2; }

bench_start() {
  ZD_BENCH_DIR=$(mktemp -d "${TMPDIR:-/tmp}/zd-bench.XXXXXX") || return 1
  [ "${ZD_BENCH_NO_TRAP:-0}" = 1 ] || trap bench_stop EXIT
  export WINEPREFIX="$ZD_BENCH_DIR/prefix"
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEARCH=win64
  # No Mono or Gecko installer prompts during wineboot.
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  # 32-bit programs: Wine's i386 DLLs, also for booting (that fills syswow64).
  if [ -n "${ZD_WOW64_DLLS:-}" ]; then export WINEDLLPATH="$ZD_WOW64_DLLS"; fi

  if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and writes its number when ready.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ZD_BENCH_DIR/display" >/dev/null 2>&1 &
    ZD_BENCH_XVFB_PID=$!
    echo "$ZD_BENCH_XVFB_PID" >"$ZD_BENCH_DIR/xvfb.pid"
    local i
    for i in $(seq 1 100); do
      [ -s "$ZD_BENCH_DIR/display" ] && break
      sleep 0.1
    done
    if [ ! -s "$ZD_BENCH_DIR/display" ]; then
      bench_log "Xvfb did not start"
      return 1
    fi
    export DISPLAY=":$(head -n1 "$ZD_BENCH_DIR/display")"
    bench_log "Xvfb on $DISPLAY (pid $ZD_BENCH_XVFB_PID)"
  fi

  local t0=$SECONDS
  wineboot -i >"$ZD_BENCH_DIR/wineboot.log" 2>&1
  wineserver -w
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    bench_log "wineboot failed:"
    cat "$ZD_BENCH_DIR/wineboot.log" >&2
    return 1
  fi
  bench_look
  wineserver -w
  # The pristine template: hard links are enough (Wine replaces its
  # registry files instead of writing into them, and the tests only add
  # files of their own).
  cp -al "$WINEPREFIX" "$ZD_BENCH_DIR/template"
  export ZD_WINE_TEMPLATE="$ZD_BENCH_DIR/template"
  # The persistent wineserver holds none of our output open.
  wineserver -p </dev/null >/dev/null 2>&1
  # Start Wine's own helper processes now, detached from any output that
  # someone waits on (a test's pipe would otherwise stay open with them).
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1
  bench_log "prefix $WINEPREFIX booted in $((SECONDS - t0)) s; wineserver kept for the run"
}

# What a user sees: Wine's own fonts (fonts-wine: Tahoma, Marlett, Courier)
# in C:\windows\Fonts, Wine's virtual desktop and the face substitutes of
# scripts/wine-look.reg.
bench_look() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" f
  mkdir -p "$fonts"
  for f in /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon; do
    [ -f "$f" ] && [ ! -e "$fonts/$(basename "$f")" ] && cp "$f" "$fonts/"
  done
  cp "$(dirname "${BASH_SOURCE[0]}")/wine-look.reg" "$WINEPREFIX/drive_c/zd-look.reg"
  wine regedit /S 'C:\zd-look.reg' </dev/null >/dev/null 2>&1
  rm -f "$WINEPREFIX/drive_c/zd-look.reg"
}

bench_stop() {
  [ -n "$ZD_BENCH_DIR" ] || return 0
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null
    timeout 30 wineserver -w 2>/dev/null
  fi
  if [ -n "$ZD_BENCH_XVFB_PID" ]; then
    kill "$ZD_BENCH_XVFB_PID" 2>/dev/null
    wait "$ZD_BENCH_XVFB_PID" 2>/dev/null
    ZD_BENCH_XVFB_PID=""
  fi
  rm -rf "$ZD_BENCH_DIR"
  ZD_BENCH_DIR=""
}

# Run as a program (see the top).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    start)
      ZD_BENCH_NO_TRAP=1
      bench_start >&2 || { bench_stop; exit 1; }
      printf '%s=%s\n' ZD_BENCH_DIR "$ZD_BENCH_DIR" WINEPREFIX "$WINEPREFIX" DISPLAY "$DISPLAY" \
        ZD_WINE_TEMPLATE "$ZD_WINE_TEMPLATE"
      ;;
    stop)
      ZD_BENCH_DIR=${2:?usage: scripts/wine-bench.sh stop DIR}
      case "$(basename "$ZD_BENCH_DIR")" in zd-bench.*) ;; *) echo "bench: not a bench folder: $ZD_BENCH_DIR" >&2; exit 2 ;; esac
      [ -d "$ZD_BENCH_DIR" ] || exit 0
      export WINEPREFIX="$ZD_BENCH_DIR/prefix"
      # Our Xvfb only: the recorded pid, while it still is an Xvfb.
      pid=$(cat "$ZD_BENCH_DIR/xvfb.pid" 2>/dev/null || true)
      if [ -n "$pid" ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q '^Xvfb '; then
        ZD_BENCH_XVFB_PID=$pid
      fi
      bench_stop
      ;;
    *)
      echo "usage: scripts/wine-bench.sh start | stop DIR (or source it)" >&2
      exit 2
      ;;
  esac
fi
