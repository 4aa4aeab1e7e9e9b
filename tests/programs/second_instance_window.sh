#!/usr/bin/env bash
# A second start brings the running player's window up over the windows that covered it (X11
# under Xvfb); skipped (77) where Xvfb, xwininfo or xmessage is missing.
set -u
build=$1
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "${3:-}" != inside ]; then
  for tool in xvfb-run xwininfo xmessage; do
    command -v $tool >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
  done
  SDL_VIDEODRIVER=x11 exec timeout 400 xvfb-run -n $((100 + RANDOM % 800)) -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$1" "$2" inside
fi

export KSB_LOCK_DIR=$(mktemp -d)
game=$(mktemp -d)
trap 'kill $first $cover 2>/dev/null; rm -rf "$KSB_LOCK_DIR" "$game"' EXIT
first= cover=

mkdir -p "$game/data"
printf 'size 0 int 8\n' >"$game/main.q8v"
printf 'START:\n.top:\ncmd 0x1206\njmp .top\n' >"$game/main.q8s"
"$q8" map "$game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"
"$q8" asm "$game/main.q8s" "$game/data/main.q8" || fail "ksb-q8 asm"

# The player's window goes by its class (the game titles it); the cover by its name.
pattern() { [ "$1" = player ] && echo '("ksb-player"' || echo '"xmessage":'; }
viewable() {
  local id
  id=$(xwininfo -root -children | grep -F "$(pattern "$1")" | awk '{print $1}' | head -1)
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'
}
# The line of a top-level window in the root's children, which xwininfo lists from the top down.
place() { xwininfo -root -children | grep -n -F "$(pattern "$1")" | head -1 | cut -d: -f1; }

# Shown, and still there a few looks later (SDL may make the window anew for its renderer).
wait_viewable() {
  local seen=0 start=$SECONDS
  while [ $((SECONDS - start)) -lt 120 ]; do
    if viewable "$1"; then seen=$((seen + 1)); else seen=0; fi
    [ "$seen" -ge 5 ] && return 0
    sleep 0.05
  done
  return 1
}

"$player" --game "$game" 2>"$game/first.err" &
first=$!
wait_viewable player || fail "the player's window never showed: $(cat "$game/first.err")"
xmessage -geometry 1000x700+0+0 cover &
cover=$!
wait_viewable xmessage || fail "the covering window never showed"
[ "$(place xmessage)" -lt "$(place player)" ] || fail "the cover is not on top: $(xwininfo -root -children)"

timeout 120 "$player" --headless --frames 1 --game "$game" 2>"$game/second.err"
rc=$?
[ "$rc" -eq 0 ] || fail "the second start exited $rc"
grep -q "already runs" "$game/second.err" || fail "the second start said: $(cat "$game/second.err")"
start=$SECONDS
while [ $((SECONDS - start)) -lt 60 ]; do
  [ "$(place player)" -lt "$(place xmessage)" ] && break
  sleep 0.05
done
[ "$(place player)" -lt "$(place xmessage)" ] ||
  fail "the running player did not come forward: $(xwininfo -root -children)"

kill -TERM "$first"
wait "$first" || fail "the first player exited $? on SIGTERM"
first=
echo ok
