#!/usr/bin/env bash
# End-to-end: QV519_Update in a real X window burns two virtual keyboards.
#
# Starts Xvfb on a free display and qv519-vkbd with two keyboards in normal mode, writes a
# config.ini naming a HEX file into a fresh data directory, starts QV519_Update, waits until it
# has switched both keyboards into their boot loader and attached them, clicks Update, waits
# for both burns, and checks through `dump` that each flash holds the image and that each
# information block carries the sensor code and its own serial number. Saves a screenshot.
#
# Usage: update_burn_e2e.sh QV519_UPDATE QV519_VKBD ARTIFACT_DIR
set -euo pipefail

app_bin=$1
vkbd_bin=$2
artifacts=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin qv519-e2e

# --- X server on a display it picks itself ---------------------------------------------------
start_xvfb 1024x768x24

# --- Virtual keyboards ------------------------------------------------------------------------
socket="$work/vkbd.sock"
"$vkbd_bin" serve --socket "$socket" --keyboards 2 >"$work/vkbd.log" 2>&1 &
pids+=($!)
wait_for "the virtual keyboard server" grep -qs ready "$work/vkbd.log"
vkbd() { "$vkbd_bin" --socket "$socket" "$@"; }

# --- Firmware and config.ini ------------------------------------------------------------------
data="$work/data"
mkdir -p "$data"
# 20000 bytes: 10 blocks, the last one padded. A fixed pattern, so failures reproduce.
perl -e 'print pack("C*", map { ($_ * 7 + ($_ >> 8) + 1) & 0xFF } 0 .. 19999)' >"$work/image.bin"
objcopy -I binary -O ihex "$work/image.bin" "$data/kb.hex"
image_hex=$(od -An -v -tx1 "$work/image.bin" | tr -d ' \n')
cat >"$data/config.ini" <<EOF
[Firmware]
Path=$data/kb.hex
[Device]
Model=QV519 end-to-end
Serial number=0100
sensor direct=1
EOF

# --- The update program -----------------------------------------------------------------------
QV519_DATA_DIR="$data" QV519_HID="virtual:$socket" "$app_bin" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

window=""
find_window() { window=$(xdotool search --name '^QV519 Update$' 2>/dev/null | head -n 1) && [ -n "$window" ]; }
wait_for "the update window" find_window
[ -f "$data/kb.bin" ] || fail "start-up did not convert kb.hex into kb.bin"

# Attached: in boot mode, and the program has read the burn counter (05 52 F0 FC 04 00).
attached() {
  local id
  for id in 1 2; do
    vkbd dump "$id" >"$work/dump$id.json" || return 1
    grep -q '"mode":"boot"' "$work/dump$id.json" || return 1
    grep -q '"hex":"0552f0fc0400"' "$work/dump$id.json" || return 1
  done
}
wait_for "both keyboards to be attached" attached

# --- Update -----------------------------------------------------------------------------------
# The Update button sits at (463, 290), 140 x 40, in the window.
xdotool mousemove --window "$window" 533 310 click 1

finished() {
  local id
  for id in 1 2; do
    vkbd dump "$id" >"$work/dump$id.json" || return 1
    grep -q '"finished":true' "$work/dump$id.json" || return 1
  done
}
wait_for "both burns to finish" finished

# Slot 1's square at (26, 90) turns green once its worker has reported.
square_green() {
  import -window "$window" "$work/window.png" 2>/dev/null || return 1
  convert "$work/window.png" -crop 1x1+40+100 txt:- 2>/dev/null | grep -q '#00FF00'
}
wait_for "the status square to turn green" square_green
import -window root "$artifacts/update_e2e.png"

# --- Flash and information blocks -------------------------------------------------------------
serials=()
for id in 1 2; do
  flash=$(grep -o '"flash":"[0-9a-f]*"' "$work/dump$id.json" | cut -d'"' -f4)
  [ "${#flash}" -eq $((0x10000 * 2)) ] || fail "keyboard $id: no 64 KiB flash in its dump"
  [ "${flash:0:${#image_hex}}" = "$image_hex" ] || fail "keyboard $id: flash differs from the image"
  info=${flash:$((0xFF80 * 2)):16}
  # Bytes 0-3 kept as found, sensor code 2 (direction 1), 00, serial high byte first.
  [ "${info:8:4}" = "0200" ] || fail "keyboard $id: information block $info lacks sensor code 2"
  serials+=("${info:12:4}")
done
printf '%s\n' "${serials[@]}" | sort | tr '\n' ' ' | grep -qx '0064 0065 ' ||
  fail "serial numbers ${serials[*]}, expected 0064 and 0065 (100 and 101)"

# --- Exit -------------------------------------------------------------------------------------
# Exit is enabled once the workers report idle; a click before that is ignored.
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
click_exit() {
  xdotool mousemove --window "$window" 533 360 click 1 2>/dev/null || true
  sleep 0.5
  exited
}
wait_for "the program to end after Exit" click_exit
echo "PASS: both keyboards burned, serials ${serials[*]}; screenshot $artifacts/update_e2e.png"
