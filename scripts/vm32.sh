#!/usr/bin/env bash
# The emulated x86-64 machine of the vm32 test layer: a Debian bookworm guest
# (amd64 with i386 added) whose Wine runs 32-bit Windows programs under
# WoW64, as 64-bit Windows runs the shipped i686 program. Made only from
# Debian's packages, run by QEMU's software CPU (TCG): it needs no
# virtualisation support and runs where the host's own kernel cannot run
# 32-bit code.
#
#   scripts/vm32.sh image    makes the guest unless the cache holds it for
#                            these inputs; prints the folder that holds
#                            vmlinuz, initrd.img and root.img
#   scripts/vm32.sh run SCRIPT [LOG]
#                            boots that guest once (its disk copy-on-write:
#                            the cached image stays as it is), runs SCRIPT
#                            with bash inside it and exits with its status;
#                            the guest's console goes to LOG (default: stdout)
#   scripts/vm32.sh check    exits 0 when the image can be made here, else
#                            prints the reason and exits 1
#
# The guest sees the work tree (and ZD_BUILD_ROOT, when it lies elsewhere) at
# the same absolute paths, over 9p: build outputs are used in place and logs
# and screenshots written there land on the host.
#
# The image (root file system by mmdebstrap, ext4 by mkfs.ext4 -d, no loop
# mount, no root file system mounted on the host) is cached in
# ZD_VM32_CACHE (default /var/cache/zd-vm32) under a key made of this
# script, scripts/wine-look.reg and scripts/wine-bench.sh: a later run on the
# same machine reuses it. Its first boot makes the Wine prefix that every
# run starts from (wineboot with the look of scripts/wine-bench.sh) and
# stores it in the image, so that cost, too, is paid once per image.
#
# Environment: ZD_VM32_CACHE; ZD_VM32_MIRROR (default
# http://deb.debian.org/debian); ZD_VM32_TIMEOUT (seconds a run may take,
# default 3600); ZD_VM32_CPUS (emulated CPUs, default one per host core, at
# most 4).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CACHE=${ZD_VM32_CACHE:-/var/cache/zd-vm32}
MIRROR=${ZD_VM32_MIRROR:-http://deb.debian.org/debian}
log() { echo "vm32: $*" >&2; }

# shellcheck source=scripts/vm32-image.sh
. "$ROOT/scripts/vm32-image.sh"

key() {
  { cat "$ROOT/scripts/vm32-image.sh" "$ROOT/scripts/wine-look.reg" "$ROOT/scripts/wine-bench.sh"; uname -m; } |
    sha256sum | cut -c1-16
}

reason_unavailable() {
  [ "$(uname -m)" = x86_64 ] || { echo "the host is $(uname -m), not x86_64"; return; }
  command -v qemu-system-x86_64 >/dev/null || { echo "no qemu-system-x86_64 (package qemu-system-x86)"; return; }
  command -v mmdebstrap >/dev/null || { echo "no mmdebstrap"; return; }
  command -v mkfs.ext4 >/dev/null || { echo "no mkfs.ext4 (package e2fsprogs)"; return; }
  [ "$(id -u)" = 0 ] || { echo "making the guest's root file system needs root"; return; }
}

make_image() {
  local k dest tmp
  k=$(key)
  dest="$CACHE/$k"
  if [ -f "$dest/ready" ]; then
    echo "$dest"
    return 0
  fi
  local why
  why=$(reason_unavailable)
  if [ -n "$why" ]; then log "$why"; return 3; fi
  mkdir -p "$CACHE"
  exec 8>"$CACHE/lock"
  flock 8
  if [ -f "$dest/ready" ]; then echo "$dest"; return 0; fi
  # Earlier keys' images: only one is kept.
  find "$CACHE" -mindepth 1 -maxdepth 1 -type d ! -name "$k" -exec rm -rf {} +
  tmp="$CACHE/$k.tmp"
  rm -rf "$tmp"
  mkdir -p "$tmp"
  local t=$SECONDS
  log "making the guest's root file system (mmdebstrap, Debian $SUITE, amd64+i386)"
  local inc
  inc=$(IFS=,; echo "${PACKAGES[*]}")
  # The initramfs holds only what finds the root disk; 9p comes from the root.
  if ! mmdebstrap --variant=minbase --architectures=amd64,i386 --include="$inc" \
      --aptopt='APT::Install-Recommends "false"' --dpkgopt='path-exclude=/usr/share/doc/*' \
      --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/locale/*' \
      --setup-hook='mkdir -p "$1/etc/initramfs-tools/conf.d"; printf "MODULES=list\nCOMPRESS=gzip\n" >"$1/etc/initramfs-tools/conf.d/zd.conf"; printf "virtio_pci\nvirtio_blk\next4\n" >"$1/etc/initramfs-tools/modules"' \
      "$SUITE" "$tmp/root" "deb $MIRROR $SUITE main" "deb $MIRROR $SUITE-updates main" \
      >"$tmp/mmdebstrap.log" 2>&1; then
    log "mmdebstrap failed (see $tmp/mmdebstrap.log):"
    tail -n 20 "$tmp/mmdebstrap.log" >&2
    return 4
  fi
  log "root file system in $((SECONDS - t)) s ($(du -sh "$tmp/root" | cut -f1))"
  local r="$tmp/root"
  cp "$(ls "$r"/boot/vmlinuz-* | tail -n1)" "$tmp/vmlinuz"
  cp "$(ls "$r"/boot/initrd.img-* | tail -n1)" "$tmp/initrd.img"
  rm -f "$r"/boot/initrd.img-*
  guest_init >"$r/usr/local/sbin/zd-init"
  chmod 755 "$r/usr/local/sbin/zd-init"
  printf '127.0.0.1 localhost\n127.0.1.1 zd-vm32\n' >"$r/etc/hosts"
  echo zd-vm32 >"$r/etc/hostname"
  rm -rf "$r"/var/cache/apt/archives/*.deb "$r"/var/lib/apt/lists/*
  local mb
  mb=$(du -sm "$r" | cut -f1)
  # Room for the Wine prefix and the tests' writes (copy-on-write per run).
  mkfs.ext4 -q -F -L zd-vm32 -d "$r" "$tmp/root.img" "$((mb + 3072))M" >"$tmp/mkfs.log" 2>&1 ||
    { log "mkfs.ext4 failed (see $tmp/mkfs.log)"; return 4; }
  rm -rf "$r"
  log "image in $((SECONDS - t)) s"
  # The first boot makes the prefix and keeps it in the image.
  t=$SECONDS
  local script="$tmp/prefix.sh"
  prefix_script >"$script"
  log "first boot: the Wine prefix"
  if ! boot "$tmp" "$script" "$tmp/prefix.console" writable; then
    log "the prefix was not made (see $tmp/prefix.console):"
    tail -n 20 "$tmp/prefix.console" >&2
    return 4
  fi
  log "prefix in $((SECONDS - t)) s"
  touch "$tmp/ready"
  mv "$tmp" "$dest"
  echo "$dest"
}

# boot IMAGEDIR SCRIPT LOG [writable]
boot() {
  local dir=$1 script=$2 log=$3 mode=${4:-snapshot}
  local shares="zd0:$ROOT" virtfs=(-virtfs "local,path=$ROOT,mount_tag=zd0,security_model=none,multidevs=remap")
  local n=1 p
  for p in "$(dirname "$script")" ${ZD_BUILD_ROOT:+"$ZD_BUILD_ROOT"}; do
    case "$p/" in "$ROOT"/*) continue ;; esac
    shares+=",zd$n:$p"
    virtfs+=(-virtfs "local,path=$p,mount_tag=zd$n,security_model=none,multidevs=remap")
    n=$((n + 1))
  done
  local rc="$(dirname "$script")/.vm32-rc.$$"
  rm -f "$rc"
  local drive="file=$dir/root.img,format=raw,if=virtio"
  [ "$mode" = writable ] || drive+=",snapshot=on"
  # One emulated CPU per host core (at most 4), each a thread of QEMU's
  # software CPU: the layer runs last, alone.
  local cpus=${ZD_VM32_CPUS:-$(nproc)}
  [ "$cpus" -le 4 ] || cpus=4
  timeout "${ZD_VM32_TIMEOUT:-3600}" qemu-system-x86_64 -accel tcg,thread=multi -cpu max,-smap -smp "$cpus" -m 3072 \
    -display none -monitor none -serial stdio -no-reboot -nic none \
    -kernel "$dir/vmlinuz" -initrd "$dir/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 quiet loglevel=3 panic=-1 init=/usr/local/sbin/zd-init zd.share=$shares zd.script=$script zd.rc=$rc" \
    -drive "$drive" "${virtfs[@]}" </dev/null >"$log" 2>&1 || true
  local status
  status=$(cat "$rc" 2>/dev/null || echo 125)
  rm -f "$rc"
  return "$status"
}

case "${1:-}" in
  check)
    why=$(reason_unavailable)
    [ -z "$why" ] || { echo "$why"; exit 1; }
    ;;
  image)
    make_image
    ;;
  run)
    script=${2:?usage: scripts/vm32.sh run SCRIPT [LOG]}
    script=$(cd "$(dirname "$script")" && pwd)/$(basename "$script")
    dir=$(make_image)
    boot "$dir" "$script" "${3:-/dev/stdout}"
    ;;
  *)
    echo "usage: scripts/vm32.sh image | run SCRIPT [LOG] | check" >&2
    exit 2
    ;;
esac
