#!/usr/bin/env bash
# Builds and starts the configuration program. With a QV519 keyboard plugged in (and read-write
# access to its hidraw node) it talks to that keyboard; otherwise it starts the virtual keyboard
# and runs against it. QV519_HID=hidapi forces the real keyboard path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" "$root/build"
bin="$root/build/bin"

keyboard_present() {
  local uevent
  for uevent in /sys/class/hidraw/hidraw*/device/uevent; do
    [ -e "$uevent" ] || continue
    if grep -qiE 'HID_ID=0003:0000(1C4F:00005CC4|1B80:0000B51D)' "$uevent"; then
      return 0
    fi
  done
  return 1
}

if [ -z "${QV519_HID:-}" ] && ! keyboard_present; then
  runtime=${XDG_RUNTIME_DIR:-/tmp}
  socket="$runtime/qv519-vkbd-$$.sock"
  echo "No QV519 keyboard is plugged in: starting the virtual keyboard on $socket"
  "$bin/qv519-vkbd" serve --socket "$socket" --keyboards 1 >/dev/null &
  server=$!
  trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    [ -S "$socket" ] && break
    sleep 0.1
  done
  export QV519_HID="virtual:$socket"
  echo "Control it with: $bin/qv519-vkbd --socket $socket list|press|unplug|replug|dump ..."
fi

"$bin/QV519" "$@"
