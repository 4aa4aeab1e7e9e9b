#!/usr/bin/env bash
# SIGTERM and SIGINT end the player as its close button does: exit code 0, with the settings
# and the common file written as on a normal quit. Headless in play; with "window" as third argument under Xvfb
# (skipped with 77 where it is missing) while an error box is open, which nobody answers.
set -u
build=$1
mode=${3:-headless}
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$mode" = window ]; then
  command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
  SDL_VIDEODRIVER=x11 exec timeout 500 xvfb-run -n $((100 + RANDOM % 800)) -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$1" "$2" window-inside
fi

export KSB_LOCK_DIR=$(mktemp -d)
game=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$game"' EXIT

# The script yields for ever; in a window it first jumps to a label that is not there (an
# error box). Headless, where boxes answer themselves, an error box would make the exit code 3.
mkdir -p "$game/data"
printf 'size 0 int 8\n' >"$game/main.q8v"
[ "$mode" = headless ] && jump= || jump='str "nowhere"\nnjmp\n'
printf "START:\n$jump.top:\ncmd 0x1206\njmp .top\n" >"$game/main.q8s"
"$q8" map "$game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"
"$q8" asm "$game/main.q8s" "$game/data/main.q8" || fail "ksb-q8 asm"

# Waits until the player holds its lock (headless) or shows its box (in a window).
wait_ready() {
  local pid=$1 err=$2 start=$SECONDS
  # However long a slow build takes to start: a player that cannot get ready ends.
  while [ $((SECONDS - start)) -lt 200 ]; do
    kill -0 "$pid" 2>/dev/null || return 1
    if [ "$mode" = headless ]; then
      # The holder writes its process id once it has the lock (a probe with flock could take
      # the lock from under a starting player).
      [ -s "$(ls "$KSB_LOCK_DIR"/ksb-*.lock 2>/dev/null | head -1)" ] && return 0
    else
      grep -q '^\[' "$err" && return 0
    fi
    sleep 0.05
  done
  return 1
}


for sig in TERM INT; do
  rm -rf "$game/game.ini" "$game/save" "$KSB_LOCK_DIR"/*
  err="$game/$sig.err"
  if [ "$mode" = headless ]; then
    timeout 300 "$player" --headless --game "$game" 2>"$err" &
  else
    timeout 300 "$player" --game "$game" 2>"$err" &
  fi
  pid=$!
  wait_ready "$pid" "$err" || { kill "$pid" 2>/dev/null; fail "SIG$sig: the player never got ready: $(cat "$err")"; }
  kill -"$sig" "$pid"
  wait "$pid"
  rc=$?
  [ "$rc" -eq 0 ] || fail "SIG$sig ($mode) ended the player with $rc: $(cat "$err")"
  grep -q '^Windowed=' "$game/game.ini" 2>/dev/null || fail "SIG$sig ($mode): no settings written: $(ls "$game")"
  [ -s "$game/save/save00.sav" ] || fail "SIG$sig ($mode): no common file written: $(ls -R "$game")"
  if [ "$mode" != headless ]; then
    grep -q "nowhere" "$err" || fail "SIG$sig: the box was not the script's: $(cat "$err")"
    grep -q '(answered Cancel)' "$err" || fail "SIG$sig: the box did not give way: $(cat "$err")"
  fi
done
echo ok
