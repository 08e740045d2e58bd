#!/bin/sh
# Builds Korva three times (plain, with address and undefined-behaviour
# sanitizers, and as 32-bit x86 where the machine can) and runs the whole
# test suite in each build, headless.
set -eu
cd "$(dirname "$0")/.."
if [ "${KORVA_SKIP_DEPS:-0}" != 1 ]; then ./tools/install-deps.sh --32bit; fi
JOBS="$(nproc 2>/dev/null || echo 4)"

# The benchmarks are built (not run) so that they keep building.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVA_TESTS=ON -DKORVA_BENCH=ON
cmake --build build -j "$JOBS"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVA_SANITIZE=ON -DKORVA_TESTS=ON
cmake --build build-asan -j "$JOBS"

# The 32-bit build needs the multilib compiler and the i386 libraries.
BUILD_32=0
if [ "${KORVA_SKIP_32:-0}" != 1 ] && [ -d /usr/lib/i386-linux-gnu/cmake/GTest ] &&
   echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
  BUILD_32=1
  cmake -S . -B build-32 -DCMAKE_TOOLCHAIN_FILE=cmake/i386-linux.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVA_TESTS=ON
  cmake --build build-32 -j "$JOBS"
else
  echo "run-tests: no 32-bit x86 toolchain and libraries here; the 32-bit build is skipped"
fi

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
# A suite that drew nothing must not pass: without a display the drawing
# tests fail instead of skipping, and any test that skipped for another
# reason fails the run too.
export KORVA_REQUIRE_DISPLAY=1
run_suite() {
  dir="$1"
  timeout="$2"
  log="$dir/ctest-output.log"
  { rc=0
    headless ctest --test-dir "$dir" -j "$JOBS" --output-on-failure --timeout "$timeout" || rc=$?
    echo "$rc" >"$log.status"; } 2>&1 | tee "$log"
  if [ "$(cat "$log.status")" != 0 ]; then exit 1; fi
  if grep -q "tests did not run" "$log"; then
    echo "run-tests: tests were skipped in $dir; every test must run here" >&2
    exit 1
  fi
}
run_suite build 300
run_suite build-asan 600
if [ "$BUILD_32" = 1 ]; then run_suite build-32 300; fi
