#!/usr/bin/env bash
# The game's own arrow when the pointer leaves the window, under a window manager (openbox on a
# 1280x1024 Xvfb), on the title: no arrow shows while the pointer has not come in; it comes in
# to the window's middle, where the arrow shows; Alt+Enter to full screen and back with the
# pointer held still, and the arrow shows there again; then the pointer goes out past the
# top-left corner, and the arrow leaves the middle without staying behind in the corner it went
# out by.
# Skipped (77) where Xvfb, openbox, xdotool, xwininfo or ImageMagick is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb openbox xdotool xwininfo xprop import compare convert
window_test_under_xvfb 1280x1024 300 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
window_test_openbox
xdotool mousemove 0 0
trace="$work/trace.txt"
window_test_start_at_title "" --trace "$trace"

win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
[ -n "$win" ] || fail "no window of the player"
geometry=$(xwininfo -id "$win")
x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")

# $1: the window's picture now; $2, $3: its corner and middle (where the arrow shows).
grab() {
  import -window "$win" "$1" 2>/dev/null || return 1
  convert "$1" -crop 40x40+0+0 +repage "$2" && convert "$1" -crop 60x60+300+220 +repage "$3"
}
same() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }
# The arrow is black and white; the title's corner is blue and grey, neither dark nor bright.
arrow_in() { [ "$(convert "$1" -format '%[fx:minima.b < 0.1 || maxima.r > 0.9]' info:)" = 1 ]; }
keep() { cp "$work/now.png" "$window_test_shots/cursor_leave_window-$1.png"; }

# The pointer has not come in yet.
grab "$work/now.png" "$work/corner.png" "$work/middle-outside.png" || fail "no picture of the window"
arrow_in "$work/corner.png" && keep start && fail "before the pointer came in, an arrow stood in the corner"
arrow_in_middle() {
  grab "$work/now.png" "$work/corner.png" "$work/middle.png" && ! same "$work/middle.png" "$work/middle-outside.png"
}
arrow_gone() {
  grab "$work/now.png" "$work/corner.png" "$work/middle.png" && same "$work/middle.png" "$work/middle-outside.png"
}

xdotool mousemove $((x + 320)) $((y + 240))
wait_for 60 "the arrow in the middle" arrow_in_middle || fail "the game's arrow never showed"
cp "$work/middle.png" "$work/middle-arrow.png"
# No motion comes while the window changes around the still pointer.
xdotool key alt+Return
window_test_await_mode "$trace" 1
xdotool key alt+Return
window_test_await_mode "$trace" 2
# The window manager may place it back a little after the game is done.
placed_back() { [ "$(xwininfo -id "$win" 2>/dev/null | awk '/Absolute upper-left/ {print $4}' | xargs)" = "$x $y" ]; }
wait_for 30 "the window back in its place" placed_back || fail "the window came back elsewhere"
arrow_back() { grab "$work/now.png" "$work/corner.png" "$work/middle.png" && same "$work/middle.png" "$work/middle-arrow.png"; }
wait_for 30 "the arrow in the middle again" arrow_back || { keep switched; fail "after full screen and back the arrow is not where it was"; }
xdotool mousemove $((x - 200)) $((y - 150))
wait_for 60 "the arrow gone from the middle" arrow_gone || fail "the arrow stayed in the middle"
arrow_in "$work/corner.png" && keep left && fail "the arrow stayed in the corner the pointer left by"
echo "ok: the game's arrow is hidden while the pointer is outside"
