#!/usr/bin/env bash
# No sound device is no reason to stop. The player is started from a folder of its own, away
# from the game. The sample game's opening (title, options, the profile, the scene with its
# script menu, up to the month) plays headless, then in a window (under Xvfb where it is
# installed, else SDL's dummy video) with a sound driver that cannot open: that run says once
# on stderr that it runs without sound, "--report" says "sound none", and its trace gives the
# headless run's commands and variable writes; both runs play the script menu's cursor and
# decide sounds (which are only found in the game's folder). A script that waits for a
# sound effect and then a voice to end gets past both, no sooner than a card would play them.
# Where ALSA has no card, the same holds with SDL's ALSA driver and none of ALSA's complaints
# reach stderr.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -d "$build/sample-game/data" ] || fail "no sample game in the build tree (target sample-game)"
game="$work/game"
cp -r "$build/sample-game" "$game" || fail "copying the sample game"
mkdir "$work/elsewhere"
cd "$work/elsewhere" || fail "cd"

# The tour's input up to the month; the run closes there.
sed -n '1,/^# The month/p' "$source/tests/data/tour/tour.input" >"$work/scene.input"
printf 'wait room 2\n+1 close\n' >>"$work/scene.input"

if command -v xvfb-run >/dev/null; then
  window() { SDL_VIDEODRIVER=x11 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$@"; }
else
  window() { SDL_VIDEODRIVER=dummy "$@"; }
fi
# What the script did, in order, without the frames (on the real clock a screen may take a tap
# a frame sooner or later, so its sounds are not compared one by one).
played() { sed -n 's/^[0-9]* \(\(cmd\|done\|set\) .*\)$/\1/p' "$1"; }

TZ=UTC timeout 300 "$player" --headless --game "$game" --font "$font" --frames 5000 --input "$work/scene.input" \
  --shots "$work/shots" --trace "$work/headless.txt" --report >"$work/headless.out" 2>"$work/headless.err" ||
  fail "the headless run exited $?: $(tail -n 5 "$work/headless.err")"
tail -n 1 "$work/headless.txt" | grep -q ' end close$' || fail "the headless run did not reach the month"
grep -q '^sound headless$' "$work/headless.out" || fail "headless report: $(cat "$work/headless.out")"
grep -q ' menu-se cursor$' "$work/headless.txt" || fail "the script menu's cursor made no sound"
grep -q ' menu-se decide$' "$work/headless.txt" || fail "the script menu's choice made no sound"

# From the same start: the first run's settings and common data (its options) stay behind.
rm -rf "$game" && cp -r "$build/sample-game" "$game" || fail "copying the sample game again"
TZ=UTC SDL_AUDIODRIVER=nonexistent window timeout 300 "$player" --game "$game" --font "$font" --frames 5000 \
  --input "$work/scene.input" --shots "$work/shots" --trace "$work/silent.txt" --report >"$work/silent.out" 2>"$work/silent.err" ||
  fail "the run without a sound device exited $?: $(tail -n 5 "$work/silent.err")"
tail -n 1 "$work/silent.txt" | grep -q ' end close$' || fail "the run without sound did not reach the month"
grep -q '^sound none$' "$work/silent.out" || fail "report without sound: $(cat "$work/silent.out")"
[ "$(grep -c 'the game runs without sound' "$work/silent.err")" = 1 ] ||
  fail "not one line about the missing sound: $(cat "$work/silent.err")"
diff -u <(played "$work/headless.txt") <(played "$work/silent.txt") >"$work/played.diff" ||
  fail "without sound the game played otherwise: $(head -n 20 "$work/played.diff")"
grep -q ' menu-se decide$' "$work/silent.txt" || fail "without sound the script menu's choice made no sound"

# The sound waits: 0.5 s of door, then 1 s of voice, on the silent output's real clock.
waits="$work/waits"
cp -r "$game" "$waits" || fail "copying the game"
cat >"$work/waits.q8s" <<'Q8'
START:
    cmd 0x1601 0 "sound\\se\\door.ogg"
    cmd 0x1605 0
    cmd 0x1620 "sound\\voice\\v001.ogg"
    cmd 0x1621
    cmd 0x1201
Q8
"$q8" asm "$work/waits.q8s" "$waits/data/main.q8" --map "$source/tools/sample-game/main.q8v" || fail "ksb-q8 asm"
drivers=nonexistent
if [ ! -e /proc/asound/cards ] || grep -q 'no soundcards' /proc/asound/cards; then
  drivers="$drivers alsa"
fi
for driver in $drivers; do
  start=$(date +%s%N)
  SDL_AUDIODRIVER=$driver window timeout 300 "$player" --game "$waits" --frames 3000 --trace "$work/waits.txt" \
    2>"$work/waits.err" || fail "the sound waits ($driver) exited $?: $(tail -n 5 "$work/waits.err")"
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  tail -n 1 "$work/waits.txt" | grep -q ' end quit$' || fail "the sound waits ($driver) did not end by the quit"
  [ "$ms" -ge 1400 ] || fail "the sound waits ($driver) took only ${ms} ms"
  [ "$(grep -c 'the game runs without sound' "$work/waits.err")" = 1 ] ||
    fail "not one line about the missing sound ($driver): $(cat "$work/waits.err")"
  ! grep -q '^ALSA lib' "$work/waits.err" || fail "ALSA's complaints on stderr: $(head -n 3 "$work/waits.err")"
done
echo ok
