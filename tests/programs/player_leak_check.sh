#!/usr/bin/env bash
# A run of the player as anyone starts it, without --font (so its face is found through
# fontconfig), ends with exit 0; in a build with AddressSanitizer, with the leak check on and no
# suppressions, LeakSanitizer has nothing to report.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -d "$build/sample-game/data" ] || fail "no sample game in the build tree (target sample-game)"
cp -r "$build/sample-game" "$work/game" || fail "copying the sample game"
# The tour's input to its first scene's text, which opens the face; the run closes there.
sed -n '1,/^# The movie/p' "$source/tests/data/tour/tour.input" >"$work/scene.input"
printf '+1 close\n' >>"$work/scene.input"
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS= timeout 300 "$player" --headless \
  --game "$work/game" --frames 5000 --input "$work/scene.input" --trace "$work/trace.txt" >/dev/null 2>"$work/stderr"
rc=$?
[ "$rc" -eq 0 ] || fail "the player exited $rc: $(head -n 20 "$work/stderr")"
tail -n 1 "$work/trace.txt" | grep -q ' end close$' || fail "the run did not reach the scene: $(tail -n 3 "$work/trace.txt")"
! grep -q 'LeakSanitizer' "$work/stderr" || fail "leaks reported: $(head -n 30 "$work/stderr")"
echo ok
