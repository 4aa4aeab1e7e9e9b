#!/usr/bin/env bash
# Alt+Enter under a window manager (openbox on a 1920x1080 Xvfb) switches between the window and
# full screen every time, however the keys come: 20 times as one chord ("xdotool key alt+Return")
# and 20 times as four separate key events. Each switch is waited for in the game's trace, then
# the window must have the mode's size.
# Skipped (77) where Xvfb, openbox, xdotool or xwininfo is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xdotool xwininfo xprop
window_test_under_xvfb 1920x1080 500 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
window_test_openbox
trace="$work/trace.txt"
window_test_start_at_title "" --trace "$trace"

await_size() { wait_for 60 "the window at $1" window_test_size_is "$1" >/dev/null; }

await_size 640x480 || fail "the window is $seen before any switch"
want=1920x1080
switches=0
chord() { xdotool key alt+Return; }
apart() { xdotool keydown Alt_L keydown Return keyup Return keyup Alt_L; }
for way in chord apart; do
  step "20 presses as $way"
  for i in $(seq 20); do
    $way
    switches=$((switches + 1))
    window_test_await_mode "$trace" "$switches"
    await_size "$want" || fail "$way, press $i: the window stayed $seen, not $want"
    [ "$want" = 640x480 ] && want=1920x1080 || want=640x480
  done
done
echo ok
