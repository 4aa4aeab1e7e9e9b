#!/usr/bin/env bash
# A second player started while the first runs ends at once with exit code 0 and one line on
# stderr that says why; the first carries on and ends on SIGTERM as on a normal quit.
set -u
build=$1
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
export KSB_LOCK_DIR=$(mktemp -d)
game=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$game"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$game/data"
printf 'size 0 int 8\n' >"$game/main.q8v"
printf 'START:\n.top:\ncmd 0x1206\njmp .top\n' >"$game/main.q8s"
"$q8" map "$game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"
"$q8" asm "$game/main.q8s" "$game/data/main.q8" || fail "ksb-q8 asm"

# The first runs on the real clock (a headless run's virtual clock would end it at once).
SDL_VIDEODRIVER=dummy "$player" --frames 100000 --game "$game" &
first=$!
# Wait until the first holds its lock.
start=$SECONDS
while [ $((SECONDS - start)) -lt 120 ]; do
  lock=$(ls "$KSB_LOCK_DIR"/ksb-*.lock 2>/dev/null | head -1)
  # It writes its process id once it holds the lock (probing with flock could take the lock
  # from under it while it starts).
  if [ -s "$lock" ]; then break; fi
  sleep 0.05
done
[ -n "${lock:-}" ] || fail "the first player made no lock file"

timeout 120 "$player" --headless --frames 1000 --game "$game" 2>"$game/second.err"
rc=$?
[ "$rc" -eq 0 ] || fail "second instance exited $rc"
# It says why it ends, in one line naming the running one (a second that ran this game would
# add its error box); another game's folder ends the same.
[ "$(wc -l <"$game/second.err")" -eq 1 ] || fail "the second start said: $(cat "$game/second.err")"
grep -q "KSB Player already runs (process $first, lock $lock)" "$game/second.err" ||
  fail "the second start said: $(cat "$game/second.err")"
other=$(mktemp -d)
timeout 120 "$player" --headless --frames 1 --game "$other" 2>"$game/other.err"
rc=$?
rm -rf "$other"
[ "$rc" -eq 0 ] || fail "a start on another folder exited $rc"
grep -q "already runs" "$game/other.err" || fail "a start on another folder said: $(cat "$game/other.err")"
kill -0 "$first" 2>/dev/null || fail "the first player ended early"
kill -TERM "$first"
wait "$first" || fail "the first player exited $? on SIGTERM"

# With the first gone the lock is free again.
timeout 120 "$player" --headless --frames 1 --game "$game" || fail "a later start exited $?"
echo ok
