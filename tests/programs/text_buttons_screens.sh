#!/usr/bin/env bash
# The text's buttons (hide, skip, auto, log) around the month's screens, through ksb-player on
# the sample game's pictures with the script of tests/data/textbuttons: the buttons stand over
# the page of text; once the scene hides the text they are gone, from the status screen reached
# straight as from the one reached through the shop, which opened the text frame for its item
# descriptions. The two status screens are the same picture, and every shot is the committed
# one; KSB_UPDATE_REFERENCES=1 writes them anew.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
data="$source/tests/data/textbuttons"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

game="$work/game"
map="$source/tools/sample-game/main.q8v"
"$build/tools/sample-game/ksb-make-sample" "$game" >/dev/null || fail "ksb-make-sample"
"$q8" map "$map" "$game/data/main.q8m" || fail "ksb-q8 map"
"$q8" asm "$data/screens.q8s" "$game/data/main.q8" --map "$map" || fail "ksb-q8 asm"

timeout 120 "$player" --game "$game" --headless --font "$font" --input "$data/screens.input" \
    --shots "$work/shots" --trace "$work/trace.txt" 2>"$work/err"
rc=$?
[ "$rc" -eq 0 ] || fail "ksb-player exited $rc: $(cat "$work/err")"
grep -q ' end quit$' "$work/trace.txt" || fail "the script did not reach its end: $(tail -3 "$work/trace.txt")"
shots="$work/shots"
cmp -s "$shots/status-straight.png" "$shots/status-after-shop.png" ||
    fail "the status screen after the shop is not the one reached straight"
if [ -n "${KSB_UPDATE_REFERENCES:-}" ]; then
    cp "$shots/text.png" "$shots/shop.png" "$data/"
    cp "$shots/status-straight.png" "$data/status.png"
    exit 0
fi
cmp -s "$data/text.png" "$shots/text.png" || fail "text.png differs: the page with its buttons"
cmp -s "$data/shop.png" "$shots/shop.png" || fail "shop.png differs: the description in the text frame"
cmp -s "$data/status.png" "$shots/status-straight.png" || fail "status.png differs"
echo ok
