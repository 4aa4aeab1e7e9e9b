#!/usr/bin/env bash
# The display screens together over a copy of the sample game: ksb-screens runs
# tests/data/screens/display.scene (calendar, plate, body, money and status slide in together,
# count, close and open again; the battle status and turn list open, count and end). The shots
# match the committed ones exactly, the reopened picture is the first one byte for byte, every
# wait completes, no error is shown, and each movement takes the frames the scene's head
# states. KSB_UPDATE_REFERENCES=1 writes the pictures anew.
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
shots="display-in display-mid money-count status-count status-type1 calendar-10 battle-mid"

[ -d "$build/sample-game/data" ] || fail "no sample game in the build tree (target sample-game)"
cp -r "$build/sample-game" "$work/game" || fail "copying the sample game"
mkdir -p "$work/out"
TZ=UTC timeout 120 "$tool" --game "$work/game" --font "$font" --out "$work/out" --trace "$work/out/trace.txt" \
    "$data/display.scene" >"$work/stdout" 2>"$work/stderr" || fail "ksb-screens exited $?: $(cat "$work/stderr")"
trace="$work/out/trace.txt"

if [ "${KSB_UPDATE_REFERENCES:-0}" = 1 ]; then
    mkdir -p "$data/display"
    for s in $shots; do cp "$work/out/$s.png" "$data/display/$s.png"; done
fi
for s in $shots; do
    cmp -s "$data/display/$s.png" "$work/out/$s.png" || fail "$s.png differs"
done
cmp -s "$work/out/display-in.png" "$work/out/reopen.png" || fail "the reopened screens are not where they were"

grep -q ' error ' "$trace" && fail "an error in the trace: $(grep ' error ' "$trace")"
tail -n 1 "$trace" | grep -q ' end close$' || fail "the scene did not run to its close"
for c in 125 135 145 245 155 265 275; do
    grep -q " done $c\$" "$trace" || fail "the wait $c never completed"
done

# "CMD K ID FRAMES": the K-th time CMD was sent, the frames until screen ID was back in phase 0
# (the end phase 3 after the battle screens' closes, 264 and 274). A screen that steps after the
# room takes its first step in the frame the command arrives, one that steps before it in the
# next frame, so FRAMES is the count less one for the first kind.
back=$(awk '
function idof(c,  b) {
    b = int(c / 10)
    return b == 12 ? 15 : b == 13 ? 20 : b == 14 ? 25 : b == 24 ? 75 : b == 15 ? 80 : b == 26 ? 95 : b == 27 ? 97 : -1
}
$2 == "cmd" { n[$3]++; sent[++count] = $3 " " n[$3] " " idof($3) " " $1 " " ($3 == 264 || $3 == 274 ? 3 : 0) }
$2 ~ /^room=/ {
    split($4, field, "="); tasks = split(field[2], task, ",")
    for (i = 1; i <= count; i++) {
        if (found[i]) continue
        split(sent[i], s, " ")
        for (j = 1; j <= tasks; j++) {
            split(task[j], t, ":")
            if (t[1] == s[3] && index(t[2], s[5] ".") == 1) { print s[1], s[2], s[3], $1 - s[4]; found[i] = 1 }
        }
    }
}' "$trace")
expect() {
    echo "$back" | grep -qx "$1 $2 $3 $4" || fail "command $1 (time $2): screen $3 not idle $4 frames later: $(echo "$back" | grep "^$1 $2 ")"
}
# Calendar: in 15 frames the first time, 20 later, out 21 (it steps before the room).
expect 121 1 15 15
expect 121 2 15 20
expect 123 1 15 21
# Plate (after the room) and body (before it): in 14, out 15.
expect 131 1 20 13
expect 131 2 20 13
expect 133 1 20 14
expect 141 1 25 14
expect 141 2 25 14
expect 143 1 25 15
# Money (before the room): in 22, out 23, 1234 to 900 in steps of 11: 31 steps, 32 frames.
expect 241 1 75 22
expect 241 2 75 22
expect 243 1 75 23
expect 242 1 75 32
# Status (after the room): in 22, out 23; the largest change is 15 units: 17 frames.
expect 151 1 80 21
expect 151 4 80 21
expect 153 1 80 22
expect 152 1 80 16
# Battle status (before the room): in 16; HP 80 to 62 is 6 moves: 8 frames.
expect 261 1 95 16
expect 262 1 95 8
# Turn list (before the room): fades in over 20 frames; entry 5's gauge 1520 to 1310 is 70
# moves: 72 frames.
expect 271 1 97 20
expect 272 1 97 72
# Both battle screens end after their closing movement: out 16 and 20 frames.
expect 264 1 95 16
expect 274 1 97 20
echo ok
