#!/usr/bin/env bash
# ksb-screens runs the save/load, profile-entry and album scenes on fresh copies of the sample
# game (TZ=UTC, the virtual wall clock): the printed variables, the trace and every shot match
# the committed ones (KSB_UPDATE_REFERENCES=1 copies them), and the save files are where the
# scene put them.
set -u
build=$1
source=$2
tool="$build/tools/ksb-screens"
data="$source/tests/data/screens"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
export TZ=UTC
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

run() {
    local scene=$1
    local out="$work/$scene"
    mkdir -p "$out"
    "$build/tools/sample-game/ksb-make-sample" "$out/game" >/dev/null || fail "ksb-make-sample"
    "$build/tools/ksb-q8" map "$source/tools/sample-game/main.q8v" "$out/game/data/main.q8m" || fail "ksb-q8 map"
    timeout 60 "$tool" --game "$out/game" --font "$font" --out "$out" --trace "$out/trace.txt" \
        "$data/$scene.scene" >"$out/printed.txt" 2>"$out/err" || fail "$scene: exit $?: $(cat "$out/err")"
    local ref="$data/scenes/$scene"
    if [ -n "${KSB_UPDATE_REFERENCES:-}" ]; then
        mkdir -p "$ref"
        cp "$out/printed.txt" "$out/trace.txt" "$out"/*.png "$ref/"
    fi
    diff "$ref/printed.txt" "$out/printed.txt" || fail "$scene: printed lines differ"
    diff "$ref/trace.txt" "$out/trace.txt" || fail "$scene: trace differs"
    for p in "$ref"/*.png; do
        cmp -s "$p" "$out/$(basename "$p")" || fail "$scene: $(basename "$p") differs"
    done
}

# Slots 1 and 3 saved (their files begin with the magic, version, marker and ESC), the result
# of each run in $RESULT, a successful load writing none, mode 1 writing the common file.
run saveload
for f in save02.sav save04.sav; do
    [ "$(head -c 9 "$work/saveload/game/save/$f" | od -An -c | tr -s ' ')" = " Q 8 S V 0 4 6 1 033" ] \
        || fail "$f does not begin with the header"
done
[ -s "$work/saveload/game/save/save00.sav" ] || fail "mode 1 wrote no common file"
[ "$(grep -c ' set -1 1$' "$work/saveload/trace.txt")" = 2 ] || fail "two saves, two results of 1"

# The profile: typed names, the dates, and the Enter that closed the box never reached the month.
run name
grep -q '^\$Name1=はなこ$' "$work/name/printed.txt" || fail "no name"

# The album: sound 6 for a locked thumbnail, none after command 104.
run album
grep -q ' se 6$' "$work/album/trace.txt" || fail "no locked sound"
echo ok
