#!/usr/bin/env bash
# The command menu from a script, on a copy of the sample game: the script opens and starts the
# menu, closes it after the choice and quits. The player, led by keys, chooses button 3: the run
# ends 0 by the quit, "$RoomMenuResult" is 3, and the trace and the shot of the menu with the
# cursor on button 3 match the committed ones. Then ksb-screens drives the same menu with the
# keys and the mouse and the room writes the choice. KSB_UPDATE_REFERENCES=1 writes the
# references anew.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
screens="$build/tools/ksb-screens"
data="$source/tests/data/menu"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -d "$build/sample-game/data" ] || fail "no sample game in the build tree (target sample-game)"
game="$work/game"
cp -r "$build/sample-game" "$game" || fail "copying the sample game"
cat >"$work/main.q8s" <<'Q8'
START: cmd 0xE000 210
cmd 0xE000 211
cmd 0xE000 212
cmd 0xE000 214
cmd 0x1201
Q8
"$build/tools/ksb-q8" asm "$work/main.q8s" "$game/data/main.q8" || fail "ksb-q8 asm"

# After the reset the pointer (at 0, 0) leaves no cursor: right gives button 0, then 1, down 3.
cat >"$work/input.txt" <<'IN'
wait room 2
+1 tap Right
+2 tap Right
+2 tap Down
+2 shot menu
+1 tap Return
IN
mkdir -p "$work/shots"
out=$(timeout 60 "$player" --headless --game "$game" --font "$font" --input "$work/input.txt" \
      --shots "$work/shots" --trace "$work/trace.txt" --print-var '$RoomMenuResult' 2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "the player exited $rc: $(cat "$work/err")"
[ "$out" = "\$RoomMenuResult=3" ] || fail "printed: $out"
if [ "${KSB_UPDATE_REFERENCES:-0}" = 1 ]; then
    cp "$work/trace.txt" "$data/player_menu.trace"
    cp "$work/shots/menu.png" "$data/player_menu.png"
fi
diff "$data/player_menu.trace" "$work/trace.txt" || fail "the trace differs"
cmp -s "$data/player_menu.png" "$work/shots/menu.png" || fail "menu.png differs"
tail -n 1 "$work/trace.txt" | grep -q ' end quit$' || fail "the run did not end by the quit"

# ksb-screens: the keys move the cursor (none, 0, 2), the pointer onto button 5, up to 3 and
# Return confirms; the room writes the choice and goes back to the script phase.
cat >"$work/menu.scene" <<'IN'
cmd 210
cmd 211
cmd 212
wait room 2
+1 tap Down
+2 tap Down
+2 mouse 600 285
+2 tap Up
+2 tap Return
wait room 1
cmd 214
print $RoomMenuResult
wait gone 30
+0 close
IN
out=$(timeout 60 "$screens" --game "$game" --font "$font" --trace "$work/screens.txt" "$work/menu.scene" \
      2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "ksb-screens exited $rc: $(cat "$work/err")"
[ "$out" = "\$RoomMenuResult=3" ] || fail "ksb-screens printed: $out"
grep -q ' set \$RoomMenuResult 3$' "$work/screens.txt" || fail "no choice in the trace: $(cat "$work/screens.txt")"
# A cursor sound for each of the four moves, then the confirmation.
[ "$(grep -c ' se 1$' "$work/screens.txt")" -eq 4 ] || fail "cursor sounds: $(cat "$work/screens.txt")"
grep -q ' se 2$' "$work/screens.txt" || fail "no confirmation sound: $(cat "$work/screens.txt")"
grep -q ' error ' "$work/screens.txt" && fail "an error in the trace: $(cat "$work/screens.txt")"
echo ok
