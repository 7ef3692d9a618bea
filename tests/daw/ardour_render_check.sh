#!/bin/sh
# Renders through the built LV2 and VST3 in Debian's Ardour 7, headless on
# its dummy backend: for each setting below a session with the test burst
# generator and Velmora is built and saved by ardour7-lua, given an export
# range, and exported with ardour7-export. The two formats' files must be
# finite, not silent and alike, and every setting's render must differ from
# every other's, so a program or value that did not reach the plug-in fails.
# Usage: ardour_render_check.sh <Velmora.vst3> <Velmora.lv2> <LV2 URI> <wav judge> <work folder>
# Exits 77 (a skip for ctest) when Ardour 7 is not installed.
set -u

vst3="$1"
lv2="$2"
uri="$3"
judge="$4"
work="$5"
here="$(cd "$(dirname "$0")" && pwd)"

scanner=/usr/lib/ardour7/ardour-vst3-scanner
if ! command -v ardour7-lua >/dev/null 2>&1 || ! command -v ardour7-export >/dev/null 2>&1 || [ ! -x "$scanner" ]; then
    echo "SKIPPED: Ardour 7 is not installed (apt-get install --no-install-recommends ardour); no DAW render checked"
    exit 77
fi

# What is rendered: a name, a program (a preset name in Ardour), parameter
# values on top ("id:label=normalised", the label is the VST3 parameter's
# name), and how alike the two formats' files must be: the window for the
# level comparison in milliseconds, the most their levels may differ in dB,
# and how far below the signal the sample-for-sample difference must lie
# (0: not compared). With the reverb on the samples cannot match: its
# modulation runs on while Ardour idles, for as long as it happens to idle
# before the export; its levels then agree within 2 dB over 100 ms. The two
# programs also run free LFOs and a cloud of grains through that idle time,
# so their renders agree only over longer stretches: measured within 3.5 dB
# over 1 s (against 12 to 29 dB for the other programs' renders).
# Programs are chosen by name: Ardour lists the LV2's presets and the VST3's
# program list under the program names.
settings() {
    cat <<'EOF'
init|init||100|2|0
antwerp|antwerp||1000|6|0
dallas|dallas||1000|6|0
pipes|init|model:model=0.5 chord:chord=0.583333 reverbAmount:reverb=0|20|0.5|-40
bars|init|model:model=1 voicing:voicing=0.5 decay:decay=0.5 reverbAmount:reverb=0|20|0.5|-40
EOF
}

seconds=4
rate=48000
# Ardour 7 counts session positions in superclocks.
range_end="a$((seconds * 282240000))"

rm -rf "$work"
home="$work/home"
mkdir -p "$home/.config/ardour7/scripts" "$home/.vst3" "$home/.lv2" "$work/out"
cat > "$home/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF
cp "$here/velmora_test_burst.lua" "$home/.config/ardour7/scripts/"
ln -s "$(cd "$vst3" && pwd)" "$home/.vst3/Velmora.vst3"
ln -s "$(cd "$lv2" && pwd)" "$home/.lv2/Velmora.lv2"

HOME="$home"
LV2_PATH="$home/.lv2"
export HOME LV2_PATH

# ardour7-lua finds VST3 plug-ins only in the scanner's cache.
if ! LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" -q "$home/.vst3/Velmora.vst3"; then
    echo "FAILED: Ardour's VST3 scanner did not index $vst3"
    exit 1
fi

render() { # name format program settings
    session="$work/$1-$2"
    # A row tried again is built afresh: ardour7-lua will not create a
    # session over an existing one.
    rm -rf "$session"
    if ! VELMORA_SESSION_DIR="$session" VELMORA_SESSION_NAME=render VELMORA_RATE=$rate VELMORA_FORMAT="$2" \
        VELMORA_LV2_URI="$uri" VELMORA_PROGRAM="$3" VELMORA_SETTINGS="$4" \
        timeout 120 ardour7-lua "$here/ardour_session.lua" > "$session.log" 2>&1 \
        || ! grep -q "saved" "$session.log"; then
        echo "FAILED: Ardour could not build the $2 session for $1:"
        cat "$session.log"
        return 1
    fi
    # The Lua API cannot set the session range, which the export needs.
    sed -i "s|<Locations/>|<Locations><Location id=\"990000\" name=\"session\" start=\"a0\" end=\"$range_end\" flags=\"IsSessionRange\" locked=\"0\" timestamp=\"0\" cue=\"0\"/></Locations>|" \
        "$session/render.ardour"
    if ! grep -q IsSessionRange "$session/render.ardour"; then
        echo "FAILED: no place for the session range in $session/render.ardour"
        return 1
    fi
    # ardour7-export itself now and then aborts at the start of an export
    # ("double free or corruption"), with or without the plug-in in the
    # session (1 run in 50 here); such a run is tried again, up to three.
    for attempt in 1 2 3; do
        rm -f "$work/out/$1-$2.wav"
        if timeout 60 ardour7-export -b float -o "$work/out/$1-$2.wav" "$session" render > "$session.export.log" 2>&1 \
            && [ -s "$work/out/$1-$2.wav" ]; then
            echo "rendered $1 through the $2"
            return 0
        fi
        echo "Ardour's export of $1 through the $2 failed (attempt $attempt): $(tail -c 300 "$session.export.log" | tr '\n' ' ')"
    done
    echo "FAILED: Ardour did not export $1 through the $2"
    return 1
}

status=0
rendered=""
settings > "$work/settings"
alike() { # name window within below
    echo "--- $1: LV2 against VST3"
    "$judge" --window "$2" --within "$3" --samples-below "$4" "$work/out/$1-LV2.wav" "$work/out/$1-VST3.wav"
}
while IFS='|' read -r name program values window within below; do
    render "$name" LV2 "$program" "$values" || { status=1; continue; }
    render "$name" VST3 "$program" "$values" || { status=1; continue; }
    if ! alike "$name" "$window" "$within" "$below"; then
        # Now and then (about 1 VST3 session in 6 to 8) ardour7-lua saves the
        # plug-in with the program's preset name, LFO assignments and drum
        # lanes but every parameter back at its default, and marks the
        # parameters changed since the preset: Ardour's own copies, still at
        # the defaults, reached the plug-in after the program did. A row
        # whose formats disagree is built and rendered once more, saying
        # so; a real difference disagrees again.
        echo "the formats disagree on $name; building and rendering both sessions once more"
        render "$name" LV2 "$program" "$values" || { status=1; continue; }
        render "$name" VST3 "$program" "$values" || { status=1; continue; }
        alike "$name" "$window" "$within" "$below" || status=1
    fi
    # Against every earlier setting, not just the one before: a program that
    # did not apply leaves the plug-in at init, whichever row came last.
    for other in $rendered; do
        echo "--- $name against $other"
        "$judge" --differ --window 100 --by 6 "$work/out/$name-VST3.wav" "$work/out/$other-VST3.wav" || status=1
    done
    rendered="$rendered $name"
done < "$work/settings"

if [ $status -eq 0 ]; then
    echo "PASSED: Ardour rendered every setting through both formats alike"
fi
exit $status
