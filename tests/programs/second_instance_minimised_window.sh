#!/usr/bin/env bash
# A second start brings back the running player's window from the task bar (minimised under
# openbox on Xvfb): shown and on top again. Skipped (77) where Xvfb, openbox, xdotool, xwininfo or
# xprop is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xdotool xwininfo xprop
window_test_under_xvfb 1024x768 450 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
window_test_openbox
window_test_start_at_title ""
win=$(xdotool search --onlyvisible --pid "$pid" | tail -1)
[ -n "$win" ] || fail "no window of the player"

state() { xwininfo -id "$win" 2>/dev/null | sed -n 's/^ *Map State: //p'; }
# Waits until the map state is $1 (and, for a shown window, openbox no longer marks it hidden).
state_is() {
  [ "$(state)" = "$1" ] || return 1
  [ "$1" != IsViewable ] || ! xprop -id "$win" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN
}
await_state() { wait_for 60 "the window $1" state_is "$1"; }

xdotool windowminimize "$win"
await_state IsUnMapped || fail "the window did not minimise: $(state)"

timeout 120 "$player" --headless --frames 1 --game "$work/game" 2>"$work/second.txt"
rc=$?
[ "$rc" -eq 0 ] || fail "the second start exited $rc: $(cat "$work/second.txt")"
grep -q "already runs" "$work/second.txt" || fail "the second start said: $(cat "$work/second.txt")"
await_state IsViewable ||
  fail "the minimised window did not come back: $(state); $(xprop -id "$win" _NET_WM_STATE WM_STATE)"
active=$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')
[ "$((active))" = "$((win))" ] || fail "the window came back but is not the active one ($active, not $win)"
echo ok
