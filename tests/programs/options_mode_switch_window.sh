#!/usr/bin/env bash
# The options' display row under a window manager (Xvfb with openbox): confirming full screen
# keeps the keyboard's row, so Up then goes to the row above it, as it does headless. The switch
# maps the pointer anew, which must not count as a move of the player's. The rows' labels of the
# last shot are compared with a headless run of the same input.
# Skipped (77) where Xvfb, openbox or ImageMagick is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xprop compare convert
window_test_under_xvfb 1280x1024 400 "$@"
export SDL_AUDIODRIVER=dummy

# The title's options; down to the display row, full screen confirmed, then Up.
cat >"$work/input.txt" <<'INPUT'
0 mouse 0 0
wait room 8
+2 tap Down
+2 tap Down
+2 tap Return
wait room 9
+34 tap Down
+2 tap Down
+2 tap Down
+2 tap Down
+2 tap Down
+4 tap Left
+2 tap Return
+60 tap Up
+10 shot up
+2 close
INPUT

# Plays the input on a fresh copy of the sample game; $1 the mode ("window" or "headless").
play() {
  rm -rf "$work/game"
  cp -r "$sample" "$work/game"
  rm -f "$work/game/game.ini"
  mkdir -p "$work/$1"
  local args=()
  [ "$1" = headless ] && args=(--headless)
  SDL_VIDEODRIVER=$([ "$1" = headless ] && echo dummy || echo x11) \
    "$player" --game "$work/game" "${args[@]}" --input "$work/input.txt" --shots "$work/$1" \
    >"$work/$1/out.txt" 2>&1 || fail "$1 run: exit $?: $(cat "$work/$1/out.txt")"
  [ -f "$work/$1/up.png" ] || fail "$1 run took no shot"
}

play headless
window_test_openbox
play window

# The row labels stand left of the choices, away from where the pointer rests.
crop() { convert "$1" -crop 160x260+80+60 +repage "$2"; }
crop "$work/headless/up.png" "$work/headless/rows.png"
crop "$work/window/up.png" "$work/window/rows.png"
diff=$(compare -metric AE "$work/headless/rows.png" "$work/window/rows.png" null: 2>&1)
[ "$diff" = 0 ] || fail "after the switch the rows differ from headless ($diff pixels)"
echo "ok: the display row kept its cursor through the switch"
