#!/usr/bin/env bash
# Fails when a C++ file of src/ or tests/ differs from what clang-format
# makes of it with the committed .clang-format; `clang-format -i FILE` mends
# one. CI runs it before building.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "tools/check_format.sh needs clang-format (Debian: apt-get install clang-format)" >&2; exit 1; }
mapfile -t files < <(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp')
clang-format --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format writes them"
