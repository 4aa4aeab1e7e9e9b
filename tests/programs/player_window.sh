#!/usr/bin/env bash
# The player's window on a real X display (Xvfb, 1920x1080): with no "WindowPos", and with one
# that lies off every display, it opens centred; a kept one on the display is used. Under a
# window manager (openbox) full screen shows the same picture whether the game starts in it or
# switches to it with Alt+Enter, and a second Alt+Enter puts the window back where it stood.
# A key tapped faster than a frame still counts once.
# Skipped (77) where Xvfb, openbox, xdotool, xwininfo or ImageMagick is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xdotool xwininfo xprop import compare
window_test_under_xvfb 1920x1080 550 "$@"
step "no window manager"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

# A fresh copy of the sample game with the given "game.ini" window lines ("" for none).
game_with() {
  rm -rf "$work/game"
  cp -r "$sample" "$work/game"
  rm -f "$work/game/game.ini"
  [ -n "$1" ] && printf '[Status]\r\n%s\r\n' "$1" >"$work/game/game.ini"
}

# Starts the player on the game (extra arguments follow) and sets $pid and $win.
start_player() {
  "$player" --game "$work/game" --frames 100000 "$@" >"$work/out.txt" 2>&1 &
  pid=$!
  window_test_track "$pid"
  window_test_log "$work/out.txt"
  win=
  has_window() {
    kill -0 "$pid" 2>/dev/null || fail "the player ended"
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    [ -n "$win" ]
  }
  wait_for 120 "the player's window" has_window || fail "no window of the player"
}

stop_player() {
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# The client area as "X Y W H" in screen coordinates. The window is looked for each time: the
# renderer may make SDL put a new X window in place of the first.
client_geometry() {
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
  [ -n "$win" ] || return 1
  xwininfo -id "$win" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {if (h != "") print x, y, w, h}'
}

# Waits until the client area is W H (and at X Y when given); prints the last geometry.
await_geometry() {
  local g start=$SECONDS
  # Long enough for a slow start; a wrong place is seen at once, as it stays.
  while [ $((SECONDS - start)) -lt 120 ]; do
    g=$(client_geometry 2>/dev/null)
    kill -0 "$pid" 2>/dev/null || { echo "ended: $(cat "$work/out.txt")"; return 1; }
    if [ "$(wc -w <<<"$g")" != 4 ]; then sleep 0.1; continue; fi
    set -- $g "$@"
    if [ "$3" = "$5" ] && [ "$4" = "$6" ] && { [ -z "${7:-}" ] || { [ "$1" = "$7" ] && [ "$2" = "$8" ]; }; }; then
      echo "$g"
      return 0
    fi
    shift 4
    sleep 0.1
  done
  echo "$g"
  return 1
}

# Both 240-pixel side bands of a 1920x1080 picture are black.
black_bands() {
  [ "$(convert "$1" -crop 240x1080+0+0 +repage -format '%[fx:maxima]' info:)" = 0 ] &&
    [ "$(convert "$1" -crop 240x1080+1680+0 +repage -format '%[fx:maxima]' info:)" = 0 ]
}

# The X root once the picture has stood still for half a second (and is not the black of the
# start); with "bands" also once its side bands are black, since a slow machine (the sanitizer
# build under load) can stand still for half a second in the middle of a switch.
grab_still() {
  local out=$1 want=${2:-} i
  import -window root "$work/a.png"
  for i in $(seq 120); do
    sleep 0.5
    import -window root "$work/b.png"
    if [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1)" = 0 ] &&
      [ "$(convert "$work/b.png" -format '%[fx:maxima]' info:)" != 0 ] &&
      { [ "$want" != bands ] || black_bands "$work/b.png"; }; then
      mv "$work/b.png" "$out"
      return 0
    fi
    mv "$work/b.png" "$work/a.png"
  done
  return 1
}

# --- No window manager: the first place -----------------------------------------------------
for c in "none||640 300" "off to the right|WindowPos=5000,40|640 300" \
         "off above and left|WindowPos=-3000,-3000|640 300" "on the display|WindowPos=100,80|100 80"; do
  IFS='|' read -r what line want <<<"$c"
  game_with "$line"
  start_player
  got=$(await_geometry 640 480 $want) || fail "$what: the window's client area is at $got, not $want 640 480: $(cat "$work/out.txt")"
  stop_player
done

# --- A key tapped faster than a frame -------------------------------------------------------
# Each "xdotool key" goes down and up at once, mostly between two frames; each of the eight
# must still move the title's cursor once, with its sound. The run is ended by SIGTERM after the
# taps (a slow machine can take long to see the title stand still), as its close button would.
game_with ""
printf 'wait room 8\n+60000 close\n' >"$work/taps.input"
start_player --input "$work/taps.input" --trace "$work/taps.trace"
window_test_log "$work/out.txt"
title_waits() { grep -q ' room=8\.1 cmd=-1 tasks=10:2\.1$' "$work/taps.trace" 2>/dev/null; }
wait_for 300 "the title" title_waits || fail "the title never waited for its choice"
for _ in $(seq 8); do
  xdotool key Down
  sleep 0.3
done
# Each tap's sound is in the trace once the player has taken it, however slowly it runs.
eight_sounds() { [ "$(grep -c ' se 1$' "$work/taps.trace")" -ge 8 ]; }
wait_for 120 "the taps' sounds" eight_sounds || true
kill -TERM "$pid"
wait "$pid" || fail "the tap run exited $?"
taps=$(grep -c ' se 1$' "$work/taps.trace")
[ "$taps" = 8 ] || fail "8 taps of Down moved the cursor $taps times"

# --- Under a window manager -----------------------------------------------------------------
step "under openbox"
window_test_openbox

# Centred, frame and all on the screen.
game_with ""
start_player
g=$(await_geometry 640 480) || fail "the framed window's client area is $g, not 640x480"
read -r x y w h <<<"$g"
# _NET_FRAME_EXTENTS: left, right, top, bottom.
win=$(xdotool search --onlyvisible --pid "$pid" | tail -1)
read -r el er et eb < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
frame="$((x - el)) $((y - et)) $((w + el + er)) $((h + et + eb))"
read -r fx fy fw fh <<<"$frame"
[ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((fx + fw)) -le 1920 ] && [ $((fy + fh)) -le 1080 ] ||
  fail "the framed window is not wholly on the screen: $frame"
cx=$((x + w / 2)); cy=$((y + h / 2))
[ "$cx" -ge 920 ] && [ "$cx" -le 1000 ] && [ "$cy" -ge 490 ] && [ "$cy" -le 590 ] ||
  fail "the framed window is not centred: client at $x,$y"

# Alt+Enter from the title: full screen, then back to the same place.
printf 'wait room 8\n+10 key Left_Alt down\n+1 tap Return\n+1 key Left_Alt up\n' >"$work/switch.input"
stop_player
game_with ""
start_player --input "$work/switch.input"
before=$(await_geometry 640 480) || fail "the window did not come up"
await_geometry 1920 1080 0 0 >/dev/null || fail "Alt+Enter: full screen at $(client_geometry)"
grab_still "$work/switched.png" bands || fail "the switched picture never stood still with black side bands"
xdotool keydown alt; sleep 0.1; xdotool keydown Return; sleep 0.1; xdotool keyup Return; sleep 0.1; xdotool keyup alt
after=$(await_geometry 640 480 $before) || fail "back from full screen at $after, not $before"
stop_player

game_with "Windowed=0"
printf 'wait room 8\n' >"$work/full.input"
start_player --input "$work/full.input"
await_geometry 1920 1080 0 0 >/dev/null || fail "started full screen at $(client_geometry)"
grab_still "$work/started.png" bands || fail "the started picture never stood still with black side bands"
stop_player

# The 640x480 picture scaled to 1440x1080 between two black bands of 240 pixels (the bands
# were waited for), the same whichever way full screen was reached.
diff=$(compare -metric AE -fuzz 2% "$work/started.png" "$work/switched.png" "$work/diff.png" 2>&1)
[ "$diff" = 0 ] || fail "full screen differs by $diff pixels between a start in it and Alt+Enter"
echo ok
