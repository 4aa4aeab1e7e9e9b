#!/usr/bin/env bash
# A still picture in a real window (Xvfb, 1920x1080, openbox) comes back whole whenever the
# window system loses it, though a still frame draws nothing: after another window covered part
# of it, after a minimise and restore, and after a switch to full screen and back. An input shot
# and the screenshot of a run's end are the same picture.
# Skipped (77) where Xvfb, openbox, xdotool, xwininfo, xlogo or ImageMagick is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xdotool xwininfo xprop xlogo import compare convert
window_test_under_xvfb 1920x1080 550 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
window_test_openbox

cp -r "$sample" "$work/game"
rm -f "$work/game/game.ini"
# The system's pointer rather than the game's own, which would follow the pointer in the picture.
rm -f "$work/game/data/cursor.bmp"
"$player" --game "$work/game" --frames 100000 >"$work/out.txt" 2>&1 &
pid=$!
window_test_track "$pid"

# The player's visible window (SDL may put a new X window in place of the first).
find_window() {
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
  [ -n "$win" ]
}

# The client area's size as "W H".
client_size() {
  find_window || return 1
  xwininfo -id "$win" 2>/dev/null | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {if (h != "") print w, h}'
}

await_size() {
  local start=$SECONDS
  while [ $((SECONDS - start)) -lt 120 ]; do
    kill -0 "$pid" 2>/dev/null || fail "the player ended: $(cat "$work/out.txt")"
    [ "$(client_size 2>/dev/null)" = "$1 $2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The window's picture once it has stood still for half a second and is not all black. The
# window may be out of sight for a moment (mapped again) on a loaded machine: it is looked for
# each time.
grab_still() {
  local out=$1 i
  rm -f "$work/a.png"
  for i in $(seq 120); do
    find_window || { sleep 0.5; continue; }
    import -window "$win" "$work/b.png" 2>/dev/null || { sleep 0.5; continue; }
    if [ -f "$work/a.png" ] && [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)" = 0 ] &&
      [ "$(convert "$work/b.png" -format '%[fx:maxima]' info:)" != 0 ]; then
      mv "$work/b.png" "$out"
      return 0
    fi
    mv "$work/b.png" "$work/a.png"
    sleep 0.5
  done
  return 1
}

# A still picture that differs may be one the window system has not finished with on a loaded
# machine (a half-second pause is no proof there): the window must come back to the first
# picture within half a minute.
same_as_first() {
  local diff try
  for try in $(seq 10); do
    grab_still "$work/now.png" || fail "$1: the picture never stood still"
    diff=$(compare -metric AE "$work/first.png" "$work/now.png" "$work/diff.png" 2>&1)
    [ "$diff" = 0 ] && return 0
    sleep 2
  done
  fail "$1: the window shows $diff pixels other than before"
}

await_size 640 480 || fail "no 640x480 window: $(cat "$work/out.txt")"
grab_still "$work/first.png" || fail "the first picture never stood still"

# Another window over the middle of the picture, then gone.
read -r x y < <(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x, y}')
xlogo -geometry "300x200+$((x + 170))+$((y + 140))" &
cover=$!
window_test_track "$cover"
sleep 1.5
kill "$cover"
wait "$cover" 2>/dev/null
same_as_first "covered and uncovered"

# Minimised and restored.
xdotool windowminimize "$win"
sleep 1
xdotool windowactivate "$win" 2>/dev/null || xdotool windowmap "$win"
await_size 640 480 || fail "the window did not come back from the minimise"
same_as_first "minimised and restored"

# Full screen and back.
xdotool windowactivate "$win" 2>/dev/null
xdotool keydown alt; sleep 0.1; xdotool keydown Return; sleep 0.1; xdotool keyup Return; sleep 0.1; xdotool keyup alt
await_size 1920 1080 || fail "Alt+Enter: no full screen"
sleep 1
find_window
xdotool keydown alt; sleep 0.1; xdotool keydown Return; sleep 0.1; xdotool keyup Return; sleep 0.1; xdotool keyup alt
await_size 640 480 || fail "Alt+Enter: not back to the window"
same_as_first "full screen and back"

kill "$pid"
wait "$pid" 2>/dev/null

# The pictures a run saves of the same still title, after many frames with no change: an input
# shot, and the screenshot at the run's end.
printf 'wait room 8\n+200 shot still\n' >"$work/shot.input"
mkdir -p "$work/shots"
"$player" --game "$work/game" --frames 400 --input "$work/shot.input" --shots "$work/shots" \
  --screenshot "$work/end.png" >"$work/out.txt" 2>&1 || fail "the shot run failed: $(cat "$work/out.txt")"
for shot in "$work/shots/still.png" "$work/end.png"; do
  [ -s "$shot" ] || fail "no $(basename "$shot"): $(cat "$work/out.txt")"
  diff=$(compare -metric AE "$work/first.png" "$shot" null: 2>&1)
  [ "$diff" = 0 ] || fail "$(basename "$shot") differs from the window by $diff pixels"
done
echo ok
