#!/usr/bin/env bash
# Installs what is missing, builds every target and runs the tests under a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
cd "${PLINKMOOR_BUILD_DIR:-build}"
xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --no-tests=error -j "$(nproc)" "$@"
