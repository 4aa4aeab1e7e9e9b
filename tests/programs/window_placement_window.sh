#!/usr/bin/env bash
# Under a window manager (openbox on a 1920x1080 Xvfb) the player's window stands with its frame
# on the work area: centred, frame and all, with no "WindowPos"; its frame's corner at a kept
# position; pulled back wholly onto the display when a kept position would put part of it off.
# Each start is looked at once the title shows (the shot it takes there), so the placement is done.
# Skipped (77) where Xvfb, openbox, xdotool, xwininfo or xprop is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xdotool xwininfo xprop
window_test_under_xvfb 1920x1080 550 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
window_test_openbox
# The work area as "X Y W H" (openbox sets it a little after it manages the screen).
work_area() { xprop -root _NET_WORKAREA 2>/dev/null | grep '=' | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}'; }
has_work_area() { [ -n "$(work_area)" ]; }
wait_for 60 "the work area" has_work_area >/dev/null || true
read -r ax ay aw ah < <(work_area)
[ -n "${ah:-}" ] || fail "no work area: $(xprop -root _NET_WORKAREA)"

# The framed window as "X Y W H" with the client's size, or nothing while it has no frame.
frame_geometry() {
  local win g el er et eb
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
  [ -n "$win" ] || return 1
  g=$(xwininfo -id "$win" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {if (h != "") print x, y, w, h}')
  read -r el er et eb < <(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep '=' | sed 's/.*= //; s/,//g')
  [ -n "$g" ] && [ -n "${eb:-}" ] || return 1
  set -- $g
  echo "$(($1 - el)) $(($2 - et)) $(($3 + el + er)) $(($4 + et + eb)) $3 $4"
}

# Plays the sample game with the given "game.ini" window line ("" for none) up to the title;
# then waits until check (given the frame's X Y W H) holds, or fails with what it saw.
place() {
  local what=$1 line=$2 check=$3 g=
  step "$what"
  window_test_start_at_title "$([ -n "$line" ] && printf '[Status]\r\n%s\r\n' "$line")"
  for _ in $(seq 50); do
    g=$(frame_geometry) && [ "$(echo "$g" | cut -d' ' -f5-)" = "640 480" ] && $check $g && break
    sleep 0.1
  done
  $check $g 2>/dev/null ||
    fail "$what: the frame stands at ${g:-nothing} (X Y W H, then the client's size); work area $ax $ay $aw $ah"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

on_work_area() { [ "$1" -ge "$ax" ] && [ "$2" -ge "$ay" ] && [ $(($1 + $3)) -le $((ax + aw)) ] && [ $(($2 + $4)) -le $((ay + ah)) ]; }
# Centred to the pixel (the halves are truncated).
centred() { on_work_area "$@" && [ "$1" = $((ax + (aw - $3) / 2)) ] && [ "$2" = $((ay + (ah - $4) / 2)) ]; }
at_100() { [ "$1" = 100 ] && [ "$2" = 100 ]; }
at_0() { [ "$1" = 0 ] && [ "$2" = 0 ]; }

place "no WindowPos" "" centred
place "WindowPos=100,100" "WindowPos=100,100" at_100
place "WindowPos=1800,1000" "WindowPos=1800,1000" on_work_area
place "WindowPos=-50,-30" "WindowPos=-50,-30" at_0
echo ok
