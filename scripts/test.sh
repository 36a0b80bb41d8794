#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds, runs every test, then builds the
# core and device tests again with AddressSanitizer and UndefinedBehaviorSanitizer and runs them.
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
