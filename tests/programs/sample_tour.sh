#!/usr/bin/env bash
# The tour: ksb-player plays a freshly written sample game headless, driven by
# tests/data/tour/tour.input, through the title and the options, the profile entry, the scene
# (its auto button, movie, log view and hidden text), the month's displays and command menu, a
# cancelled plan, a refused purchase (its lone OK taken by Down and Enter) and a paid one (and its
# line), a planned month played on its calendar and its summing-up line, a place in the town and
# one past its gate, status looked at twice, a fight won and a second one run from, and a save,
# the system menu's way back to the title (asked first: NO, then YES), the album, a second
# new game whose scene is skipped with Control held as far as its unread line, back to the title,
# a load, the loaded month and four more months up to September, to the script's quit (asked
# first: YES). Every step waits for what it answers (a task, a room phase, a dialog), never for
# time, so a slow build plays it the same. It must
# exit 0 by that quit; its named shots must equal the committed pictures pixel for pixel, its
# trace the committed one (with no error line), its printed variables and "game.ini" the
# committed ones, and the save files must be there with their headers. KSB_UPDATE_REFERENCES=1
# writes the expected files anew.
# With "window" as third argument the same input plays in a real window under Xvfb: there the
# clock is the real one, so frame numbers, pictures and the save's time are not compared, only
# that it plays through to the quit with the same commands, variable writes, prints and files.
set -u
build=$1
source=$2
mode=${3:-headless}
player="$build/src/game/ksb-player"
data="$source/tests/data/tour"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$source/tests/support/progress.sh"
command -v compare >/dev/null || fail "ImageMagick's compare is needed"

game="$work/game"
. "$source/tests/support/sample_game.sh"
make_sample_game "$build" "$source" "$game"

# The loaded game is the one saved after the month's rules were played: its money, date and
# stats are what the plan, the shop and the fight left (the looks at STATS left nothing).
vars=('$RoomMenuResult' '$HP[0]' '$HP[1]' '$BT_TSTATE[0]' '$DisplaysOpen'
      '@AlbumEnable' '@OptionBGM' '$SelectItemNo' '$Gold' '$Year' '$Month' '$Day' '$MonthDays' '$Name1' '$Name2'
      '$BirthY' '$BirthM' '$BirthD' '$Age' '$Blood' '$FBirthY' '$FBirthM' '$FBirthD')
for p in $(seq 0 12); do vars+=("\$Param[$p]"); done
for d in $(seq 0 30); do vars+=("\$SchBuf[$d]"); done
args=()
for v in "${vars[@]}"; do args+=(--print-var "$v"); done
mkdir -p "$work/shots"
if [ "$mode" = window ]; then
  command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
  step "the tour in a window"
  TZ=UTC SDL_VIDEODRIVER=x11 run_watched "$work/trace.txt" "$work/prints.txt" "$work/stderr" \
    timeout 800 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$player" --game "$game" \
    --font "$font" --frames 20000 --input "$data/tour.input" --trace "$work/trace.txt" "${args[@]}"
else
  step "the tour headless"
  TZ=UTC run_watched "$work/trace.txt" "$work/prints.txt" "$work/stderr" \
    timeout 800 "$player" --headless --game "$game" --font "$font" --frames 20000 --input "$data/tour.input" \
    --shots "$work/shots" --trace "$work/trace.txt" "${args[@]}"
fi
rc=$?
[ "$rc" -eq 0 ] || fail "the tour exited $rc: $(tail -n 5 "$work/stderr"); the trace's last lines: $(tail -n 3 "$work/trace.txt")"
step "the tour ended; comparing"

shots=$(sed -n 's/^[+0-9]* *shot \([A-Za-z0-9_-]*\)$/\1/p' "$data/tour.input")
if [ "$mode" != window ] && [ "${KSB_UPDATE_REFERENCES:-0}" = 1 ]; then
  cp "$work/trace.txt" "$data/trace.txt"
  cp "$work/prints.txt" "$data/prints.txt"
  cp "$game/game.ini" "$data/game.ini"
  for s in $shots; do cp "$work/shots/$s.png" "$data/$s.png"; done
fi

tail -n 1 "$work/trace.txt" | grep -q ' end quit$' || fail "the trace does not end by the quit: $(tail -n 1 "$work/trace.txt")"
grep -q ' se 6$' "$work/trace.txt" || fail "the locked album entry played no sound 6"
! grep -q ' error ' "$work/trace.txt" || fail "errors in the trace: $(grep ' error ' "$work/trace.txt" | head -n 3)"
if [ "$mode" = window ]; then
  # The script's side only: commands, their ends and variable writes, in order.
  script_side() { sed -n 's/^[0-9]* \(\(cmd\|done\|set\) .*\)$/\1/p' "$1"; }
  diff -u <(script_side "$data/trace.txt") <(script_side "$work/trace.txt") >"$work/trace.diff" ||
    fail "the commands or writes differ: $(head -n 20 "$work/trace.diff")"
else
  diff -u "$data/trace.txt" "$work/trace.txt" >"$work/trace.diff" || fail "the trace differs: $(head -n 20 "$work/trace.diff")"
fi
diff -u "$data/prints.txt" "$work/prints.txt" || fail "the printed variables differ"
diff -u "$data/game.ini" "$game/game.ini" || fail "game.ini differs"

# Slot 1's file: magic, version, marker and ESC, then the header size and the time, which is the
# wall clock's start plus the virtual seconds of the frame the save was written in.
sav="$game/save/save02.sav"
[ -f "$sav" ] || fail "no save/save02.sav"
[ "$(head -c 9 "$sav" | od -An -c | tr -s ' ')" = " Q 8 S V 0 4 6 1 033" ] || fail "save02.sav does not begin with the header"
[ -f "$game/save/save00.sav" ] || fail "the quit wrote no save/save00.sav"
# The save loads whole into the engine as the player brings it up, every byte of it.
"$build/tools/ksb-save" trace "$sav" --game "$game" >"$work/save-trace.txt" 2>"$work/save-trace.err" ||
  fail "ksb-save trace of save02.sav exited $?: $(tail -n 2 "$work/save-trace.txt") $(tail -n 2 "$work/save-trace.err")"
tail -n 1 "$work/save-trace.txt" | grep -q ' 0 close gCore$' ||
  fail "the save's trace does not end with its gCore section: $(tail -n 1 "$work/save-trace.txt")"
[ "$mode" = window ] && { echo ok; exit 0; }
frame=$(awk '/ set -1 1$/ { print $1; exit }' "$work/trace.txt")
[ -n "$frame" ] || fail "no save in the trace"
time=$(od -An -tu1 -j 13 -N 4 "$sav" | awk '{ print $1 + 256 * ($2 + 256 * ($3 + 256 * $4)) }')
# A frame lasts 16 ms of the virtual clock, longer when its passes take more: the time lies from
# the frame's nominal second to a few seconds after it, and nowhere near the real clock.
low=$((946684800 + frame * 16 / 1000))
[ "$time" -ge "$low" ] && [ "$time" -le $((low + 3)) ] || fail "save02.sav's time $time, frame $frame"

for s in $shots; do
  [ -f "$work/shots/$s.png" ] || fail "no shot $s"
  # Decoded pixels, not the PNG bytes: compare gives the count of differing pixels.
  n=$(compare -metric AE "$data/$s.png" "$work/shots/$s.png" null: 2>&1)
  [ "$n" = 0 ] || fail "shot $s differs from the committed picture in $n pixels"
done
# The save's and the load's prompts stand in the middle of their box: their letters (the
# prompt's colour, in the box's top row) centred on x 320 within 10 pixels.
for s in save-confirm load-confirm; do
  box=$(convert "$work/shots/$s.png" -crop 368x36+136+172 +repage -fill black -fuzz 12% \
    +opaque 'rgb(185,160,117)' -format '%@' info:)
  x=${box#*+} w=${box%%x*}
  centre=$((136 + ${x%%+*} + w / 2))
  [ "$centre" -ge 310 ] && [ "$centre" -le 330 ] || fail "the prompt of $s stands centred on x $centre ($box)"
done
# The click icon's clear corners show the text window behind it, never black.
black=$(convert "$work/shots/scene.png" -crop 16x16+568+450 +repage -fill white -fuzz 0 +opaque black \
  -format '%[fx:round(w*h*(1-mean))]' info:)
[ "$black" = 0 ] || fail "the click icon shows $black black pixels"
# With the text hidden, where the text and its name stood (left and right of the heroine) the
# night's picture shows as it is: nothing of the text's stays over it.
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }
for p in 60,380 120,340 560,410 580,350; do
  x=${p%,*} y=${p#*,}
  shown=$(pixel "$work/shots/scene-hidden.png" "$x" "$y") night=$(pixel "$game/data/bg/night.png" "$x" "$y")
  [ "$shown" = "$night" ] || fail "with the text hidden, ($x, $y) shows $shown over the night's $night"
done
echo ok
