#!/usr/bin/env bash
# A second start brings back the running player's window from the task bar (minimised under
# openbox on Xvfb): shown and on top again. Skipped (77) where Xvfb, openbox, xdotool, xwininfo or
# xprop is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xdotool xwininfo xprop
window_test_under_xvfb 1024x768 300 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
window_test_openbox
# The player takes a shot once the title shows: the signal that it stands ready.
printf 'wait room 8\n+1 shot title\n' >"$work/title.input"

cp -r "$sample" "$work/game"
rm -f "$work/game/game.ini"
"$player" --game "$work/game" --frames 1000000 --input "$work/title.input" --shots "$work/shots" >"$work/first.txt" 2>&1 &
pid=$!
window_test_track "$pid"
for _ in $(seq 600); do
  [ -f "$work/shots/title.png" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the player ended: $(cat "$work/first.txt")"
  sleep 0.1
done
[ -f "$work/shots/title.png" ] || fail "the title never showed: $(cat "$work/first.txt")"
win=$(xdotool search --onlyvisible --pid "$pid" | tail -1)
[ -n "$win" ] || fail "no window of the player"

state() { xwininfo -id "$win" 2>/dev/null | sed -n 's/^ *Map State: //p'; }
# Waits until the map state is $1 (and, for a shown window, openbox no longer marks it hidden).
await_state() {
  for _ in $(seq 200); do
    if [ "$(state)" = "$1" ]; then
      [ "$1" != IsViewable ] || ! xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN && return 0
    fi
    sleep 0.05
  done
  return 1
}

xdotool windowminimize "$win"
await_state IsUnMapped || fail "the window did not minimise: $(state)"

timeout 20 "$player" --headless --frames 1 --game "$work/game" 2>"$work/second.txt"
rc=$?
[ "$rc" -eq 0 ] || fail "the second start exited $rc: $(cat "$work/second.txt")"
grep -q "already runs" "$work/second.txt" || fail "the second start said: $(cat "$work/second.txt")"
await_state IsViewable ||
  fail "the minimised window did not come back: $(state); $(xprop -id "$win" _NET_WM_STATE WM_STATE)"
active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')
[ "$((active))" = "$((win))" ] || fail "the window came back but is not the active one ($active, not $win)"
echo ok
