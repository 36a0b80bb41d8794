#!/usr/bin/env bash
# End-to-end: QV519 in a real X window, with a tray host, against a virtual keyboard.
#
# Starts Xvfb on a free display, trayer as the notification area and qv519-vkbd with one
# keyboard, then QV519 with a fresh data directory. Once the window shows and the keyboard has
# been read, clicks the effect field, the "Neon" row and Save, and checks through `dump` that the
# keyboard's key table now holds effect 2 (report byte 449). Saves a screenshot of the window.
# Then Cancel hides the window to the tray, a second start brings it back and exits, and the
# close button ends the program.
#
# Usage: config_app_e2e.sh QV519 QV519_VKBD ARTIFACT_DIR
set -euo pipefail

app_bin=$1
vkbd_bin=$2
artifacts=$3
source "$(dirname "$0")/e2e_lib.sh"
e2e_begin qv519-config-e2e

# --- X server and tray host -------------------------------------------------------------------
start_xvfb 1280x800x24

trayer --edge top --align right --widthtype pixel --width 64 --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)
tray_up() { xdotool search --class trayer >/dev/null 2>&1; }
wait_for "the tray host" tray_up

# --- Virtual keyboard -------------------------------------------------------------------------
socket="$work/vkbd.sock"
"$vkbd_bin" serve --socket "$socket" --keyboards 1 >"$work/vkbd.log" 2>&1 &
pids+=($!)
wait_for "the virtual keyboard server" grep -qs ready "$work/vkbd.log"
vkbd() { "$vkbd_bin" --socket "$socket" "$@"; }

# --- The configuration program ----------------------------------------------------------------
data="$work/data"
runtime="$work/runtime"
mkdir -p "$data" "$work/config"
mkdir -m 700 "$runtime"
QV519_DATA_DIR="$data" QV519_HID="virtual:$socket" XDG_RUNTIME_DIR="$runtime" \
  XDG_CONFIG_HOME="$work/config" "$app_bin" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

window=""
find_window() {
  window=$(xdotool search --onlyvisible --name '^QV519 RGB Gaming Keyboard$' 2>/dev/null |
    head -n 1) && [ -n "$window" ]
}
wait_for "the main window" find_window

# The start-up reader has read the key table, the six macro pages and the DIY page.
read_done() {
  vkbd dump 1 >"$work/dump.json" || return 1
  [ "$(grep -o '"dir":"get","report":4' "$work/dump.json" | wc -l)" -ge 7 ]
}
wait_for "the start-up read" read_done
sleep 0.5
[ -f "$data/keymap.bin" ] || fail "start-up wrote no keymap.bin"

# --- Effect "Neon", then Save -----------------------------------------------------------------
vkbd clear-log 1
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.3; }
click 100 165 # the effect field opens the list
click 100 203 # its second row, "Neon"
click 950 620 # Save

key_table_effect() {
  vkbd dump 1 >"$work/dump.json" || return 1
  local table
  table=$(grep -o '"keyTable":"[0-9a-f]*"' "$work/dump.json" | cut -d'"' -f4)
  [ "${#table}" -eq 2050 ] || return 1
  echo "${table:$((449 * 2)):2}"
}
saved() { [ "$(key_table_effect)" = "02" ]; }
wait_for "the key table with effect 2" saved
grep -q '"dir":"set","report":6' "$work/dump.json" || fail "Save sent no key table"

sleep 0.3
import -window "$window" "$artifacts/config_app_e2e.png"

# --- Cancel hides to the tray; a second start brings the window back --------------------------
click 890 620
hidden() { ! xdotool search --onlyvisible --name '^QV519 RGB Gaming Keyboard$' >/dev/null 2>&1; }
wait_for "Cancel to hide the window to the tray" hidden
QV519_DATA_DIR="$data" QV519_HID="virtual:$socket" XDG_RUNTIME_DIR="$runtime" \
  XDG_CONFIG_HOME="$work/config" timeout 20 "$app_bin" >"$work/second.log" 2>&1 ||
  fail "the second start did not exit cleanly"
wait_for "the second start to show the first window" find_window
kill -0 "$app_pid" 2>/dev/null || fail "the first copy ended"

# --- The close button ends the program --------------------------------------------------------
click 986 12
exited() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for "the program to end after the close button" exited
echo "PASS: effect 2 saved to the keyboard, tray hide and second start, close; screenshot" \
  "$artifacts/config_app_e2e.png"
