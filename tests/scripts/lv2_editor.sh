#!/usr/bin/env bash
# The LV2 plug-in's own editor in jalv's GTK front end under Xvfb, with a dummy JACK server: the
# editor reaches the running instance (instance access) and shows at its opening size, 896 x 525.
set -euo pipefail
bundle=${BRIMWELL_LV2:?path of Brimwell.lv2}
bundle=$(cd "$bundle" && pwd) # lilv takes absolute paths only
uri="https://calvorra.example/plugins/brimwell"
for tool in jackd:jackd2 jack_wait:jackd2 jalv.gtk3:jalv xvfb-run:xvfb cc:gcc; do
    command -v "${tool%%:*}" > /dev/null ||
        { echo "FAIL: ${tool%%:*} is missing (Debian package ${tool##*:}, listed in scripts/packages.txt)"; exit 1; }
done

work=$(mktemp -d)
export HOME="$work/home"; mkdir -p "$HOME"
source "$(dirname "$0")/lib/dummy_jack.sh"
export LV2_PATH="$(dirname "$bundle")"
cleanup() {
    [[ -z $jack_server_pid ]] || stop_gently "$jack_server_pid"
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for log in "$work"/*.log; do echo "--- $log"; tail -20 "$log"; done; exit 1; }

# A small X client: the sizes of the viewable top-level windows of a name.
cat > "$work/find.c" <<'C'
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>
int main(int argc, char** argv)
{
    Display* d = XOpenDisplay(NULL);
    if (!d || argc < 2) return 2;
    Window root = DefaultRootWindow(d), parent, *children = NULL;
    unsigned n = 0;
    XQueryTree(d, root, &root, &parent, &children, &n);
    for (unsigned i = 0; i < n; ++i) {
        XTextProperty name;
        XWindowAttributes a;
        if (XGetWMName(d, children[i], &name) && name.value && strcmp((const char*) name.value, argv[1]) == 0
            && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            printf("%d %d\n", a.width, a.height);
    }
    XCloseDisplay(d);
    return 0;
}
C
cc -O1 -o "$work/find" "$work/find.c" -lX11

start_dummy_jack "$work/jackd.log" || fail "no JACK server"

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
find=$1; uri=$2; work=$3
jalv.gtk3 -n brimwell "$uri" > "$work/jalv.log" 2>&1 &
pid=$!
running() { [[ $(ps -o stat= -p "$pid") == [^Z]* ]]; } # not yet waited for, it lingers as a zombie
stop() {
    kill "$pid" 2> /dev/null || true
    for _ in $(seq 25); do running || break; sleep 0.2; done
    kill -9 "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
}
size=
for _ in $(seq 150); do
    running || { wait "$pid" && status=0 || status=$?; echo "jalv exited ($status)"; exit 1; }
    size=$("$find" Brimwell | head -1)
    [[ $size == "896 525" ]] && break
    sleep 0.2
done
echo "window: ${size:-none}"
[[ $size == "896 525" ]] || { stop; exit 1; }
sleep 1
running || { echo "jalv exited after showing the editor"; exit 1; }
stop
SESSION
timeout 90 xvfb-run -a bash "$work/session.sh" "$work/find" "$uri" "$work" > "$work/session.log" 2>&1 ||
    fail "no editor of 896 x 525 in jalv: $(cat "$work/session.log")"
cat "$work/session.log"
