#!/usr/bin/env bash
# AddressSanitizer with UndefinedBehaviorSanitizer over the engine, unit,
# realtime and render tests; any report fails the run. Builds only those
# programs (and the renderer the render tests run).
set -euo pipefail
dir="$BUILD_DIR-asan"
# -O1, no debug info: the sanitizers' usual setting, and the quickest build
# of the JUCE modules that these programs link.
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 \
    -DVELMORA_SANITIZE=address -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$JOBS" \
    --target velmora_engine_tests velmora_tests velmora_realtime_tests velmora_render_tests velmora-render
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
# The stress sessions run 5 s of audio per rate here instead of a minute,
# the rate bridge's long runs 5 s instead of 20.
export VELMORA_STRESS_SECONDS="${VELMORA_STRESS_SECONDS:-5}"
export VELMORA_LONG_RUN_SECONDS="${VELMORA_LONG_RUN_SECONDS:-5}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# The demo render (two whole demos, 3 minutes here) runs in the main build;
# the renderer's own cases cover its code under the sanitizers.
ctest --test-dir "$dir" --output-on-failure --parallel "$JOBS" -E '^((host|window|daw)\.|Demo\.)'
