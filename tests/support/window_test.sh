# Shared by the program tests that play the sample game in a real window under Xvfb; sourced.
#   window_test_needs TOOL...            skip (77) where a tool is missing
#   window_test_under_xvfb WxH SECONDS "$@"
#                                        run the calling script again under Xvfb and end with its
#                                        status; inside, set player, sample, work, KSB_LOCK_DIR, fail
#   window_test_track PID                kill PID when the test ends
#   window_test_openbox                  start openbox and wait (up to 30 s) until it manages the screen
#   window_test_log FILE                 the player's output, shown when the test fails
#   window_test_start_at_title INI ARGS... start the player (ARGS added) on a fresh copy of the sample
#                                        game whose "game.ini" is INI ("" for none); set pid once the
#                                        title stands (the shot the player takes there)
#   window_test_client_size              the player's client area as "WxH"
#   window_test_size_is WxH              true when the client area is WxH (what it is in $seen),
#                                        fail when the player has ended
#   window_test_await_mode TRACE N       wait (up to 120 s) until the player's trace names its N-th
#                                        mode switch done; fail when it ends or never does
# A failing test prints the player's output and keeps a picture of the screen as it stood
# (its path is printed), so that a failure says what it saw.

. "$(dirname "${BASH_SOURCE[0]}")/progress.sh"

window_test_needs() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

window_test_pids=()
window_test_track() { window_test_pids+=("$1"); }

window_test_cleanup() {
  local p
  for p in "${window_test_pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$KSB_LOCK_DIR" "$work"
}

window_test_log_file=
window_test_log() { window_test_log_file=$1; }

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${window_test_log_file:-}" ] && [ -f "$window_test_log_file" ]; then
    echo "--- the player's output:" >&2
    tail -n 40 "$window_test_log_file" >&2
  fi
  if [ -n "${window_test_shots:-}" ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
    local shot
    shot="$window_test_shots/$(basename "$0" .sh)-at-failure.png"
    import -window root "$shot" 2>/dev/null && echo "--- the screen at the failure: $shot" >&2
  fi
  exit 1
}

window_test_under_xvfb() {
  local screen=$1 seconds=$2
  shift 2
  local build=$1
  # -noreset: by default the server resets when its last client leaves, and a client that
  # connects during the reset (the next player start) fails to open the display.
  if [ -z "${KSB_WINDOW_TEST_INNER:-}" ]; then
    KSB_WINDOW_TEST_INNER=1 exec timeout "$seconds" xvfb-run -a -s "-screen 0 ${screen}x24 -nolisten tcp -noreset" \
      bash "$0" "$@"
  fi
  player="$build/src/game/ksb-player"
  window_test_shots="$build/Testing/window-shots"
  mkdir -p "$window_test_shots"
  sample="$build/sample-game"
  [ -d "$sample" ] || fail "no sample game in $sample"
  KSB_LOCK_DIR=$(mktemp -d)
  export KSB_LOCK_DIR
  work=$(mktemp -d)
  trap window_test_cleanup EXIT
}

window_test_wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

window_test_openbox() {
  openbox --sm-disable >/dev/null 2>&1 &
  window_test_track $!
  # On a loaded machine it may take longer; the test goes on regardless, as a window manager
  # that comes late still manages the windows.
  wait_for 30 "the window manager" window_test_wm_up || true
}

window_test_title_shot() {
  kill -0 "$pid" 2>/dev/null || fail "the player ended"
  [ -f "$work/shots/title.png" ]
}

window_test_start_at_title() {
  local ini=$1
  shift
  rm -rf "$work/game" "$work/shots"
  cp -r "$sample" "$work/game"
  rm -f "$work/game/game.ini"
  [ -n "$ini" ] && printf '%s' "$ini" >"$work/game/game.ini"
  printf 'wait room 8\n+1 shot title\n' >"$work/title.input"
  step "starting the player"
  "$player" --game "$work/game" --frames 1000000 --input "$work/title.input" --shots "$work/shots" "$@" \
    >"$work/out.txt" 2>&1 &
  pid=$!
  window_test_track "$pid"
  window_test_log "$work/out.txt"
  wait_for 300 "the title" window_test_title_shot || fail "the title never showed"
}

window_test_client_size() {
  local win
  win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | tail -1)
  [ -n "$win" ] && xwininfo -id "$win" 2>/dev/null | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w "x" h}'
}

window_test_size_is() {
  seen=$(window_test_client_size)
  [ "$seen" = "$1" ] && return 0
  kill -0 "$pid" 2>/dev/null || fail "the player ended"
  return 1
}

# The game says a switch is done in its trace; the desktop shows the new size before that.
window_test_modes_reach() {
  kill -0 "$pid" 2>/dev/null || fail "the player ended"
  [ "$(grep -c ' mode \(full\|window\)$' "$1")" -ge "$2" ]
}

window_test_await_mode() {
  wait_for 120 "mode switch $2 done" window_test_modes_reach "$1" "$2" >/dev/null ||
    fail "the game never finished mode switch $2"
}
