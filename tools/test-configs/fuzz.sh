#!/usr/bin/env bash
# libFuzzer: the fuzz targets of tests/fuzz built with Debian's clang,
# AddressSanitizer and UndefinedBehaviorSanitizer in a folder of their own,
# each run for a fixed number of inputs from its seed folder
# (tests/fuzz/corpus/TARGET, when there is one).
# FUZZ_RUNS (default 20000) sets the count; FUZZ_SECONDS runs that long
# instead, for longer runs by hand. FUZZ_TARGETS="a b" picks targets.
set -euo pipefail

dir="$BUILD_DIR-fuzz"
# -O1 as in the other sanitizer configurations: a quicker build of the JUCE
# modules, which are instrumented here (the target drives their XML reader).
# Warnings are the main (g++) build's gate; clang's extra ones do not stop
# the fuzzing.
CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 -DVELMORA_SANITIZE=address -DVELMORA_FUZZ=ON -DVELMORA_WERROR=OFF -DVELMORA_VECTOR_PATHS=OFF \
    -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$JOBS" --target velmora_fuzz

export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"

targets="${FUZZ_TARGETS:-$(tr ';' ' ' <"$dir/tests/fuzz/targets.txt")}"
# One fuzzer runs on one core; the targets run side by side, JOBS at a time,
# each into a log of its own that is shown when it ends.
run_target() { # target
    local target=$1 seeds="$ROOT/tests/fuzz/corpus/$1" work="$dir/tests/fuzz/corpus-$1"
    mkdir -p "$work"
    local options=(-timeout=10 -rss_limit_mb=4096 -print_final_stats=1)
    [ -f "$ROOT/tests/fuzz/$target.dict" ] && options+=(-dict="$ROOT/tests/fuzz/$target.dict")
    if [ -n "${FUZZ_SECONDS:-}" ]; then
        options+=(-max_total_time="$FUZZ_SECONDS")
    else
        options+=(-runs="${FUZZ_RUNS:-20000}" -seed=1)
    fi
    echo "fuzz: $target ${options[*]}"
    local folders=("$work")
    [ -d "$seeds" ] && folders+=("$seeds")
    # New inputs go to the work folder; the committed seeds stay as they are.
    (cd "$work" && "$dir/tests/fuzz/$target" "${options[@]}" "${folders[@]}")
}

# Each running fuzzer's target by its process id.
declare -A running=()
status=0
wait_for_one() {
    local pid code=0
    wait -n -p pid || code=$?
    local target=${running[$pid]}
    unset "running[$pid]"
    cat "$dir/tests/fuzz/$target.log" >&2
    if [ "$code" -ne 0 ]; then
        echo "fuzz: $target failed" >&2
        status=1
    fi
}
for target in $targets; do
    [ ${#running[@]} -ge "$JOBS" ] && wait_for_one
    run_target "$target" >"$dir/tests/fuzz/$target.log" 2>&1 &
    running[$!]=$target
done
while [ ${#running[@]} -gt 0 ]; do
    wait_for_one
done
exit $status
