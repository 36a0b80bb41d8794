#!/usr/bin/env bash
# The real kernel path: boots Debian's current kernel under QEMU with an initramfs holding the
# guest test, which drives the emulator on uhid through the production hidapi backend and the
# kernel's hidraw. Passes when the guest's checks pass and its transfer log equals, byte for
# byte, the same sequence's log on the in-process emulator.
#
# Usage: guest-test.sh --guest-test BIN --vkbd-uhid BIN --work DIR
#   BIN    qv519-guest-test and qv519-vkbd-uhid from the build tree
#   DIR    scratch directory (initramfs, console log, the two transfer logs)
# Environment:
#   QV519_GUEST_CACHE    where the kernel package and what is extracted from it are kept
#                        (default: ${XDG_CACHE_HOME:-~/.cache}/qv519/guest)
#   QV519_GUEST_TIMEOUT  hard limit on the virtual machine's run, in seconds (default 180)
# The kernel comes from Debian's package registry through apt (scripts/setup.sh installs QEMU
# and busybox-static); nothing else is downloaded.
set -euo pipefail

fail() {
  echo "guest-test: FAIL: $*" >&2
  exit 1
}

guest_test="" vkbd_uhid="" work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --guest-test) guest_test=${2:-}; shift 2 ;;
    --vkbd-uhid) vkbd_uhid=${2:-}; shift 2 ;;
    --work) work=${2:-}; shift 2 ;;
    *) echo "usage: $0 --guest-test BIN --vkbd-uhid BIN --work DIR" >&2; exit 2 ;;
  esac
done
[ -x "$guest_test" ] && [ -x "$vkbd_uhid" ] && [ -n "$work" ] ||
  { echo "usage: $0 --guest-test BIN --vkbd-uhid BIN --work DIR" >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
cache=${QV519_GUEST_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/qv519/guest}
limit=${QV519_GUEST_TIMEOUT:-180}
busybox=/bin/busybox

for tool in apt-cache apt-get dpkg-deb qemu-system-x86_64 xz ldd timeout grep flock; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs what this needs)"
done
if [ ! -x "$busybox" ] || ldd "$busybox" >/dev/null 2>&1; then
  fail "$busybox is not a static busybox (scripts/setup.sh installs busybox-static)"
fi

started=$(date +%s)
mkdir -p "$cache" "$work"

# --- The kernel: the package that linux-image-amd64 depends on now ----------------------------
# One fetch and extraction at a time per cache, however many runs share it.
exec 9>"$cache/.lock"
flock 9

# Sets pkg, version and deb (empty when the package is not in the cache).
resolve() {
  pkg=$(apt-cache depends linux-image-amd64 2>/dev/null |
    awk '/Depends: linux-image-[0-9]/ && !seen { print $2; seen = 1 }')
  version=""
  if [ -n "$pkg" ]; then
    version=$(apt-cache policy "$pkg" | awk '/Candidate:/ && !seen { print $2; seen = 1 }')
  fi
  deb=""
  if [ -n "$version" ] && [ "$version" != "(none)" ]; then
    deb=$(find "$cache" -maxdepth 1 -name "${pkg}_${version//:/%3a}_*.deb" -print -quit)
  fi
}
download() {
  [ -n "$pkg" ] && [ -n "$version" ] && [ "$version" != "(none)" ] || return 1
  echo "guest-test: downloading $pkg $version"
  (cd "$cache" && apt-get download -q "$pkg=$version" 2>&1 |
    grep -v '^W: Download is performed unsandboxed' || true)
  deb=$(find "$cache" -maxdepth 1 -name "${pkg}_${version//:/%3a}_*.deb" -print -quit)
  [ -n "$deb" ]
}
resolve
if [ -z "$deb" ] && ! download; then
  # Package lists that are missing or older than the archive (which keeps only the newest
  # kernel): refresh them once, as root can.
  [ "$(id -u)" -eq 0 ] || fail "cannot fetch the kernel package ${pkg:-linux-image-amd64} (run apt-get update)"
  echo "guest-test: refreshing the package lists"
  apt-get update -qq || fail "apt-get update failed"
  resolve
  [ -n "$deb" ] || download || fail "cannot fetch the kernel package ${pkg:-linux-image-amd64}"
fi
# Only the current kernel is kept.
find "$cache" -maxdepth 1 -name 'linux-image-*.deb' ! -path "$deb" -delete
find "$cache" -mindepth 1 -maxdepth 1 -type d -name 'linux-image-*' ! -name "${pkg}_$version" \
  -exec rm -rf {} +

# vmlinux (booted directly: decompressing vmlinuz under TCG takes far longer) and the three
# modules, extracted once per package.
kernel="$cache/${pkg}_$version"
if [ ! -f "$kernel/vmlinux" ]; then
  tmp=$(mktemp -d "$cache/extract.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$tmp" --wildcards './boot/vmlinuz-*' \
    './lib/modules/*/kernel/drivers/hid/hid.ko*' \
    './lib/modules/*/kernel/drivers/hid/hid-generic.ko*' \
    './lib/modules/*/kernel/drivers/hid/uhid.ko*' ||
    { rm -f "$deb"; fail "$deb is damaged or holds no vmlinuz and HID modules (removed)"; }
  mkdir -p "$tmp/out"
  for module in hid hid-generic uhid; do
    found=$(find "$tmp/lib" -name "$module.ko*" -print -quit)
    [ -n "$found" ] || fail "$module.ko is not in $deb"
    case "$found" in
      *.xz) xz -dc "$found" >"$tmp/out/$module.ko" ;;
      *) cp "$found" "$tmp/out/$module.ko" ;;
    esac
  done
  vmlinuz=$(find "$tmp/boot" -name 'vmlinuz-*' -print -quit)
  # The compressed kernel inside vmlinuz is an xz stream: try each xz header until one
  # decompresses to an ELF file.
  for offset in $(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "$vmlinuz" | cut -d: -f1); do
    tail -c +$((offset + 1)) "$vmlinuz" | xz -dc --single-stream >"$tmp/out/vmlinux" 2>/dev/null || true
    if [ "$(head -c 4 "$tmp/out/vmlinux" | od -An -tx1 | tr -d ' ')" = "7f454c46" ]; then
      break
    fi
    rm -f "$tmp/out/vmlinux"
  done
  [ -f "$tmp/out/vmlinux" ] || fail "no xz-compressed ELF kernel found in $vmlinuz"
  rm -rf "$kernel"
  mv "$tmp/out" "$kernel"
  rm -rf "$tmp"
  trap - EXIT
fi
flock -u 9

# --- The initramfs: busybox, the two programs, their libraries, the modules, /init -----------
fsroot="$work/root"
rm -rf "$fsroot"
mkdir -p "$fsroot"/{bin,proc,sys,dev,tmp,lib/modules}
cp "$busybox" "$fsroot/bin/busybox"
cp "$kernel"/{hid,hid-generic,uhid}.ko "$fsroot/lib/modules/"
cp "$root/tests/guest/init" "$fsroot/init"
chmod 755 "$fsroot/init"
for program in "$guest_test" "$vkbd_uhid"; do
  target="$fsroot/bin/$(basename "$program")"
  # Debug information is of no use in the guest and would only slow the boot.
  strip --strip-debug -o "$target" "$program" 2>/dev/null || cp "$program" "$target"
  # Each library at the path the dynamic loader looks in.
  ldd "$program" | awk '/=> \// { print $3 } /^[ \t]*\/[^ ]+ \(/ { print $1 }' |
    while read -r lib; do
      mkdir -p "$fsroot$(dirname "$lib")"
      [ -f "$fsroot$lib" ] || cp -L "$lib" "$fsroot$lib"
    done
done
(cd "$fsroot" && find . | "$busybox" cpio -o -H newc 2>/dev/null) >"$work/initramfs.cpio"
rm -rf "$fsroot"

# --- The expected log: the same sequence on the in-process emulator --------------------------
"$guest_test" --emulator >"$work/host.out" ||
  fail "the sequence fails on the in-process emulator: $(grep -m 3 'QV519-GUEST-FAIL' "$work/host.out")"
grep '^QV519-GUEST-LOG ' "$work/host.out" >"$work/host.log"

# --- The run -------------------------------------------------------------------------------
booted=$(date +%s)
set +e
timeout -k 5 "$limit" qemu-system-x86_64 -accel tcg -M pc -m 512 -nographic -no-reboot \
  -nic none -kernel "$kernel/vmlinux" -initrd "$work/initramfs.cpio" \
  -append 'console=ttyS0 quiet panic=-1 mitigations=off' \
  -device isa-debug-exit,iobase=0xf4,iosize=0x04 </dev/null >"$work/console.raw" 2>&1
status=$?
set -e
ended=$(date +%s)
tr -d '\r' <"$work/console.raw" >"$work/console.log"
# The firmware's last words share the first line.
grep -o 'QV519-GUEST-LOG .*' "$work/console.log" >"$work/guest.log" || true

show_console() {
  echo "--- the guest's verdict ---" >&2
  grep -o 'QV519-GUEST-\(FAIL\|RESULT\) .*' "$work/console.log" | cut -c 1-200 >&2 || true
  echo "--- the end of the guest's console ($work/console.log) ---" >&2
  grep -v 'QV519-GUEST-' "$work/console.log" | cut -c 1-160 | tail -n 25 >&2
}
case "$status" in
  1) ;;  # the guest wrote 0: its checks passed
  3) show_console; fail "the guest's checks failed" ;;
  124 | 137) show_console; fail "the guest did not finish within ${limit} s" ;;
  0) show_console; fail "the guest ended without a verdict (kernel panic or early power-off)" ;;
  *) show_console; fail "QEMU ended with status $status" ;;
esac
grep -q 'QV519-GUEST-RESULT PASS' "$work/console.log" ||
  { show_console; fail "the guest reported no PASS"; }
if ! cmp -s "$work/host.log" "$work/guest.log"; then
  echo "--- first differences, in-process emulator (<) against the guest (>), cut ---" >&2
  diff "$work/host.log" "$work/guest.log" | cut -c 1-160 | head -n 20 >&2 || true
  fail "the guest's transfers differ from the in-process emulator's ($work/host.log, $work/guest.log)"
fi

echo "guest-test: PASS: $(wc -l <"$work/guest.log") transfers identical to the in-process" \
  "emulator's; kernel $pkg $version; virtual machine $((ended - booted)) s, whole run" \
  "$((ended - started)) s"
