#!/usr/bin/env bash
# The engine tests with the SSE2/AVX paths compiled out: the plain loops that
# processors without those instructions run. Builds only the engine library
# and its tests (no JUCE).
set -euo pipefail
dir="$BUILD_DIR-novec"
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DVELMORA_VECTOR_PATHS=OFF \
    -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$JOBS" --target velmora_engine_tests
ctest --test-dir "$dir" --output-on-failure --parallel "$JOBS" -R '^engine\.'
