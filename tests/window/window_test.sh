#!/usr/bin/env bash
# The editor in a real window: Xvfb, the window host with the built VST3,
# xdotool clicking the "pipes" segment, dragging the decay knob down 50
# pixels and clicking the excite button, the parameter values read back
# through the host, and screenshots at 560 and 840 pixels in the light and
# the dark palette (kept in OUTDIR). Exits 77 (skipped) without Xvfb.
set -euo pipefail

HOST="$1"
BUNDLE="$2"
OUTDIR="$3"

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "window test: $tool missing, skipped"; exit 77; }
done

mkdir -p "$OUTDIR"
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME/.config/vorla.music"

DISPLAY_NUMBER=$((90 + RANDOM % 100))
Xvfb ":$DISPLAY_NUMBER" -screen 0 1280x1024x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB=$!
export DISPLAY=":$DISPLAY_NUMBER"

HOST_PID=""
cleanup() {
    [ -n "$HOST_PID" ] && kill "$HOST_PID" 2>/dev/null || true
    kill "$XVFB" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

settings() {
    # The maker's shared settings: the light/dark choice of every editor,
    # and update checks off so the editor never goes online.
    cat >"$HOME/.config/vorla.music/family.settings" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="light" val="$1"/>
  <VALUE name="updates.check" val="0"/>
</PROPERTIES>
XML
}
settings 1

mkfifo "$WORK/in"
"$HOST" "$BUNDLE" <"$WORK/in" >>"$WORK/out" 2>"$WORK/err" &
HOST_PID=$!
exec 3>"$WORK/in"

await() {
    # Waits for the host's "ok <command>" line.
    for _ in $(seq 200); do
        grep -qx "ok $1" "$WORK/out" && return 0
        kill -0 "$HOST_PID" 2>/dev/null || { echo "host died"; cat "$WORK/err"; exit 1; }
        sleep 0.05
    done
    echo "host did not answer $1"; cat "$WORK/err"; exit 1
}
send() { : >"$WORK/out"; echo "$1" >&3; await "$1"; }

await open
# The editor opens at the side the processor holds (784 by default).
send "size 560"
sleep 0.5
shot() { sleep 0.4; import -window root -crop "$1x$1+0+0" "$OUTDIR/editor-$1-$2.png"; }

# Design coordinates equal window pixels at 560.
xdotool mousemove 262 292 click 1                       # "pipes": second third of the model box
xdotool mousemove 394 292 mousedown 1
for y in 302 312 322 332 342; do xdotool mousemove 394 "$y"; sleep 0.02; done
xdotool mouseup 1                                        # decay: 50 pixels down
xdotool mousemove 246 351 click 1                        # the excite button
sleep 0.3
send dump
cp "$WORK/out" "$OUTDIR/parameters.txt"

value() { grep "^$1=" "$OUTDIR/parameters.txt" | head -1 | cut -d= -f2; }
fail=0
check() {
    if awk -v v="$2" -v lo="$3" -v hi="$4" 'BEGIN { exit !(v >= lo && v <= hi) }'; then
        echo "window test: $1 = $2"
    else
        echo "window test: $1 = $2, expected $3 .. $4"; fail=1
    fi
}
check model "$(value model | cut -d'|' -f1)" 0.49 0.51
check decay "$(value decay | cut -d'|' -f1)" 0.49 0.51
check "excite on" "$(value 'excite on' | cut -d'|' -f1)" 0.99 1.01

shot 560 light
send "size 840"
shot 840 light
settings 0
send reopen
shot 840 dark
send "size 560"
shot 560 dark
send quit
wait "$HOST_PID" || true
HOST_PID=""

for f in "$OUTDIR"/editor-*.png; do
    [ -s "$f" ] || { echo "window test: empty $f"; fail=1; }
done
exit $fail
