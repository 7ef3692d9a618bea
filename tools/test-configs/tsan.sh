#!/usr/bin/env bash
# ThreadSanitizer: every test suite whose name ends in "Threads" (the ones
# that drive the processor from two threads at once), in whichever test
# program it lives, built with VELMORA_SANITIZE=thread in a folder of its own.
# Only the programs that hold such suites are built; a suite that the
# filter does not reach (a program this script does not know) fails the run.
set -euo pipefail

dir="$BUILD_DIR-tsan"
filter='*Threads.*'

# Test folder -> the program built from it.
declare -A programs=(
    [unit]=velmora_tests
    [realtime]=velmora_realtime_tests
    [engine]=velmora_engine_tests
    [render]=velmora_render_tests
)

# The threaded suites as the sources declare them, and the folders they sit in.
mapfile -t declared < <(cd "$ROOT/tests" && grep -rhoE '^TEST(_F|_P)? *\( *[A-Za-z0-9_]*Threads *,' --include='*.cpp' . |
    sed -E 's/^TEST(_F|_P)? *\( *([A-Za-z0-9_]*Threads).*/\2/' | sort -u)
mapfile -t folders < <(cd "$ROOT/tests" && grep -rlE '^TEST(_F|_P)? *\( *[A-Za-z0-9_]*Threads *,' --include='*.cpp' . |
    cut -d/ -f2 | sort -u)
[ ${#declared[@]} -gt 0 ] || { echo "tsan: no suite named *Threads in tests/" >&2; exit 1; }

targets=()
for folder in "${folders[@]}"; do
    [ -n "${programs[$folder]:-}" ] || { echo "tsan: threaded suites in tests/$folder, which this script does not build" >&2; exit 1; }
    targets+=("${programs[$folder]}")
done

# -O1 without debug info, as the asan configuration: a quicker build of the
# whole tree, which ThreadSanitizer must instrument.
cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 \
    -DVELMORA_SANITIZE=thread -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$JOBS" --target "${targets[@]}"

# Every declared suite must be among those the filter lists.
listed=""
for target in "${targets[@]}"; do
    program=$(find "$dir/tests" -type f -name "$target" -perm -u+x | head -n 1)
    [ -n "$program" ] || { echo "tsan: $target not found under $dir/tests" >&2; exit 1; }
    listed+=$("$program" --gtest_list_tests --gtest_filter="$filter" | grep -E '^[^ ]' | sed -E 's/\.$//; s#^.*/##')$'\n'
done
for suite in "${declared[@]}"; do
    grep -qx "$suite" <<<"$listed" || { echo "tsan: the filter misses suite $suite" >&2; exit 1; }
done
echo "tsan: suites ${declared[*]} in ${targets[*]}" >&2

# halt_on_error turns the first report into a failed run.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
for target in "${targets[@]}"; do
    program=$(find "$dir/tests" -type f -name "$target" -perm -u+x | head -n 1)
    "$program" --gtest_filter="$filter"
done
