#!/usr/bin/env bash
# Installs what the build and the tests need, and nothing when all is there.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for p in cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev \
         g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 \
         binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 \
         mingw-w64-x86-64-dev mingw-w64-i686-dev wine wine64 xvfb xauth imagemagick liblnk-utils file python3 procps psmisc \
         git openssl osslsigncode xdotool fonts-wine fonts-comic-neue fonts-arkpandora e2fsprogs; do
  have_pkg "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "deps: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  # One apt at a time on a shared machine.
  $SUDO flock /tmp/apt.lock apt-get update -qq
  $SUDO flock /tmp/apt.lock apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# The vm32 layer's emulated machine (scripts/vm32.sh): without them that
# layer is skipped with the reason, the rest goes on.
vm32=()
for p in qemu-system-x86 mmdebstrap; do have_pkg "$p" || vm32+=("$p"); done
if [ ${#vm32[@]} -gt 0 ]; then
  echo "deps: installing ${vm32[*]} (the vm32 layer)"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  [ ${#need[@]} -gt 0 ] || $SUDO flock /tmp/apt.lock apt-get update -qq || true
  DEBIAN_FRONTEND=noninteractive $SUDO flock /tmp/apt.lock apt-get install -y -qq --no-install-recommends "${vm32[@]}" \
    >/dev/null || echo "deps: ${vm32[*]} could not be installed: the vm32 layer will be skipped" >&2
fi
# The posix flavour of the MinGW compilers (std::thread, std::mutex in the standard library).
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  if [ ! -x "/usr/bin/$t-g++-posix" ]; then echo "deps: $t-g++-posix missing" >&2; exit 1; fi
done
# The shipped i686 program links the C++ runtime of the win32 flavour (no
# winpthreads; CMakeLists.txt finds it beside the posix flavour's).
if ! ls /usr/lib/gcc/i686-w64-mingw32/*-win32/libstdc++.a >/dev/null 2>&1; then
  echo "deps: the i686 win32-flavour C++ runtime (g++-mingw-w64-i686-win32) is missing" >&2; exit 1
fi

# --- WoW64: Wine's own i386 DLLs ------------------------------------------------------
# Wine 8 runs 32-bit Windows programs inside the 64-bit Wine process (WoW64)
# when it finds the i386 builds of its own DLLs. Debian ships them in
# libwine:i386 of the same version as wine64. They are fetched with apt on a
# private state folder (no i386 architecture added to dpkg, nothing under
# /usr touched) and unpacked into $ZD_BUILD_ROOT/wow64:
#   dlls/i386-windows -> the unpacked i386 PE DLLs
#   dlls/x86_64-unix  -> the system's 64-bit Unix parts (WoW64 looks for each
#                        DLL's Unix part beside its PE part)
#   version           -> the wine64 version they belong to
# or, when they cannot be had or this machine cannot run 32-bit code at all,
# wow64/unavailable with the reason (the wow64 test layer prints it and skips).
# Nothing is fetched when the folder already matches the installed wine64.
wow64_setup() {
  local root build dest ver
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  build=${ZD_BUILD_ROOT:-build}
  case "$build" in /*) ;; *) build="$root/$build" ;; esac
  dest="$build/wow64"
  ver=$(dpkg-query -W -f='${Version}' wine64 2>/dev/null || true)
  if [ -n "$ver" ] && [ "$(cat "$dest/version" 2>/dev/null)" = "$ver" ] &&
     [ -f "$dest/dlls/i386-windows/kernel32.dll" ] && [ -d "$dest/dlls/x86_64-unix" ]; then
    return 0
  fi
  rm -rf "$dest"
  mkdir -p "$dest"
  wow64_unavailable() { echo "$1" >"$dest/unavailable"; echo "deps: no WoW64 test layer: $1" >&2; }
  if [ -z "$ver" ]; then wow64_unavailable "wine64 is not installed"; return 0; fi
  local unix=/usr/lib/x86_64-linux-gnu/wine/x86_64-unix
  if [ ! -d "$unix" ]; then wow64_unavailable "$unix is missing"; return 0; fi
  # WoW64 switches the process into the kernel's 32-bit code segment; on a
  # machine without one, no 32-bit program runs and the DLLs are not fetched.
  local probe="$dest/cpu32_probe"
  if ! cc -O2 -no-pie -o "$probe" "$root/tests/wow64/cpu32_probe.c" >"$dest/probe.log" 2>&1; then
    wow64_unavailable "the 32-bit code probe did not build (see $dest/probe.log)"
    return 0
  fi
  # ZD_WOW64_FETCH=always fetches all the same (to check the download itself).
  if [ "${ZD_WOW64_FETCH:-}" != always ] && [ "$("$probe" 2>/dev/null)" != "32-bit code ran" ]; then
    if [ "$("$probe" 0x33 2>/dev/null)" = "32-bit code ran" ]; then
      wow64_unavailable "this machine cannot run 32-bit x86 code (a far call into the kernel's 32-bit code segment faults), which Wine's WoW64 mode needs"
    else
      wow64_unavailable "the 32-bit code probe does not work on this machine"
    fi
    return 0
  fi
  echo "deps: fetching libwine:i386 $ver for the WoW64 test layer"
  local apt="$dest/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/status"
  local opts=(-o "Dir::State=$apt" -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/status"
              -o "Dir::Cache=$apt/cache" -o "APT::Architectures::=amd64" -o "APT::Architectures::=i386")
  # apt's download user cannot write into the build folder.
  [ "$(id -u)" != 0 ] || opts+=(-o "APT::Sandbox::User=root")
  if ! flock /tmp/apt.lock apt-get "${opts[@]}" update -qq >"$apt/update.log" 2>&1; then
    wow64_unavailable "apt-get update for i386 failed (see $apt/update.log)"
    return 0
  fi
  if ! (cd "$apt" && flock /tmp/apt.lock apt-get "${opts[@]}" download "libwine:i386=$ver") >"$apt/download.log" 2>&1; then
    wow64_unavailable "libwine:i386 $ver (the installed wine64's version) cannot be fetched (see $apt/download.log)"
    return 0
  fi
  # Only the PE DLLs are needed: the i386 Unix libraries would need a 32-bit
  # Linux loader, which WoW64 does without.
  local deb
  deb=$(ls "$apt"/libwine_*_i386.deb)
  if ! dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$dest" ./usr/lib/i386-linux-gnu/wine/i386-windows ||
     [ ! -f "$dest/usr/lib/i386-linux-gnu/wine/i386-windows/kernel32.dll" ]; then
    wow64_unavailable "$deb could not be unpacked"
    return 0
  fi
  mkdir -p "$dest/dlls"
  ln -s ../usr/lib/i386-linux-gnu/wine/i386-windows "$dest/dlls/i386-windows"
  ln -s "$unix" "$dest/dlls/x86_64-unix"
  rm -rf "$apt"
  echo "$ver" >"$dest/version"
  echo "deps: WoW64 DLLs of Wine $ver in $dest/dlls"
}
wow64_setup
