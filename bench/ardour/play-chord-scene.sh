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
# so that the user's Ardour settings and plug-in caches are never touched. The template session is
# used only once its file shows the track connected to the master bus.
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
for tool in ardour7-lua jackd jack_midiseq jack_connect jack_rec jack_wait; do
    command -v "$tool" > /dev/null || { echo "$tool is missing: apt-get install ardour jackd2" >&2; exit 2; }
done
vst3="$(find "$build/Plinkmoor_artefacts" -maxdepth 3 -name Plinkmoor.vst3 -type d | head -n 1)"
[ -n "$vst3" ] && [ -x "$build/plinkmoor_bench" ] || { echo "no built VST3 or plinkmoor_bench in $build" >&2; exit 2; }

work="$(mktemp -d /tmp/plinkmoor-ardour-XXXXXX)"
export HOME="$work/home"
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/Plinkmoor.vst3"
# The host's xruns are read off the server's log: the scene needs a server of its own.
if jack_lsp > /dev/null 2>&1; then
    echo "a JACK server is running already: stop it first" >&2
    rm -rf "$work"
    exit 2
fi
jackd -R -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
trap 'kill $jackd_pid 2> /dev/null; wait $jackd_pid 2> /dev/null; rm -rf "$work"' EXIT
jack_wait -w -t 10 > /dev/null 2>&1

LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/Plinkmoor.vst3" > "$work/scan.log" 2>&1
PLINKMOOR_CHORD_STATES_DIR="$work/states" "$build/plinkmoor_bench" --benchmark_filter='^chordSceneStates' > "$work/states.log" 2>&1
[ -f "$work/states/chord-keys.txt" ] || { echo "the benchmark wrote no states: $(tail -n 3 "$work/states.log")" >&2; exit 1; }
# The MIDI track the template holds; Ardour names its ports "<client>:$track/...".
track=Inst
(echo "SESSION_DIR = '$work/template'; TRACK = '$track'"; cat "$here/make-session.lua") > "$work/make-session.lua"
ardour7-lua "$work/make-session.lua" > "$work/make-session.log" 2>&1
grep -q '^CONNECTED' "$work/make-session.log" && [ -f "$work/template/scene.ardour" ] ||
    { echo "Ardour made no session: $(grep -v '^ALSA' "$work/make-session.log" | tail -n 3)" >&2; exit 1; }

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
feeds_master "$work/template/scene.ardour" || exit 1

# The chord's keys, in the order a chord of fewer keys takes them, as the benchmark plays them.
read -r -a chordKeys < "$work/states/chord-keys.txt"
loopSamples=336000 onSample=48000 heldSamples=264000

level_of() {
    python3 - "$1" << 'PY'
import array, math, sys, wave
with wave.open(sys.argv[1]) as w:
    samples = array.array("h", w.readframes(w.getnframes()))
print("%.3f" % math.sqrt(sum((s / 32768.0) ** 2 for s in samples) / max(1, len(samples))))
PY
}

for scene in "${cases[@]}"; do
    state="${scene%%:*}" keys="${scene##*:}"
    session="$work/session-$state"
    [ -d "$session" ] || { cp -r "$work/template" "$session"; python3 "$here/set-vst3-state.py" "$session/scene.ardour" "$work/states/state-$state.bin"; }
    notes=()
    for ((k = 0; k < keys; ++k)); do notes+=("$onSample" "${chordKeys[k]}" "$heldSamples"); done

    (echo "SESSION_DIR = '$session'; SECONDS = $seconds"; cat "$here/play-session.lua") > "$work/play.lua"
    ardour7-lua "$work/play.lua" > "$work/play.log" 2>&1 &
    host_pid=$!
    for _ in $(seq 1 120); do grep -q READY "$work/play.log" && break; sleep 0.5; done
    jackd_lines=$(wc -l < "$work/jackd.log")
    jack_midiseq chord "$loopSamples" "${notes[@]}" > /dev/null 2>&1 &
    sequencer_pid=$!
    for _ in $(seq 1 50); do jack_lsp 2> /dev/null | grep -q '^chord:out$' && break; sleep 0.1; done
    jack_connect chord:out ":$track/midi_in 1"
    (sleep 2.5; jack_rec -f "$work/out.wav" -d 4 ":Master/audio_out 1" > /dev/null 2>&1) &
    wait $host_pid || true
    kill $sequencer_pid 2> /dev/null || true
    wait $sequencer_pid 2> /dev/null || true

    xruns=$(tail -n +$((jackd_lines + 1)) "$work/jackd.log" | grep -c "was not finished" || true)
    # The seconds of each 7 s loop in which the chord is held throughout.
    dsp=$(awk '/^second/ { s = $2 % 7; if (s >= 2 && s <= 6) { sum += $4; n++; if ($4 > top) top = $4 } }
               END { if (n) printf "%.1f %.1f", sum / n, top; else print "- -" }' "$work/play.log")
    echo "$state keys=$keys xruns=$xruns dspMean=${dsp% *} dspMost=${dsp#* } level=$(level_of "$work/out.wav" 2> /dev/null || echo -)"
done
