#!/usr/bin/env bash
# Formatting: every C++ source of ours as the project's .clang-format has it.
set -euo pipefail
cd "$ROOT"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | grep -E '^(core|engine|kit|presets|editor|tests|tools|bench)/')
[ ${#files[@]} -gt 0 ] || exit 0
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files clean"
