#!/bin/sh
# Lists the built LV2 bundle with Debian's lilv tools, as LV2 hosts find it:
# lv2ls must name the plug-in's URI and lv2info must describe it, with its
# name and a latency port.
# Usage: lv2info_check.sh <path to Velmora.lv2> <plug-in URI>
# Exits 77 (a skip for ctest) when the lilv tools are not installed.

bundle="$1"
uri="$2"

if ! command -v lv2info >/dev/null 2>&1 || ! command -v lv2ls >/dev/null 2>&1; then
    echo "SKIPPED: lv2info/lv2ls not found; install Debian's lilv-utils to run this check"
    exit 77
fi

if [ ! -f "$bundle/manifest.ttl" ]; then
    echo "FAILED: no manifest.ttl in $bundle"
    exit 1
fi

# LV2_PATH takes folders that hold bundles, not the bundle itself.
LV2_PATH="$(cd "$bundle/.." && pwd)"
export LV2_PATH

listed="$(lv2ls)"
echo "lv2ls with LV2_PATH=$LV2_PATH:"
echo "$listed"
if ! echo "$listed" | grep -qxF "$uri"; then
    echo "FAILED: lv2ls does not list $uri"
    exit 1
fi

info="$(lv2info "$uri" 2>&1)"
status=$?
echo "$info"
if [ $status -ne 0 ]; then
    echo "FAILED: lv2info exited with $status"
    exit 1
fi
if ! echo "$info" | grep -qF "$uri"; then
    echo "FAILED: lv2info does not describe $uri"
    exit 1
fi
if ! echo "$info" | grep -qiE '^[[:space:]]*Name:[[:space:]]*velmora[[:space:]]*$'; then
    echo "FAILED: lv2info shows no plug-in name velmora"
    exit 1
fi

# The rate bridge delays the audio at most rates: hosts must be told so.
if ! echo "$info" | grep -qE '^[[:space:]]*Has latency:[[:space:]]*yes'; then
    echo "FAILED: lv2info shows no latency port"
    exit 1
fi

# Hosts name a choice by comparing its plain value with the scale points,
# so those must be plain values: for an integer range every step from
# lv2:minimum to lv2:maximum once, in order; the chord's "major 9" is 9.
# lv2info names the data files lilv read; the parameters are in them.
files="$(echo "$info" | awk '/Data URIs:/ { on = 1; sub(/.*Data URIs:/, "") } on && /^[[:space:]]*file:/ { print } on && !/file:/ { on = 0 }' | sed 's|^[[:space:]]*file://||')"
if [ -z "$files" ]; then
    echo "FAILED: lv2info names no data files"
    exit 1
fi
problems="$(for f in $files; do cat "$f"; done | awk '
    function number(s) { gsub(/[^-+0-9.eE]/, "", s); return s + 0 }
    /^plug:/ { name = $1 }
    /a lv2:Parameter/ { inParameter = 1; lo = 0; hi = 1; count = 0; bad = 0 }
    inParameter && $1 == "lv2:minimum" { lo = number($2) }
    inParameter && $1 == "lv2:maximum" { hi = number($2) }
    inParameter && /rdfs:label/ { label = $0; sub(/^[^"]*"/, "", label); sub(/".*$/, "", label) }
    inParameter && $1 == "rdf:value" {
        v = number($2)
        if (v != lo + count) bad = 1
        if (name == "plug:chord" && label == "major 9") { chordSeen = 1; if (v != 9) print name ": major 9 at " v }
        count++
    }
    inParameter && / \.$/ {
        if (count > 0 && (bad || count != hi - lo + 1)) print name ": " count " scale points not the steps " lo " .. " hi
        inParameter = 0
    }
    END { if (! chordSeen) print "plug:chord: no scale point major 9" }
')"
if [ -n "$problems" ]; then
    echo "FAILED: scale points are not plain values:"
    echo "$problems"
    exit 1
fi
echo "scale points of every choice are plain values"

echo "PASSED: lv2info lists $uri"
