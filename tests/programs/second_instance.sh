#!/usr/bin/env bash
# A second player started while the first runs ends at once with exit code 0; the first
# carries on and ends normally.
set -u
build=$1
player="$build/src/game/ksb-player"
export KSB_LOCK_DIR=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$player" --headless --frames 250 &
first=$!
# Wait until the first holds its lock.
for _ in $(seq 100); do
  lock=$(ls "$KSB_LOCK_DIR"/ksb-*.lock 2>/dev/null | head -1)
  if [ -n "$lock" ] && ! flock -n "$lock" true; then break; fi
  sleep 0.05
done
[ -n "${lock:-}" ] || fail "the first player made no lock file"

start=$(date +%s%N)
timeout 20 "$player" --headless --frames 1000
rc=$?
ms=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$rc" -eq 0 ] || fail "second instance exited $rc"
[ "$ms" -lt 2000 ] || fail "second instance took ${ms} ms"
kill -0 "$first" 2>/dev/null || fail "the first player ended early"
wait "$first" || fail "the first player exited $?"

# With the first gone the lock is free again.
timeout 20 "$player" --headless --frames 1 || fail "a later start exited $?"
echo ok
