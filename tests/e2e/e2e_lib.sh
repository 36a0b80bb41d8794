# Shared by the end-to-end scripts: a work directory, processes ended in reverse order on exit
# (with their logs shown when the test failed), polling against one deadline, and an X server on
# a display it picks itself. Source it after `set -euo pipefail`.
#
#   e2e_begin NAME     work directory, clean-up trap, deadline (QV519_E2E_DEADLINE, 90 s)
#   start_xvfb SCREEN  Xvfb with SCREEN (for example 1280x800x24); exports DISPLAY

e2e_begin() {
  deadline_s=${QV519_E2E_DEADLINE:-90}
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  pids=()
  start=$SECONDS
  trap e2e_cleanup EXIT
}

e2e_cleanup() {
  local status=$?
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$status" -ne 0 ]; then
    for log in "$work"/*.log; do
      [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }
    done
  fi
  rm -rf "$work"
  exit "$status"
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls a command until it succeeds; fails the test when the overall deadline passes.
wait_for() {
  local what=$1
  shift
  until "$@"; do
    if ((SECONDS - start > deadline_s)); then
      fail "timed out waiting for $what"
    fi
    sleep 0.2
  done
}

start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  wait_for "Xvfb" test -s "$work/display"
  local display_number
  display_number=$(tr -d '[:space:]' <"$work/display")
  export DISPLAY=":$display_number"
}
