#!/usr/bin/env bash
# The Standalone app on JACK: with a dummy JACK server running and a settings file that chooses
# the JACK device type, the app started under Xvfb joins the server as the client "Brimwell",
# its two inputs and two outputs connected to the server's system ports, runs, and quits
# cleanly with the JACK set-up still in its settings file.
set -euo pipefail
app="${BRIMWELL_STANDALONE:?path of the built Standalone app}"

for tool in jackd jack_lsp jack_wait xvfb-run; do
    command -v "$tool" > /dev/null ||
        { echo "FAIL: $tool is missing (listed in scripts/packages.txt: run scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d)
export HOME="$work/home"; mkdir -p "$HOME/.config"
source "$(dirname "$0")/lib/dummy_jack.sh"
cleanup() {
    [[ -z $jack_server_pid ]] || stop_gently "$jack_server_pid"
    rm -rf "$work"
}
trap cleanup EXIT

start_dummy_jack "$work/jackd.log"

# The audio set-up as the app stores it; the device names are the JACK clients whose ports it uses.
cat > "$HOME/.config/Brimwell.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
XML

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
app=$1; work=$2
"$app" > "$work/app.out" 2> "$work/app.err" &
pid=$!
# jack_lsp -c lists each port followed by the ports connected to it, indented.
connected() { awk -v port="$1" '$0 == port { getline; print }' "$work/ports" | grep -q "^ *$2$"; }
joined() {
    for port in in_1 in_2 out_1 out_2; do grep -q "^Brimwell:$port$" "$work/ports" || return 1; done
    connected Brimwell:in_1 system:capture_1 && connected Brimwell:in_2 system:capture_2 &&
        connected Brimwell:out_1 system:playback_1 && connected Brimwell:out_2 system:playback_2
}
for _ in $(seq 100); do
    jack_lsp -c > "$work/ports" 2> /dev/null || true
    joined && break
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.2
done
echo "--- JACK ports and connections"; cat "$work/ports"
fail() { echo "FAIL: $*"; kill -KILL "$pid" 2> /dev/null || true; cat "$work/app.err"; exit 1; }
joined || fail "no JACK client Brimwell with two inputs from and two outputs to the system ports"

sleep 1
kill -0 "$pid" 2> /dev/null || fail "the app ended while running on JACK"
kill -INT "$pid"
status=0; wait "$pid" || status=$?
(( status == 0 )) || fail "the app exited with $status"
! grep -q "Leaked objects\|JUCE Assertion" "$work/app.err" || fail "leak or assertion"
SESSION

xvfb-run -a -s "-screen 0 1600x1000x24" bash "$work/session.sh" "$app" "$work"
grep -q 'deviceType="JACK"' "$HOME/.config/Brimwell.settings" ||
    { cat "$HOME/.config/Brimwell.settings"; echo "FAIL: the settings file lost the JACK set-up"; exit 1; }
echo "standalone on JACK: joined the dummy server with its ports connected, quit cleanly"
