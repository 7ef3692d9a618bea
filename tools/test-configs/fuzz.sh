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
    -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 -DVELMORA_SANITIZE=address -DVELMORA_FUZZ=ON -DVELMORA_WERROR=OFF \
    -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" --parallel "$JOBS" --target velmora_fuzz

export ASAN_OPTIONS="detect_leaks=1 abort_on_error=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"

targets="${FUZZ_TARGETS:-$(tr ';' ' ' <"$dir/tests/fuzz/targets.txt")}"
# One fuzzer runs on one core; the targets run side by side, JOBS at a time,
# each into a log of its own that is shown when it ends.
run_target() { # target log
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

declare -A logs=() pids=()
status=0
finish() { # target
    if wait "${pids[$1]}"; then
        cat "${logs[$1]}" >&2
    else
        cat "${logs[$1]}" >&2
        echo "fuzz: $1 failed" >&2
        status=1
    fi
    unset "pids[$1]"
}
for target in $targets; do
    while [ ${#pids[@]} -ge "$JOBS" ]; do
        for running in "${!pids[@]}"; do
            if ! kill -0 "${pids[$running]}" 2>/dev/null; then
                finish "$running"
                break
            fi
        done
        [ ${#pids[@]} -ge "$JOBS" ] && sleep 1
    done
    logs[$target]="$dir/tests/fuzz/$target.log"
    run_target "$target" >"${logs[$target]}" 2>&1 &
    pids[$target]=$!
done
for target in "${!pids[@]}"; do
    finish "$target"
done
exit $status
