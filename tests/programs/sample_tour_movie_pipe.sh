#!/usr/bin/env bash
# The tour with a named pipe in the place of the eye-catch movie: a pipe is a movie that cannot
# be opened, so the movie command shows its error box at once (headless: a line on stderr) and
# the script goes on, and the run ends by itself well within the 30 s after which timeout(1)
# sends SIGTERM. Nobody ever writes into the pipe.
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
rm -f "$game/movie/eyecatch.avi" && mkfifo "$game/movie/eyecatch.avi" || fail "mkfifo"

# The outer limit only keeps a player that ignores the signal from holding the suite.
TZ=UTC timeout -s KILL 120 timeout -s TERM 30 "$player" --headless --game "$game" --font "$font" --frames 20000 \
  --input "$source/tests/data/tour/tour.input" --trace "$work/trace.txt" >/dev/null 2>"$work/stderr"
rc=$?
[ "$rc" -ne 124 ] && [ "$rc" -ne 137 ] && ! grep -q 'still running after the quit signal' "$work/stderr" ||
  fail "the player did not end by itself (exit $rc): $(tail -n 5 "$work/stderr")"
grep -q '^box: .*movie\\eyecatch\.avi' "$work/stderr" || fail "no error box for the movie: $(tail -n 5 "$work/stderr")"

# Past the box the script goes on to the dusk line, where the run closes (exit 3: an error box
# was shown headless).
sed -n '1,/^# The movie/p' "$source/tests/data/tour/tour.input" >"$work/scene.input"
printf '+30 mouse 320 240\nwait task 2\n+1 close\n' >>"$work/scene.input"
rm -f "$game/game.ini"
TZ=UTC timeout -s KILL 120 timeout -s TERM 30 "$player" --headless --game "$game" --font "$font" --frames 20000 \
  --input "$work/scene.input" --trace "$work/scene.txt" >/dev/null 2>"$work/scene.err"
rc=$?
[ "$rc" -eq 3 ] || fail "the run to the dusk line exited $rc: $(tail -n 5 "$work/scene.err")"
tail -n 1 "$work/scene.txt" | grep -q ' end close$' || fail "the script did not go on past the movie: $(tail -n 3 "$work/scene.txt")"
echo ok
