#!/usr/bin/env bash
# The title menu, the options screen and the map screen through ksb-screens on a copy of the
# sample game, driven by the scenes' keys and mouse: the sounds and selection results in the
# trace, the option variables printed and "Windowed" saved, the shots exact.
# KSB_UPDATE_REFERENCES=1 writes the shots anew.
set -u
build=$1
source=$2
tool="$build/tools/ksb-screens"
data="$source/tests/data/screens"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

game="$work/game"
"$build/tools/sample-game/ksb-make-sample" "$game" >/dev/null || fail "ksb-make-sample"
"$build/tools/ksb-q8" map "$source/tools/sample-game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"

# run SCENE: its output in $work/SCENE, its printed lines in $work/SCENE/out.
run() {
    mkdir -p "$work/$1"
    timeout 60 "$tool" --game "$game" --font "$font" --out "$work/$1" --trace "$work/$1/trace.txt" \
        "$data/$1.scene" >"$work/$1/out" 2>"$work/$1/err" || fail "$1: exit $?: $(cat "$work/$1/err")"
}
# shots SCENE NAME...: each shot exactly as committed.
shots() {
    local scene=$1
    shift
    for shot in "$@"; do
        [ -s "$work/$scene/$shot.png" ] || fail "$scene: no shot $shot"
        if [ "${KSB_UPDATE_REFERENCES:-}" = 1 ]; then
            cp "$work/$scene/$shot.png" "$data/$shot.png"
        fi
        cmp -s "$data/$shot.png" "$work/$scene/$shot.png" || fail "$shot.png differs"
    done
}
# events SCENE PATTERN: the trace's lines of that kind, frame numbers dropped, on one line.
events() { grep -E "^[0-9]+ ($2)" "$work/$1/trace.txt" | cut -d' ' -f2- | tr '\n' ',' ; }

# Title: down three times and OK with the album on (sound 1 a move, 2 for the album), the room
# writes 3 as it leaves phase 8; the second menu times out with -1.
run title
shots title title-album-off title-album-on
[ "$(events title 'se |set ')" = "se 1,se 1,se 1,se 2,set -2 3,set -2 -1," ] ||
    fail "title trace: $(events title 'se |set ')"
awk '/ set -2 3$/ { seen = 1; next } seen && / room=/ { print; exit }' "$work/title/trace.txt" |
    grep -q ' room=1\.0 ' || fail "the room did not leave phase 8 with the choice"

# Options: music off, message speed 2 and full screen, each confirmed with sound 2, then the
# close button clicked; the mode is saved with the settings.
grep -qi '^Windowed=0' "$game/game.ini" && fail "game.ini starts in full screen"
run options
shots options options-faded
[ "$(cat "$work/options/out")" = "@OptionBGM=1
@OptionSFX=0
@OptionMessage=2" ] || fail "options printed: $(cat "$work/options/out")"
[ "$(events options 'se 2')" = "se 2,se 2,se 2,se 2," ] || fail "options: $(events options 'se ')"
grep -q '^Windowed=0' "$game/game.ini" || fail "game.ini: $(cat "$game/game.ini")"

# Map: place 7 of the town by the pointer (8), place 4 of the second map by the keys (3), the
# close button after cancel (-1).
run map
shots map map-town map-second
[ "$(events map 'set ')" = "set -2 8,set -2 3,set -2 -1," ] || fail "map results: $(events map 'set ')"
[ "$(events map 'se ')" = "se 1,se 2,se 1,se 1,se 2,se 1,se 2," ] || fail "map sounds: $(events map 'se ')"
echo ok
