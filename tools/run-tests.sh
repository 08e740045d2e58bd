#!/bin/sh
# Builds Korva twice (plain and with address and undefined-behaviour
# sanitizers) and runs the whole test suite in both builds, headless.
set -eu
cd "$(dirname "$0")/.."
if [ "${KORVA_SKIP_DEPS:-0}" != 1 ]; then ./tools/install-deps.sh; fi
JOBS="$(nproc 2>/dev/null || echo 4)"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVA_TESTS=ON
cmake --build build -j "$JOBS"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVA_SANITIZE=ON -DKORVA_TESTS=ON
cmake --build build-asan -j "$JOBS"

# Anything that draws needs an X server; Mesa renders in software under Xvfb.
# Without -noreset the server resets whenever its last client leaves, and a
# test connecting during the reset is refused.
headless() {
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$@"
  else
    "$@"
  fi
}
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
headless ctest --test-dir build -j "$JOBS" --output-on-failure --timeout 300
headless ctest --test-dir build-asan -j "$JOBS" --output-on-failure --timeout 600
