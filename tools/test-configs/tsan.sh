#!/usr/bin/env bash
# ThreadSanitizer: the unit-test program built with VELMORA_SANITIZE=thread
# in a folder of its own, running the tests whose suite names end in
# "Threads" (the ones that drive the processor from two threads at once).
set -euo pipefail

dir="$BUILD_DIR-tsan"
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" -DVELMORA_SANITIZE=thread >/dev/null
cmake --build "$dir" --parallel "$JOBS" --target velmora_tests

# halt_on_error turns the first report into a failed run.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$dir/tests/velmora_tests" --gtest_filter='*Threads.*'
