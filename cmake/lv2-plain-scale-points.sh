#!/bin/sh
# Rewrites the scale points of the parameters in a generated LV2 dsp.ttl
# from normalised positions (0 .. 1) into plain values in the parameter's
# own lv2:minimum .. lv2:maximum, which is what LV2 hosts compare them with
# when they name a choice. JUCE 7.0.5's bundle writer gives choices a plain
# range but normalised points, so the chord at 9 showed no name and 0.75
# named the wrong one. Runs after every LV2 link; a marker line keeps it
# from converting a file twice.
# Usage: lv2-plain-scale-points.sh <path to dsp.ttl>
set -eu

ttl="$1"
marker="# scale points: plain values"

[ -f "$ttl" ] || { echo "lv2-plain-scale-points: no file $ttl" >&2; exit 1; }
grep -qxF "$marker" "$ttl" && exit 0

tmp="$ttl.tmp"
awk -v marker="$marker" '
    BEGIN { print marker }
    function number(s) { gsub(/[^-+0-9.eE]/, "", s); return s + 0 }
    /a lv2:Parameter/ { inParameter = 1; lo = 0; hi = 1 }
    inParameter && $1 == "lv2:minimum" { lo = number($2) }
    inParameter && $1 == "lv2:maximum" { hi = number($2) }
    inParameter && $1 == "rdf:value" {
        v = lo + number($2) * (hi - lo)
        # Integer ranges (every choice, int and switch) get exact steps.
        if (lo == int(lo) && hi == int(hi))
            v = (v < 0) ? -int(-v + 0.5) : int(v + 0.5)
        sub(/rdf:value[ \t]+[^ \t;]+/, "rdf:value " v)
    }
    { print }
    inParameter && / \.$/ { inParameter = 0 }
' "$ttl" > "$tmp"
mv "$tmp" "$ttl"
