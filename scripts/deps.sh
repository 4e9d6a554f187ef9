#!/usr/bin/env bash
# Installs what the build and the tests need, and nothing when all is there.
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for p in cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev \
         g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 \
         mingw-w64-x86-64-dev mingw-w64-i686-dev wine wine64 xvfb xauth imagemagick liblnk-utils file python3 procps psmisc \
         git openssl osslsigncode xdotool fonts-wine fonts-comic-neue fonts-arkpandora; do
  have_pkg "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "deps: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# The posix flavour of the MinGW compilers (std::thread, std::mutex in the standard library).
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  if [ ! -x "/usr/bin/$t-g++-posix" ]; then echo "deps: $t-g++-posix missing" >&2; exit 1; fi
done
