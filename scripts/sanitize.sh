#!/usr/bin/env bash
# Builds every target with a sanitizer into a folder of its own and runs the suite there.
#   bash scripts/sanitize.sh address   AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan
#   bash scripts/sanitize.sh thread    ThreadSanitizer, in build-tsan
# Further arguments go to ctest (for example -R Model to run some tests only).
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-}"
case "$mode" in
    address)
        sanitizers="address,undefined"
        build_dir="${PLINKMOOR_BUILD_DIR:-build-asan}"
        ;;
    thread)
        sanitizers="thread"
        build_dir="${PLINKMOOR_BUILD_DIR:-build-tsan}"
        ;;
    *)
        echo "usage: $0 address|thread [ctest arguments...]" >&2
        exit 2
        ;;
esac
shift

bash scripts/install-deps.sh
PLINKMOOR_BUILD_DIR="$build_dir" PLINKMOOR_CMAKE_ARGS="-DPLINKMOOR_SANITIZE=$sanitizers" bash scripts/build.sh

# Any report fails the test that caused it. Leaks are not checked: the framework keeps its
# singletons until the process ends. scripts/ubsan.supp lists the framework's own reports only,
# scripts/tsan.supp what the sanitizer cannot see of the dynamic loader.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$PWD/scripts/ubsan.supp}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp}"

cd "$build_dir"
jobs="$(nproc)"
if [ "$jobs" -gt 4 ]; then jobs=4; fi
# ThreadSanitizer needs a fixed address layout on kernels with many random mmap bits.
run=()
if [ "$mode" = thread ] && command -v setarch > /dev/null; then
    run=(setarch "$(uname -m)" -R)
fi
"${run[@]}" xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
