#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, runs every test, then builds the
# core and device tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them,
# and the threaded tests (burn workers, key listener, device events) under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

bash "$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ "${QV519_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== core and device tests under ASan and UBSan =="
  bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQV519_SANITIZE=ON \
    -DQV519_CORE_ONLY=ON -DQV519_BENCH=OFF
  (cd "$root/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$jobs" -L 'core|device' --timeout 600)
fi

if [ "${QV519_SKIP_SANITIZERS:-0}" != "1" ]; then
  echo "== threaded tests under TSan =="
  tsan_dir="$root/build-tsan"
  if [ ! -f "$tsan_dir/build.ninja" ]; then
    cmake -S "$root" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV519_CORE_ONLY=ON \
      -DQV519_BENCH=OFF -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
  fi
  cmake --build "$tsan_dir" -j "$jobs" --target burn_slots_tests device_events_tests
  (cd "$tsan_dir" && TSAN_OPTIONS=halt_on_error=1 \
    ctest --output-on-failure -j "$jobs" -R '^(BurnSlotsTest|SkipReservedSerial|Cases/BurnFailureTest|UiCall|KeyListenerTest|MergeDeviceSettings|DeviceEventsTest)\.' \
      --timeout 600 || exit 1)
fi
