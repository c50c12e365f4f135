#!/usr/bin/env bash
# Fails when a C++ source differs from what .clang-format makes of it; prints the files that do.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' 'tools/*.h' 'tools/*.cpp')
clang-format --dry-run --Werror "${sources[@]}"
