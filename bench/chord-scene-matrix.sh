#!/usr/bin/env bash
# The chord scene's cases (bench/ChordSceneBench.cpp) on every core and confined to two, on a quiet
# machine or with busy loops beside it, one line per case with the figures its targets name.
#
#   bash bench/chord-scene-matrix.sh [build folder] [quiet|busy] [case filter]
#
# busy runs as many busy loops as the machine has cores, twice over, at ordinary priority, as a
# machine that builds beside the host would: they never take a core from the scene's real-time
# threads, but they keep every core awake and share its caches. The filter is a regular expression
# of the benchmark's names (by default every chordScene case).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
load="${2:-quiet}"
filter="${3:-^chordScene/}"
[ -x "$build/plinkmoor_bench" ] || { echo "no plinkmoor_bench in $build" >&2; exit 2; }

busy_pids=()
stop_load() { [ ${#busy_pids[@]} -eq 0 ] || kill "${busy_pids[@]}" 2> /dev/null || true; }
trap stop_load EXIT
if [ "$load" = busy ]; then
    for _ in $(seq 1 $((2 * $(nproc)))); do
        (while :; do :; done) &
        busy_pids+=($!)
    done
fi

show() {
    awk -v where="$1" '/^chordScene/ {
        name = $1; sub(/chordScene\//, "", name); sub(/\/iterations:1\/manual_time/, "", name)
        line = sprintf ("%-6s %-52s", where, name)
        for (i = 2; i <= NF; ++i)
            if ($i ~ /^(overDeadline|longestMs|heldP99Ms|p99Share|fine|fast|resampled|late|realtime|cores)=/)
                line = line " " $i
        print line
    }'
}

"$build/plinkmoor_bench" --benchmark_filter="$filter" 2>&1 | show all
taskset -c 0,1 "$build/plinkmoor_bench" --benchmark_filter="$filter" 2>&1 | show two
