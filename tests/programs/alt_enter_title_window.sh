#!/usr/bin/env bash
# Alt+Enter on the title under a window manager (openbox on a 1920x1080 Xvfb), with OPTIONS
# highlighted: it switches the mode and chooses nothing, as a chord and as four key events with
# Alt let go first. Right after each switch a Down moves the title's cursor (on a slow machine it
# comes while the game is still busy with the switch, and must count all the same); the trace
# shows that Down's sound and no choice (the decide sound, a written system variable, a screen
# command) before it, and the window has the mode's size.
# Skipped (77) where Xvfb, openbox, xdotool or xwininfo is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xdotool xwininfo xprop
window_test_under_xvfb 1920x1080 400 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
window_test_openbox
trace="$work/trace.txt"
window_test_start_at_title "" --trace "$trace"

# The title's cursor sounds so far; the trace's lines after the title stood that choose.
moves() { grep -c ' se 1$' "$trace"; }
choices() { awk '/ done 112$/ {on = 1; next} on && / (se 2|set -?[0-9]+ -?[0-9]+|cmd [0-9]+ -?[0-9]+)$/' "$trace"; }
moves_are() {
  kill -0 "$pid" 2>/dev/null || fail "the player ended"
  [ "$(moves)" -ge "$1" ] || [ -n "$(choices)" ]
}
# Presses Down and waits for the cursor's sound number $1 (or a choice, which fails next).
down() {
  xdotool key Down
  wait_for 60 "cursor move $1" moves_are "$1" >/dev/null || fail "the title's cursor did not move ($1)"
  [ -z "$(choices)" ] || fail "the title chose: $(choices)"
}

down 1
down 2
step "OPTIONS highlighted"
want=1920x1080
n=2
switches=0
for way in "key alt+Return" "keydown Alt_L keydown Return keyup Alt_L keyup Return"; do
  for i in 1 2; do
    # shellcheck disable=SC2086
    xdotool $way
    switches=$((switches + 1))
    n=$((n + 1))
    # The Down goes at once, while the game may still be busy with the switch.
    down "$n"
    window_test_await_mode "$trace" "$switches"
    wait_for 60 "the window at $want" window_test_size_is "$want" >/dev/null || fail "xdotool $way: the window stayed $seen"
    [ "$want" = 640x480 ] && want=1920x1080 || want=640x480
  done
done
[ "$(moves)" -eq "$n" ] || fail "$n Downs moved the cursor $(moves) times"
echo "ok: Alt+Enter switched four times and the title chose nothing"
