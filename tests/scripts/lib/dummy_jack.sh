# Sourced by the script tests that need a JACK server: a dummy one (no sound card, its cycle on a
# timer, 256 frames at 48 kHz) under a name of the test's own, never a user's server.
#
#   start_dummy_jack LOG   starts it and waits until it runs; its pid is in jack_server_pid
#   stop_gently PID        asks a process to end, and kills it after 5 s

export JACK_DEFAULT_SERVER="brimwell-test-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
jack_server_pid=

stop_gently() {
    kill "$1" 2> /dev/null || return 0
    timeout 5 tail --pid="$1" -f /dev/null 2> /dev/null || kill -9 "$1" 2> /dev/null || true
}

start_dummy_jack() {
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$1" 2>&1 &
    jack_server_pid=$!
    if ! timeout 20 jack_wait -w -t 15 > /dev/null 2>&1; then
        cat "$1"
        echo "FAIL: the dummy JACK server did not start"
        return 1
    fi
}
