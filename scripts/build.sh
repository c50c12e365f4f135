#!/usr/bin/env bash
# Configures (Ninja, ccache) and builds every target into ./build (PLINKMOOR_BUILD_DIR), with
# PLINKMOOR_BUILD_JOBS parallel jobs (else CMAKE_BUILD_PARALLEL_LEVEL, else all cores).
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
export CCACHE_SLOPPINESS=time_macros
build_dir="${PLINKMOOR_BUILD_DIR:-build}"

cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE="${PLINKMOOR_BUILD_TYPE:-RelWithDebInfo}" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    ${PLINKMOOR_CMAKE_ARGS:-}
cmake --build "$build_dir" -j "${PLINKMOOR_BUILD_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
