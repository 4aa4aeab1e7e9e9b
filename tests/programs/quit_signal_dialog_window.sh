#!/usr/bin/env bash
# SIGTERM while a dialog is open (the sample game's name dialog, in a window under Xvfb) ends
# the player as its close button does: the dialog is cancelled, exit code 0, the settings and
# the common file written. Skipped (77) where Xvfb, xdotool or ImageMagick is missing.
# Each step waits for what the player says of itself (its trace, written a line at a time), not
# for a count of clicks or seconds: a slow build takes long over the title, never a wrong turn.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb xdotool import convert
window_test_under_xvfb 1024x768 500 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

cp -r "$sample" "$work/game"
rm -rf "$work/game/game.ini" "$work/game/save"
trace="$work/trace.txt"
step "starting the player"
"$player" --game "$work/game" --trace "$trace" >"$work/out.txt" 2>&1 &
pid=$!
window_test_track "$pid"
window_test_log "$work/out.txt"

running() { kill -0 "$pid" 2>/dev/null || fail "the player ended"; }
# The title waits for its choice (its task in step 2.1), takes one (2.2), which is "new game"
# (system variable -2 set to 0); then the profile's task asks for the names (its dialog opens
# in the next step), while the title's task may still be ending beside it.
title_waits() { running && grep -q ' room=8\.1 cmd=-1 tasks=10:2\.1$' "$trace" 2>/dev/null; }
title_took() { running && grep -q ' tasks=10:2\.2$' "$trace"; }
new_game_chosen() { running && grep -q ' set -2 ' "$trace"; }
names_asked() { running && grep -qE ' tasks=(.*,)?85:4\.[12](,|$)' "$trace"; }
# The dialog's caption bar is the only large patch of its blue on the screen.
dialog_shown() {
  running
  import -window root "$work/screen.png" 2>/dev/null || return 1
  local n
  n=$(convert "$work/screen.png" -fill black +opaque "#203880" -fill white -opaque "#203880" \
    -format "%[fx:round(mean*w*h)]" info: 2>/dev/null)
  [ "${n:-0}" -gt 3000 ]
}
click_new_game() {
  local win
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  [ -n "$win" ] || return 1
  xdotool mousemove --window "$win" 320 277 2>/dev/null
  sleep 0.2
  xdotool click 1 2>/dev/null
}

wait_for 300 "the title" title_waits || fail "the title never waited for its choice: $(tail -n 3 "$trace")"
# A click that the title has not taken is given again; once it took one, no more clicks, as
# one would land on the dialog.
took=
for _ in $(seq 20); do
  click_new_game || true
  wait_for 20 "the title to take the click" title_took && { took=1; break; }
done
[ -n "$took" ] || fail "clicks on the title's first entry chose nothing: $(tail -n 3 "$trace")"
wait_for 60 "the title's choice" new_game_chosen || fail "the title chose nothing: $(tail -n 3 "$trace")"
grep -q ' set -2 0$' "$trace" || fail "the title chose other than a new game: $(grep ' set -2 ' "$trace")"
wait_for 120 "the profile to ask for the names" names_asked ||
  fail "the profile never asked for the names: $(tail -n 3 "$trace")"
wait_for 120 "the name dialog on the screen" dialog_shown || fail "the name dialog never showed"

step "SIGTERM"
kill -TERM "$pid"
stopped() { ! kill -0 "$pid" 2>/dev/null; }
wait_for 60 "the player to end" stopped || fail "SIGTERM did not end the player while the dialog was open"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "SIGTERM ended the player with $rc"
grep -q '^Windowed=' "$work/game/game.ini" 2>/dev/null || fail "no settings written"
[ -s "$work/game/save/save00.sav" ] || fail "no common file written"
echo ok
