#!/usr/bin/env bash
# AddressSanitizer with UndefinedBehaviorSanitizer over the engine, unit,
# realtime and render tests; any report fails the run. Builds only those
# programs (and the renderer the render tests run).
set -euo pipefail
dir="$BUILD_DIR-asan"
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_SANITIZE=address \
    -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$JOBS" \
    --target velmora_engine_tests velmora_tests velmora_realtime_tests velmora_render_tests velmora-render
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir "$dir" --output-on-failure --parallel "$JOBS" -E '^host\.'
