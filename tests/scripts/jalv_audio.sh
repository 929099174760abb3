#!/usr/bin/env bash
# The LV2 in a real host: Debian's jalv runs the built bundle as a JACK client against a
# dummy JACK server (no sound card), fed by jack_metro's clicks, and recorded by jack_rec.
# Passes when jalv runs for the whole time without crashing, the recording carries sound,
# and jalv's CPU time while its input is silent (every filter and network state decaying
# towards the denormal range) stays close to its CPU time with sound.
#
#   BRIMWELL_LV2=build/Brimwell_artefacts/Release/LV2/Brimwell.lv2 bash tests/scripts/jalv_audio.sh
set -euo pipefail
bundle=${BRIMWELL_LV2:?path of Brimwell.lv2}
bundle=$(cd "$bundle" && pwd)
uri="https://calvorra.example/plugins/brimwell"
seconds=${JALV_SECONDS:-4}

# On Debian 12 jackd2 ships the server and these clients.
for tool in jackd jalv jack_metro jack_rec jack_connect jack_disconnect jack_lsp jack_wait; do
    package=jackd2; [[ $tool == jalv ]] && package=jalv
    command -v "$tool" > /dev/null ||
        { echo "FAIL: $tool is missing (Debian package $package, listed in scripts/packages.txt: run scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d)
export HOME="$work/home"; mkdir -p "$HOME"          # the plug-in's preset folder goes here
source "$(dirname "$0")/lib/dummy_jack.sh"
export LV2_PATH="$(dirname "$bundle")"
pids=()
cleanup() {
    # Clients first, the server last; each gets a few seconds before it is killed.
    for (( i = ${#pids[@]} - 1; i >= 0; --i )); do
        stop_gently "${pids[i]}"
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for log in "$work"/*.log; do echo "--- $log"; tail -20 "$log"; done; exit 1; }

start_dummy_jack "$work/jackd.log" || fail "no JACK server"
pids+=("$jack_server_pid")

# jalv's console front end reads commands from standard input: keep it open and empty.
mkfifo "$work/stdin"
sleep 600 > "$work/stdin" &
pids+=($!)
jalv -n brimwell -x "$uri" < "$work/stdin" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
pids+=($jalv_pid)

wait_for_port() {
    for _ in $(seq 1 100); do
        jack_lsp 2> /dev/null | grep -qx "$1" && return 0
        kill -0 "$jalv_pid" 2> /dev/null || fail "jalv exited while starting"
        sleep 0.1
    done
    fail "no JACK port $1"
}
wait_for_port "brimwell:audio_in_1"
wait_for_port "brimwell:audio_out_2"

jack_metro -n metro -b 300 -f 330 -A 0.5 -D 120 > "$work/metro.log" 2>&1 &
pids+=($!)
wait_for_port "metro:300_bpm"
jack_connect metro:300_bpm brimwell:audio_in_1
jack_connect metro:300_bpm brimwell:audio_in_2

# CPU time of all of jalv's threads (JACK's process thread runs the plug-in), in microseconds.
cpu_time() { cat /proc/"$jalv_pid"/task/*/schedstat | awk '{ t += $1 } END { printf "%d\n", t / 1000 }'; }

# Phase 1: clicks. Phase 2: silence. jack_rec records both.
timeout $(( 2 * seconds + 15 )) jack_rec -f "$work/out.wav" -d $(( 2 * seconds )) -b 16 \
    brimwell:audio_out_1 brimwell:audio_out_2 > "$work/rec.log" 2>&1 &
rec_pid=$!
pids+=($rec_pid)
sleep 1 # past the start-up and the plug-in's first fade and gain ramps
start=$(cpu_time)
sleep "$seconds"
middle=$(cpu_time)
jack_disconnect metro:300_bpm brimwell:audio_in_1
jack_disconnect metro:300_bpm brimwell:audio_in_2
sleep "$seconds"
end=$(cpu_time)

kill -0 "$jalv_pid" 2> /dev/null || fail "jalv died while processing"
wait "$rec_pid" || fail "jack_rec failed"
grep -qi "error\|segmentation\|abort" "$work/jalv.log" && fail "jalv reported an error"

sound=$(( middle - start )); silence=$(( end - middle ))
echo "jalv CPU time: $(( sound / 1000 )) ms with sound, $(( silence / 1000 )) ms in silence (${seconds} s each)"
# Without flush-to-zero the decaying filter states cost 1.7 to 1.9 times as much in silence
# (measured with the guard taken out); with it the two phases cost about the same.
(( 10 * silence <= 15 * sound + 20000 )) || fail "CPU time rose in silence: $silence us against $sound us"

# The 16-bit samples after the header, as numbers: some must be well above the noise floor.
peak=$(od -An -v -t d2 -j 44 "$work/out.wav" | awk '{ for (i = 1; i <= NF; ++i) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }')
echo "recording peak: $peak of 32767"
(( peak > 30 )) || fail "the recording has no sound"
echo "jalv: processed audio through the LV2 for $(( 2 * seconds )) s without a crash or a CPU spike"
