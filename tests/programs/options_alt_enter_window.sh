#!/usr/bin/env bash
# Alt+Enter with the options open, under a window manager (Xvfb with openbox): the display row
# shows the mode the game is in after each switch, FULL then WINDOW. Its choices in the shots
# are compared with headless runs that open the options already in that mode ("Windowed" in
# "game.ini").
# Skipped (77) where Xvfb, openbox or ImageMagick is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xprop compare convert
window_test_under_xvfb 1280x1024 400 "$@"
export SDL_AUDIODRIVER=dummy

# The title's options, faded in; the pointer off the rows.
open_options='0 mouse 620 10
wait room 8
+2 tap Down
+2 tap Down
+2 tap Return
wait room 9
+40 shot open
'
printf '%s+2 close\n' "$open_options" >"$work/reference.txt"
{
  printf '%s' "$open_options"
  printf '+2 key Left_Alt down\n+1 tap Return\n+1 key Left_Alt up\n+10 shot full\n'
  printf '+2 key Left_Alt down\n+1 tap Return\n+1 key Left_Alt up\n+10 shot window\n+2 close\n'
} >"$work/input.txt"

# Plays $3 on a fresh copy of the sample game into $work/$1; $2 "window" or "headless", $4 the
# "Windowed" of "game.ini" (empty for none).
play() {
  rm -rf "$work/game"
  cp -r "$sample" "$work/game"
  rm -f "$work/game/game.ini"
  [ -n "$4" ] && printf '[Status]\r\nWindowed=%s\r\n' "$4" >"$work/game/game.ini"
  mkdir -p "$work/$1"
  local args=()
  [ "$2" = headless ] && args=(--headless)
  SDL_VIDEODRIVER=$([ "$2" = headless ] && echo dummy || echo x11) \
    "$player" --game "$work/game" "${args[@]}" --input "$3" --shots "$work/$1" \
    >"$work/$1/out.txt" 2>&1 || fail "$1 run: exit $?: $(cat "$work/$1/out.txt")"
}

play full-reference headless "$work/reference.txt" 0
play window-reference headless "$work/reference.txt" ""
window_test_openbox
play alt-enter window "$work/input.txt" ""

# The display row's two choices.
crop() { convert "$1" -crop 200x40+300+334 +repage "$2"; }
differ() { compare -metric AE "$1" "$2" null: 2>&1; }
crop "$work/full-reference/open.png" "$work/full.png"
crop "$work/window-reference/open.png" "$work/window.png"
[ "$(differ "$work/full.png" "$work/window.png")" != 0 ] || fail "the references do not tell the modes apart"
for mode in full window; do
  [ -f "$work/alt-enter/$mode.png" ] || fail "no shot after the switch to $mode"
  crop "$work/alt-enter/$mode.png" "$work/seen-$mode.png"
  diff=$(differ "$work/$mode.png" "$work/seen-$mode.png")
  [ "$diff" = 0 ] || fail "after Alt+Enter to $mode the display row differs from $mode ($diff pixels)"
done
echo "ok: the display row followed both switches"
