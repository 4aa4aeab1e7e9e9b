#!/usr/bin/env bash
# Auto mode left on at the scene's end: the scene's pages end by themselves, but the month's
# screens wait for the player. ksb-player plays the sample game headless: a new game with the
# default name, AUTO pressed on the scene's first page and never turned off, then the status
# screen (both pages) and the battle's first blow from the month's command menu, each menu left
# alone for 400 frames (6.4 s of the game's clock, several times what an auto page waits) before
# the click that chooses; the battle is then left by Esc. The trace must show that each screen's
# next step came only after that click.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

game="$work/game"
. "$source/tests/support/sample_game.sh"
make_sample_game "$build" "$source" "$game"

{
  sample_input_to_month
  cat <<'INPUT'
wait room 2
+10 mouse 600 252
+10 click left
wait task 3
+400 mouse 320 158
+1 click left
+30 mouse 320 160
wait task 3
+400 mouse 320 158
+1 click left
wait room 2
+10 mouse 517 286
+10 click left
wait task 3
+400 mouse 572 318
+1 click left
+30 mouse 572 320
wait task 3
+1 tap Escape
+30 mouse 572 318
wait task 3
+1 tap Escape
wait room 2
+2 close
INPUT
} >"$work/input"
TZ=UTC timeout 600 "$player" --headless --game "$game" --font "$font" --frames 20000 --input "$work/input" \
  --trace "$work/trace.txt" >"$work/stdout" 2>"$work/stderr"
rc=$?
[ "$rc" -eq 0 ] || fail "the player exited $rc: $(tail -n 5 "$work/stderr")"
grep -q ' end close$' "$work/trace.txt" || fail "the run did not end by the close: $(tail -n 3 "$work/trace.txt")"

# The frame of the first screen command "cmd N" after frame $2 (or the first of all).
frame_of() { awk -v n="$1" -v after="${2:-0}" '$2 == "cmd" && $3 == n && $1 >= after { print $1; exit }' "$work/trace.txt"; }
# Each click wait starts right after the first command and ends before the second.
waited() {
  local from to
  from=$(frame_of "$1" "${3:-0}")
  to=$(frame_of "$2" "${from:-0}")
  [ -n "$from" ] && [ -n "$to" ] || fail "no commands $1 and $2 in the trace"
  [ $((to - from)) -ge 400 ] ||
    fail "$4 went on by itself after $((to - from)) frames (cmd $1 at $from, cmd $2 at $to)"
}
# Each screen's menu comes after the screen is in place (155 or 275) and the next step only
# after the click that chooses.
waited 155 153 0 "the status screen's first look"
waited 155 154 "$(frame_of 151 "$(frame_of 153)")" "the status screen's second look"
waited 275 262 0 "the battle"
