#!/bin/sh
# Builds Korva, writes the sample game into ./sample and runs the engine on it.
# Extra arguments go to the engine (for example "+map start").
set -eu
cd "$(dirname "$0")/.."
if [ "${KORVA_SKIP_DEPS:-0}" != 1 ]; then ./tools/install-deps.sh; fi
JOBS="$(nproc 2>/dev/null || echo 4)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$JOBS" --target engine-gles2 engine-gles1 korva-mkgame
./build/tools/korva-mkgame sample
exec ./build/engine-gles2 -basedir sample "$@"
