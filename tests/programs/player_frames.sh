#!/usr/bin/env bash
# The player runs a set number of paced frames and ends with exit code 0, headless and with
# SDL's dummy video driver; bad options end it with a message and code 2.
set -u
build=$1
player="$build/src/game/ksb-player"
export KSB_LOCK_DIR=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

start=$(date +%s%N)
timeout 60 "$player" --headless --frames 60 || fail "--headless --frames 60 exited $?"
ms=$(( ($(date +%s%N) - start) / 1000000 ))
# 60 frames paced at 16 ms take close to a second; an instant exit ran no frames.
[ "$ms" -ge 800 ] || fail "60 frames took only ${ms} ms"

SDL_VIDEODRIVER=dummy timeout 60 "$player" --frames 10 || fail "dummy video --frames 10 exited $?"

game=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$game"' EXIT
timeout 60 "$player" --headless --frames 2 --game "$game" extra args || fail "--game DIR exited $?"

while read -r args; do
  out=$(timeout 10 "$player" --headless $args 2>&1)
  rc=$?
  [ "$rc" -eq 2 ] || fail "'$args' exited $rc, wanted 2"
  [ -n "$out" ] || fail "'$args' said nothing"
done <<'CASES'
--game /nonexistent/folder --frames 1
--frames abc
--frames 0
--frames
CASES
echo ok
