#!/usr/bin/env bash
# Installs what is missing, builds, and starts the stand-alone program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec "${PLINKMOOR_BUILD_DIR:-build}"/Plinkmoor_artefacts/*/Standalone/Plinkmoor "$@"
