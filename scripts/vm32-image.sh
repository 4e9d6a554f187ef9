# The recipe of the vm32 layer's guest (sourced by scripts/vm32.sh): what
# goes into the image and what its first boot does. The image cache is keyed
# by this file (with scripts/wine-look.reg and scripts/wine-bench.sh): a
# change here makes a new image on the next run.

SUITE=bookworm
# What runs in the guest: Wine in both widths, a display and xdotool for the
# end-to-end harness, ctest for the Windows tests, the fonts of the look.
PACKAGES=(linux-image-amd64 initramfs-tools kmod
          wine wine64 wine32:i386 libwine:i386
          xvfb xauth xfonts-base xdotool imagemagick
          python3 cmake procps psmisc file liblnk-utils
          fonts-wine fonts-comic-neue fonts-arkpandora)

# The guest's first process: mounts what it needs, the shared folders named
# on the kernel command line (zd.share=TAG:PATH,...), runs zd.script with
# bash, writes its exit status to zd.rc and powers the machine off.
guest_init() {
  cat <<'EOF'
#!/bin/bash
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb
mount -t proc proc /proc 2>/dev/null
mount -t sysfs sys /sys 2>/dev/null
mount -t devtmpfs dev /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
hostname zd-vm32
modprobe -q 9pnet_virtio; modprobe -q 9p
script="" rc=""
for arg in $(cat /proc/cmdline); do
  case "$arg" in
    zd.share=*)
      IFS=, read -ra shares <<<"${arg#zd.share=}"
      for s in "${shares[@]}"; do
        mkdir -p "${s#*:}"
        mount -t 9p -o trans=virtio,version=9p2000.L,msize=512000,cache=mmap "${s%%:*}" "${s#*:}" ||
          echo "zd-init: cannot mount ${s%%:*} on ${s#*:}"
      done ;;
    zd.script=*) script=${arg#zd.script=} ;;
    zd.rc=*) rc=${arg#zd.rc=} ;;
  esac
done
echo "zd-init: up after $(cut -d' ' -f1 /proc/uptime) s"
status=1
if [ -f "$script" ]; then
  bash "$script" </dev/null
  status=$?
else
  echo "zd-init: no script $script"
fi
[ -z "$rc" ] || echo "$status" >"$rc"
sync
for s in $(awk '$3 == "9p" {print $2}' /proc/mounts); do umount "$s" 2>/dev/null; done
mount -o remount,ro / 2>/dev/null
echo o >/proc/sysrq-trigger
sleep 30
EOF
}

# The first boot's script: the Wine prefix that every run starts from, made
# with the look of the Wine test bench, kept in the image.
prefix_script() {
  cat <<EOF
set -e
. "$ROOT/scripts/wine-bench.sh"
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES='mscoree,mshtml=' WINEPREFIX=/var/lib/zd-vm32/prefix
Xvfb :9 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=\$!
export DISPLAY=:9
mkdir -p /var/lib/zd-vm32
wineboot -i >/var/lib/zd-vm32/wineboot.log 2>&1 || true
wineserver -w
test -f "\$WINEPREFIX/system.reg"
test -f "\$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll"
bench_look
wineserver -w
kill \$xvfb
echo "prefix made"
EOF
}
