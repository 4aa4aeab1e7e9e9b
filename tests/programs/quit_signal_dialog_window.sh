#!/usr/bin/env bash
# SIGTERM while a dialog is open (the sample game's name dialog, in a window under Xvfb) ends
# the player as its close button does: the dialog is cancelled, exit code 0, the settings and
# the common file written. Skipped (77) where Xvfb, xdotool or ImageMagick is missing.
set -u
. "$(dirname "$0")/../support/window_test.sh"
window_test_needs xvfb-run Xvfb xdotool import convert
window_test_under_xvfb 1024x768 400 "$@"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

cp -r "$sample" "$work/game"
rm -rf "$work/game/game.ini" "$work/game/save"
"$player" --game "$work/game" >"$work/out.txt" 2>&1 &
pid=$!
window_test_track "$pid"

# The dialog's caption bar is the only large patch of its blue on the screen.
dialog_shown() {
  import -window root "$work/screen.png" 2>/dev/null || return 1
  local n
  n=$(convert "$work/screen.png" -fill black +opaque "#203880" -fill white -opaque "#203880" \
    -format "%[fx:round(mean*w*h)]" info: 2>/dev/null)
  [ "${n:-0}" -gt 3000 ]
}

# The title's "new game" by the pointer opens the name dialog; clicked again until it shows.
# After a click the dialog is given ten seconds to come: on a loaded machine its opening takes
# many frames, and a second click too soon would land on the dialog itself.
shown=
for _ in $(seq 30); do
  kill -0 "$pid" 2>/dev/null || fail "the player ended: $(cat "$work/out.txt")"
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  if [ -n "$win" ]; then
    xdotool mousemove --window "$win" 320 277 click 1 2>/dev/null
    for _ in $(seq 20); do
      sleep 0.5
      dialog_shown && { shown=1; break; }
    done
    [ -n "$shown" ] && break
  else
    sleep 0.5
  fi
done
[ -n "$shown" ] || fail "the name dialog never showed"

kill -TERM "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "SIGTERM did not end the player while the dialog was open"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "SIGTERM ended the player with $rc: $(cat "$work/out.txt")"
grep -q '^Windowed=' "$work/game/game.ini" 2>/dev/null || fail "no settings written"
[ -s "$work/game/save/save00.sav" ] || fail "no common file written"
echo ok
