#!/usr/bin/env bash
# The chord scene in a real host: Ardour 7 (Debian's ardour, headless through ardour7-lua) plays
# the built VST3 on one MIDI track through JACK's dummy driver at 48 kHz / 512, and a held chord
# comes in through JACK MIDI (jack_midiseq: the chord sounds 5.5 s of every 7 s). Per case it
# prints the cycles JACK found the host not finished in (xruns), the engine's DSP load while the
# chord is held (mean and most, in per cent of the cycle) and the level of the master output.
#
#   bash bench/ardour/play-chord-scene.sh [build folder] [seconds per case] [case ...]
#
# A case is STATE:KEYS, STATE one of 1-repitch 4-repitch 1-legacy 4-legacy (layers and mode, the
# instance states bench/ChordSceneBench.cpp writes). Needs the packages ardour and jackd2, and the
# built plinkmoor_bench and VST3. Everything it makes goes into a temporary folder, HOME included,
# so that the user's Ardour settings and plug-in caches are never touched, and every process it
# starts is ended when it ends, however it ends. The template session is used only once its file
# shows the track connected to the master bus. A case that cannot be played (the host not ready
# in time or dropped by the server, a port missing, the chord connected too late) prints why on
# its line and the run goes on; the script then ends with status 1.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
seconds="${2:-21}"
shift $(($# > 2 ? 2 : $#))
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
    cases=(1-repitch:1 1-repitch:4 1-repitch:8 1-repitch:16 4-repitch:1 4-repitch:4 4-repitch:8 4-repitch:16
           4-legacy:4 4-legacy:8 4-legacy:16)
fi
for tool in ardour7-lua jackd jack_midiseq jack_connect jack_lsp jack_rec jack_wait; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: apt-get install ardour jackd2" >&2; exit 2; }
done
vst3="$(find "$build/Plinkmoor_artefacts" -maxdepth 3 -name Plinkmoor.vst3 -type d | head -n 1)"
[ -n "$vst3" ] && [ -x "$build/plinkmoor_bench" ] || { echo "no built VST3 or plinkmoor_bench in $build" >&2; exit 2; }
# The host's xruns are read off the server's log: the scene runs a server of its own, under a name
# of its own, which no other JACK program on the machine (a stand-alone instrument, a test) joins.
export JACK_DEFAULT_SERVER="plinkmoor-scene-$$"
# The MIDI track the template holds; Ardour names its ports "<client>:$track/...".
track=Inst
# The server's rate, and the chord's loop at it as jack_midiseq plays it: the keys go down 1 s after
# the sequencer starts and are held 5.5 s of every 7 s.
rate=48000 loopSamples=336000 onSample=48000 heldSamples=264000

# The processes started in the background, oldest first. The shell leaves them running when it
# ends (and, not being interactive, starts them deaf to SIGINT), so they are ended here.
started=()
last_pid=
start() {
    "$@" &
    last_pid=$!
    started+=("$last_pid")
}
forget() {
    local kept=() pid
    for pid in "${started[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
    started=("${kept[@]}")
}
# Asks a started process to end, and makes it after 5 s. A process the script has already seen
# end is left alone: its number may be another's by now.
stop() {
    [[ " ${started[*]} " == *" $1 "* ]] || return 0
    if kill -TERM "$1" 2> /dev/null; then
        for _ in $(seq 1 50); do kill -0 "$1" 2> /dev/null || break; sleep 0.1; done
        kill -KILL "$1" 2> /dev/null || true
    fi
    wait "$1" 2> /dev/null || true
    forget "$1"
}
# Waits up to $2 seconds for a started process to end and returns its status, or stops it and
# returns 124.
await() {
    local deadline=$((SECONDS + $2)) status=0
    while kill -0 "$1" 2> /dev/null; do
        if [ $SECONDS -ge $deadline ]; then
            stop "$1"
            return 124
        fi
        sleep 0.2
    done
    wait "$1" || status=$?
    forget "$1"
    return $status
}
# Starts the server the scene plays on, its log added to jackd.log.
server_pid=
start_server() {
    start jackd -n "$JACK_DEFAULT_SERVER" -R -d dummy -r "$rate" -p 512 >> "$work/jackd.log" 2>&1
    server_pid=$last_pid
    timeout 20 jack_wait -w -t 10 > /dev/null 2>&1
}
server_running() { kill -0 "$server_pid" 2> /dev/null; }
# Starts the server again when it has ended or stopped answering (jackd itself fails now and then
# under load).
keep_server() {
    server_running && timeout 10 jack_lsp > /dev/null 2>&1 && return 0
    stop "$server_pid"
    echo "the JACK server had ended or did not answer: $(tail -n 1 "$work/jackd.log"); starting it again" >&2
    start_server
}
# Waits up to $1 seconds for the command after it to succeed.
within() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}
# Prints the full name of the one JACK port whose name ends in $1 (Ardour's client has no name of
# its own to put before it), nothing when there is none or more than one.
port_named() {
    timeout 10 jack_lsp 2> /dev/null | awk -v end="$1" 'substr($0, length($0) - length(end) + 1) == end { n++; name = $0 }
                                             END { if (n == 1) print name }'
}
port_exists() { [ -n "$(port_named "$1")" ]; }
# Whether the clients of the case before have left the server: a host started beside the last
# one's ports would share their names.
server_clear() { ! timeout 10 jack_lsp 2> /dev/null | grep -q -e "^chord" -e "^jackrec:" -e ":$track/"; }
# Whether play_case's host said READY or ended; whether it kept its channel to the server, which
# Ardour loses now and then under load (the server reads its requests garbled and drops it).
host_ready() { grep -q '^READY' "$log" || ! kill -0 "$host_pid" 2> /dev/null; }
host_kept() { ! grep -q 'JACK HALTED' "$log"; }

# Connects the sequencer of play_case's try $1 to the host's MIDI input, once its port is there.
connect_sequencer() { refusal=$(timeout 10 jack_connect "chord$1:out" "$midi_in" 2>&1); }

# Starts play_case's sequencer and connects it before the chord's keys go down: a connection made
# later misses them, and the chord sounds a loop late. A sequencer connected too late is ended and
# another one started, three at most. Sets sequencer_pid and chord_second, the host's seconds
# counted when the sequencer that plays started.
start_sequencer() {
    local try started_at
    for try in 1 2 3; do
        chord_second=$(grep -c '^second' "$log")
        started_at=$(date +%s%N)
        start jack_midiseq "chord$try" "$loopSamples" "${notes[@]}" > /dev/null 2>&1
        sequencer_pid=$last_pid
        case_pids+=("$sequencer_pid")
        within 10 connect_sequencer $try || { give_up "jack_connect chord$try:out '$midi_in': $(tail -n 1 <<< "$refusal")"; return 1; }
        # Within 80 % of the time to the keys.
        (($(date +%s%N) - started_at < onSample * 800000000 / rate)) && return 0
        stop "$sequencer_pid"
    done
    give_up "the sequencer was connected after the chord had begun, three times"
}

# Prints why the case of play_case could not be played, and ends the processes it started.
give_up() {
    local i
    echo "$state keys=$keys failed: $1"
    for ((i = ${#case_pids[@]} - 1; i >= 0; --i)); do stop "${case_pids[i]}"; done
    return 1
}

# Whether every audio output of the track is connected to the master bus in a saved session.
feeds_master() {
    python3 - "$1" "$track" << 'PY'
import sys
import xml.etree.ElementTree as ET
session, track = sys.argv[1:]
routes = ET.parse(session).getroot().iter("Route")
inputs, outputs = set(), []
for route in routes:
    info = route.find("PresentationInfo")
    master = info is not None and "MasterOut" in info.get("flags", "")
    for io in route.findall("IO"):
        ports = [port for port in io.findall("Port") if port.get("type") == "audio"]
        if master and io.get("direction") == "Input":
            inputs.update(port.get("name") for port in ports)
        elif route.get("name") == track and io.get("direction") == "Output":
            outputs += ports
loose = [port.get("name") for port in outputs
         if not any(c.get("other") in inputs for c in port.findall("Connection"))]
if not outputs or loose:
    sys.exit("%s: the track %s does not play into the master bus (not connected: %s)"
             % (session, track, ", ".join(loose) or "no audio outputs"))
PY
}
# Makes the template session (try $1), and checks in the file it saved that the track plays into
# the master bus.
make_template() {
    local log="$work/make-session-$1.log" status=0
    rm -rf "$work/template"
    (echo "SESSION_DIR = '$work/template'; TRACK = '$track'"; cat "$here/make-session.lua") > "$work/make-session.lua"
    keep_server || { echo "the JACK server did not start again" >&2; return 1; }
    within 10 server_clear || { echo "the server still has a host's ports" >&2; return 1; }
    start ardour7-lua "$work/make-session.lua" > "$log" 2>&1
    await "$last_pid" 120 || status=$?
    if [ $status -ne 0 ] || ! grep -q '^CONNECTED' "$log" || [ ! -f "$work/template/scene.ardour" ]; then
        echo "Ardour made no session (try $1, status $status): $(grep -v '^ALSA' "$log" | tail -n 3 | tr '\n' ' ')" >&2
        return 1
    fi
    feeds_master "$work/template/scene.ardour"
}
level_of() {
    python3 - "$1" << 'PY'
import array, math, sys, wave
with wave.open(sys.argv[1]) as w:
    samples = array.array("h", w.readframes(w.getnframes()))
print("%.3f" % math.sqrt(sum((s / 32768.0) ** 2 for s in samples) / max(1, len(samples))))
PY
}

# Plays case number $1 of the run, state $2 with $3 keys, and prints its line; returns 1 when the
# case could not be played. Every file it reads is its own, so that it never reads what an earlier
# case left (a READY, a recording).
play_case() {
    local index=$1 state=$2 keys=$3
    local session="$work/session-$state" log="$work/play-$index.log" recording="$work/out-$index.wav"
    local case_pids=() host_pid sequencer_pid recorder_pid notes=() k jackd_lines midi_in master_out refusal chord_second
    local status xruns dsp
    if [ ! -d "$session" ]; then
        cp -r "$work/template" "$session" &&
            python3 "$here/set-vst3-state.py" "$session/scene.ardour" "$work/states/state-$state.bin" 2> "$work/state-$index.log" ||
            { rm -rf "$session"; give_up "no session with this state: $(tail -n 1 "$work/state-$index.log")"; return 1; }
    fi
    for ((k = 0; k < keys; ++k)); do notes+=("$onSample" "${chordKeys[k]}" "$heldSamples"); done
    keep_server || { give_up "the JACK server did not start again"; return 1; }
    within 10 server_clear || { give_up "the clients of the case before did not leave the server in 10 s"; return 1; }

    (echo "SESSION_DIR = '$session'; SECONDS = $seconds"; cat "$here/play-session.lua") > "$work/play-$index.lua"
    : > "$log"
    start ardour7-lua "$work/play-$index.lua" > "$log" 2>&1
    host_pid=$last_pid
    case_pids+=("$host_pid")
    within 60 host_ready || { give_up "the host was not ready in 60 s: $(tail -n 1 "$log")"; return 1; }
    grep -q '^READY' "$log" || { give_up "the host ended before it was ready: $(tail -n 1 "$log")"; return 1; }
    host_kept || { give_up "the server dropped the host as it loaded: $(grep -m 1 ERROR "$log")"; return 1; }
    within 10 port_exists ":$track/midi_in 1" || { give_up "the server has no one port $track/midi_in 1 after 10 s"; return 1; }
    midi_in=$(port_named ":$track/midi_in 1")
    master_out=$(port_named ":Master/audio_out 1")
    [ -n "$master_out" ] || { give_up "the server has no one port Master/audio_out 1"; return 1; }
    jackd_lines=$(wc -l < "$work/jackd.log")
    start_sequencer || return 1
    sleep 2.5
    start jack_rec -f "$recording" -d 4 "$master_out" > /dev/null 2>&1
    recorder_pid=$last_pid
    case_pids+=("$recorder_pid")
    status=0
    await "$host_pid" $((seconds + 60)) || status=$?
    await "$recorder_pid" 10 || true
    case $status in
        0) ;;
        124) give_up "the host did not end in $((seconds + 60)) s"; return 1 ;;
        *) give_up "the host ended with status $status: $(tail -n 1 "$log")"; return 1 ;;
    esac
    server_running || { give_up "the JACK server ended during the case: $(tail -n 1 "$work/jackd.log")"; return 1; }
    host_kept || { give_up "the server dropped the host: $(grep -m 1 ERROR "$log")"; return 1; }
    stop "$sequencer_pid"

    xruns=$(tail -n +$((jackd_lines + 1)) "$work/jackd.log" | grep -c "was not finished" || true)
    # The seconds of each 7 s loop in which the chord is held throughout.
    dsp=$(awk -v first="$chord_second" '/^second/ && $2 > first { s = ($2 - first) % 7
                                                   if (s >= 2 && s <= 6) { sum += $4; n++; if ($4 > top) top = $4 } }
               END { if (n) printf "%.1f %.1f", sum / n, top; else print "- -" }' "$log")
    echo "$state keys=$keys xruns=$xruns dspMean=${dsp% *} dspMost=${dsp#* } level=$(level_of "$recording" 2> /dev/null || echo -)"
}

work="$(mktemp -d /tmp/plinkmoor-ardour-XXXXXX)"
end_all() {
    local i
    # The newest first, so that the server ends after its clients.
    for ((i = ${#started[@]} - 1; i >= 0; --i)); do stop "${started[i]}"; done
    rm -rf "$work"
}
trap end_all EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

export HOME="$work/home"
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/Plinkmoor.vst3"
start_server || { echo "the JACK server did not start: $(tail -n 3 "$work/jackd.log")" >&2; exit 1; }
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/Plinkmoor.vst3" > "$work/scan.log" 2>&1
PLINKMOOR_CHORD_STATES_DIR="$work/states" "$build/plinkmoor_bench" --benchmark_filter='^chordSceneStates' > "$work/states.log" 2>&1
[ -f "$work/states/chord-keys.txt" ] || { echo "the benchmark wrote no states: $(tail -n 3 "$work/states.log")" >&2; exit 1; }
# The chord's keys, in the order a chord of fewer keys takes them, as the benchmark plays them.
read -r -a chordKeys < "$work/states/chord-keys.txt"
# A host's channel to the server is lost now and then under load: the template has three tries.
for attempt in 1 2 3; do
    make_template $attempt && break
    [ $attempt -lt 3 ] || exit 1
done

failed=0
for index in "${!cases[@]}"; do
    scene="${cases[index]}"
    play_case "$index" "${scene%%:*}" "${scene##*:}" || failed=$((failed + 1))
done
[ $failed -eq 0 ] || { echo "$failed of ${#cases[@]} cases failed" >&2; exit 1; }
