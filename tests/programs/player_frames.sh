#!/usr/bin/env bash
# The player runs the engine on a small game folder for a set number of paced frames and ends
# with exit code 0, headless and with SDL's dummy video driver; --report gives what the game
# core held at the end, "game.ini" keeps the player's values, a folder the engine cannot start
# in ends with the box text on stderr, and bad options end it with a message and code 2.
set -u
build=$1
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
export KSB_LOCK_DIR=$(mktemp -d)
game=$(mktemp -d)
empty=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$game" "$empty"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A script that yields at every command for ever, and its variable map.
mkdir -p "$game/data"
printf 'size 0 int 8\nsize 1 int 8\n' >"$game/main.q8v"
printf 'START:\n.top:\ncmd 0x1206\njmp .top\n' >"$game/main.q8s"
"$q8" map "$game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"
"$q8" asm "$game/main.q8s" "$game/data/main.q8" || fail "ksb-q8 asm"

timeout 60 "$player" --headless --frames 60 --game "$game" || fail "--headless --frames 60 exited $?"

# Under the dummy video driver the clock is real: 60 frames paced at 16 ms take close to a
# second; an instant exit ran no frames.
start=$(date +%s%N)
SDL_VIDEODRIVER=dummy timeout 60 "$player" --frames 60 --game "$game" || fail "dummy video --frames 60 exited $?"
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$ms" -ge 800 ] || fail "60 frames took only ${ms} ms"
timeout 60 "$player" --headless --frames 2 --game "$game" extra args || fail "--game DIR with arguments exited $?"

# The screen size comes from "game.ini"; the kept position and the player's settings survive.
printf '[Q8Setting]\r\nScreenSize=800,600\r\n[Q8Status]\r\nTextInterval=55\r\n[Status]\r\nWindowPos=30,40\r\nWindowed=1\r\n' \
    >"$game/game.ini"
got=$(timeout 60 "$player" --headless --frames 5 --report --game "$game") || fail "--report exited $?"
want="screen 800 600 32
windowed 1
window_pos 30,40
own_cursor 0
sound headless"
[ "$got" = "$want" ] || fail "report:
$got"
grep -q '^TextInterval=55' "$game/game.ini" || fail "TextInterval lost: $(cat "$game/game.ini")"
grep -q '^WindowPos=30,40' "$game/game.ini" || fail "WindowPos changed: $(cat "$game/game.ini")"
grep -q '^Windowed=1' "$game/game.ini" || fail "Windowed lost: $(cat "$game/game.ini")"

# Without a variable map the start fails with the box text, and 3 headless.
msg=$(timeout 60 "$player" --headless --frames 2 --game "$empty" 2>&1)
rc=$?
[ "$rc" -eq 3 ] || fail "a failed start exited $rc"
case "$msg" in *"error 100b"*) ;; *) fail "no start-up box: $msg" ;; esac

# A frame that waits for a timed job to change the picture (a fill blended in over 500 ms)
# ends, on the virtual clock and on the real one, and the script goes on to its quit.
blend="$game/blend"
mkdir -p "$blend/data"
printf 'START:\ncmd 0x1504 0 0x204080 0 0 640 480 1 0\ncmd 0x1201\n' >"$blend/main.q8s"
"$q8" map "$game/main.q8v" "$blend/data/main.q8m" || fail "ksb-q8 map"
"$q8" asm "$blend/main.q8s" "$blend/data/main.q8" || fail "ksb-q8 asm"
for mode in --headless --windowed; do
  [ "$mode" = --headless ] && flag=--headless || flag=
  SDL_VIDEODRIVER=dummy timeout 60 "$player" $flag --frames 200 --game "$blend" --trace "$blend/trace.txt" ||
    fail "blend run $mode exited $?"
  tail -n 1 "$blend/trace.txt" | grep -q ' end quit$' || fail "the blend $mode did not end: $(tail -n 3 "$blend/trace.txt")"
done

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
