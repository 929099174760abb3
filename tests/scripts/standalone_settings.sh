#!/usr/bin/env bash
# The Standalone app's own settings file, ~/.config/Brimwell.settings, against a table of bad
# files: each start runs under Xvfb bounded in time and memory, must show its window, quit
# cleanly, and leave the file replaced by one of its own form. A file the app wrote itself, with
# the window moved, opens the window where the file says, also through a link.
set -euo pipefail
app="${BRIMWELL_STANDALONE:?path of the built Standalone app}"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# Finds the viewable top-level windows of one process: "width height x y".
cat > "$work/find.c" <<'C'
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv)
{
    Display* d = argc == 2 ? XOpenDisplay(NULL) : NULL;
    if (!d) return 2;
    unsigned long pid = strtoul(argv[1], NULL, 10);
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    Window root = DefaultRootWindow(d), parent, *children = NULL;
    unsigned n = 0;
    XQueryTree(d, root, &root, &parent, &children, &n);
    for (unsigned i = 0; i < n && pidAtom != None; ++i) {
        Atom type; int format; unsigned long count, after; unsigned char* data = NULL;
        XWindowAttributes a;
        if (XGetWindowProperty(d, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success
            && data && count == 1 && *(unsigned long*) data == pid
            && XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
            printf("%d %d %d %d\n", a.width, a.height, a.x, a.y);
        if (data) XFree(data);
    }
    XCloseDisplay(d);
    return 0;
}
C
cc -O1 -o "$work/find" "$work/find.c" -lX11

cat > "$work/session.sh" <<'SESSION'
set -euo pipefail
app=$1; work=$2
find="$work/find"
header='<?xml version="1.0" encoding="UTF-8"?>'
failures=0

# Each bad file also names the window's place: read, it would open the window there.
place='<VALUE name="windowX" val="100"/><VALUE name="windowY" val="60"/>'
repeat() { local i; for (( i = 0; i < $2; ++i )); do printf '%s' "$1"; done; }
nested() { printf '%s\n<PROPERTIES>%s%s%s</PROPERTIES>\n' "$header" "$place" "$(repeat '<a>' "$1")" "$(repeat '</a>' "$1")"; }
fetching() { printf '%s\n<!DOCTYPE PROPERTIES SYSTEM "%s">\n<PROPERTIES>%s<VALUE name="lastStateFile" val="&fetched;"/></PROPERTIES>\n' "$header" "$1" "$place"; }
# The framework's parser looks a reference's name up at the offset of the entity's own token in
# the document type: the recursive references sit there, so that a reader expands them.
entities() { printf '%s\n<!DOCTYPE PROPERTIES [\n%s\n]>\n<PROPERTIES>%s<VALUE name="lastStateFile" val="&a;"/></PROPERTIES>\n' "$header" "$1" "$place"; }

# Starts the app with HOME's settings as they are, waits for its window, then quits it.
# Prints "x y" of the window; fails the case when no window shows or the app does not end well.
start_and_quit() {
    local pid geometry="" width=0 height=0 left=0 top=0 status=0
    # A gigabyte of address space: five times what the app maps at start.
    ( ulimit -v 1048576; exec timeout -s KILL 60 "$app" ) > "$work/app.out" 2> "$work/app.err" &
    pid=$!
    for _ in $(seq 150); do
        geometry=$("$find" "$(pgrep -P "$pid" -n || echo 0)" | head -1)
        [[ -n "$geometry" ]] && read -r width height left top <<< "$geometry"
        (( width >= 896 && height >= 525 )) && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if (( width < 896 || height < 525 )); then
        kill -KILL "$pid" 2> /dev/null || true
        wait "$pid" || status=$?
        echo "no window (the app ended with status $status)"; tail -3 "$work/app.err"
        return 1
    fi
    sleep 0.3
    kill -INT "$(pgrep -P "$pid" -n)" 2> /dev/null || true
    wait "$pid" || status=$?
    (( status == 0 )) || { echo "the app exited with $status"; tail -3 "$work/app.err"; return 1; }
    ! grep -q "Leaked objects\|JUCE Assertion" "$work/app.err" || { cat "$work/app.err"; return 1; }
    echo "$left $top"
}

# A file of the app's own form: a regular file holding what the app saves.
is_own_form() {
    [[ -f "$1" ]] && grep -q '<PROPERTIES>' "$1" && grep -q '<VALUE name="windowX" val="[0-9-]*"/>' "$1"
}

check() { # what, expected position ("x y", or "any")
    local what=$1 expected=$2 position
    if ! position=$(start_and_quit); then
        echo "FAIL: $what: $position"; failures=$(( failures + 1 )); return
    fi
    [[ $expected == default ]] && expected=$default
    if [[ $expected != any && $position != "$expected" ]]; then
        echo "FAIL: $what: window at $position, not at $expected"; failures=$(( failures + 1 )); return
    fi
    if ! is_own_form "$settings"; then
        echo "FAIL: $what: the settings file was not replaced by the app's own"; failures=$(( failures + 1 )); return
    fi
    echo "ok: $what: window at $position, settings file replaced"
}

export HOME="$work/home"
settings="$HOME/.config/Brimwell.settings"
fresh() { rm -rf "$HOME" "$work/scratch"; mkdir -p "$HOME/.config" "$work/scratch"; }

# The app's own file, with the window moved: restored, also through a link.
fresh
check "no file" any
default=$(start_and_quit)
own="$work/own.settings"
sed -e 's/name="windowX" val="[0-9-]*"/name="windowX" val="100"/' \
    -e 's/name="windowY" val="[0-9-]*"/name="windowY" val="60"/' "$settings" > "$own"
cp "$own" "$settings"
check "its own file, the window at 100, 60" "100 60"
rm "$settings"; ln -s "$own" "$settings"
check "a link to its own file, the window at 100, 60" "100 60"

while IFS='|' read -r what make; do
    fresh
    eval "$make"
    check "$what" default
done <<'CASES'
bytes that are not UTF-8|printf '%s\n<PROPERTIES>\xc3(%s</PROPERTIES>\n' "$header" "$place" > "$settings"
30,000 nested elements|nested 30000 > "$settings"
300 nested elements|nested 300 > "$settings"
a recursive internal entity|entities '<!ENTITY a "xx&a;">' > "$settings"
mutually recursive internal entities|entities '<!ENTITY a "xx&b;"> <!ENTITY b "xxxxx&a;">' > "$settings"
exponential internal entities|entities '<!ENTITY a "x&b;&b;&b;&b;"> <!ENTITY b "xxxx&c;&c;&c;&c;"> <!ENTITY c "xxxxxxxha">' > "$settings"
a document type in a value|printf '%s\n<PROPERTIES>%s<VALUE name="audioSetup" val="&lt;!DOCTYPE a [&lt;!ENTITY a &quot;x&amp;a;&quot;&gt;]&gt;&lt;a b=&quot;&amp;a;&quot;/&gt;"/></PROPERTIES>\n' "$header" "$place" > "$settings"
30,000 nested elements in a value|printf '%s\n<PROPERTIES>%s<VALUE name="audioSetup" val="%s%s"/></PROPERTIES>\n' "$header" "$place" "$(repeat '&lt;a&gt;' 30000)" "$(repeat '&lt;/a&gt;' 30000)" > "$settings"
a document type naming /dev/zero|fetching /dev/zero > "$settings"
a document type naming a FIFO|mkfifo "$work/scratch/dtd"; fetching "$work/scratch/dtd" > "$settings"
a FIFO|mkfifo "$settings"
a link to /dev/zero|ln -s /dev/zero "$settings"
a 1 GiB file|printf '%s\n<PROPERTIES>%s' "$header" "$place" > "$settings"; truncate -s 1G "$settings"
CASES

(( failures == 0 )) || { echo "FAIL: $failures of the cases"; exit 1; }
echo "standalone settings: every start showed the window and replaced a bad file"
SESSION

xvfb-run -a -s "-screen 0 1600x1000x24" bash "$work/session.sh" "$app" "$work"
