#!/usr/bin/env bash
# ksb-movie plays the fixture movies headless (MPEG-1 and MPEG-2 program streams, AVI, MP4
# with H.264): the frame saved as PNG shows the colour due at its time and the sound saved as
# WAVE holds the movie's 440 Hz tone, or silence; a file it cannot open ends with a reason and
# a non-zero exit.
set -u
build=$1
src=$2
tool="$build/tools/ksb-movie"
movies="$src/tests/data/movie"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
have_convert=1; command -v convert > /dev/null || { have_convert=0; echo "note: no ImageMagick, frame colours not checked"; }
have_sox=1; command -v sox > /dev/null || { have_sox=0; echo "note: no sox, the sound is not checked"; }

# The centre pixel of a PNG as "R G B".
centre() { convert "$1" -format '%[fx:int(255*p{32,24}.r+0.5)] %[fx:int(255*p{32,24}.g+0.5)] %[fx:int(255*p{32,24}.b+0.5)]' info:; }
near() {  # near "R G B" "R G B": each channel within 12
  local a=($1) b=($2) i d
  for i in 0 1 2; do
    d=$(( a[i] - b[i] )); [ ${d#-} -le 12 ] || return 1
  done
}
# One channel of a WAVE: its RMS amplitude (0..1) and rough frequency.
sound_stat() { sox "$1" -n remix 1 stat 2>&1 | awk '/RMS +amplitude/ {r=$3} /Rough +frequency/ {f=$3} END {print r, f}'; }

# The movies have ten 40 ms frames: red, green, blue, yellow, cyan, magenta, white, grey, orange,
# black. Frame K of the 16 ms pace shows the movie at (K - 1) x 16 ms: frame 10 at 144 ms (yellow),
# frame 20 at 304 ms (grey).
# file | has sound
while read -r file sound; do
  for case in "10 255 255 0" "20 128 128 128"; do
    set -- $case
    k=$1; want="$2 $3 $4"
    rm -f "$out/f.png" "$out/s.wav"
    timeout 60 "$tool" --headless "$movies/$file" --png "$k" "$out/f.png" --out "$out/s.wav" < /dev/null \
      || fail "$file: playing exited $?"
    [ "$(head -c 8 "$out/f.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "$file: frame $k is not a PNG"
    if [ $have_convert = 1 ]; then
      got=$(centre "$out/f.png")
      near "$got" "$want" || fail "$file: frame $k shows $got, wanted $want"
    fi
  done
  # 44-byte header plus about 0.4 s of 16-bit stereo at 44100 Hz
  size=$(stat -c %s "$out/s.wav")
  [ "$size" -gt 60000 ] || fail "$file: sound too short: $size bytes"
  if [ $have_sox = 1 ]; then
    read -r rms freq < <(sound_stat "$out/s.wav")
    if [ "$sound" = yes ]; then
      # a sine of amplitude 1/8 has an RMS of 0.088
      awk -v r="$rms" -v f="$freq" 'BEGIN { exit !(r > 0.06 && f >= 400 && f <= 480) }' \
        || fail "$file: no 440 Hz tone in the sound (RMS $rms, about $freq Hz)"
    else
      awk -v r="$rms" 'BEGIN { exit !(r < 0.001) }' || fail "$file: a silent movie made sound (RMS $rms)"
    fi
  fi
done << 'EOF'
colours_silent.mpg no
colours_sound.mpg yes
colours_mpeg2.mpg yes
colours.avi yes
colours_h264.mp4 yes
EOF

# Headless runs wait for the decoder: two runs give the same sound to the byte and the same
# frame, however busy the machine (the AVI's sound goes through the resampler).
for run in 1 2; do
  timeout 60 "$tool" --headless "$movies/colours.avi" --png 11 "$out/run$run.png" --out "$out/run$run.wav" \
    < /dev/null || fail "colours.avi run $run exited $?"
done
cmp -s "$out/run1.wav" "$out/run2.wav" || fail "two runs of colours.avi made different sound"
cmp -s "$out/run1.png" "$out/run2.png" || fail "two runs of colours.avi showed different frames"

# a frame past the movie's end (0.4 s is about 25 frames of 16 ms)
if timeout 60 "$tool" --headless "$movies/colours_silent.mpg" --png 1000 "$out/late.png" 2> "$out/err"; then
  fail "a frame past the end succeeded"
fi
[ ! -e "$out/late.png" ] || fail "a PNG was written for a frame past the end"
grep -q "no frame 1000" "$out/err" || fail "no reason given for the late frame: $(cat "$out/err")"

if timeout 60 "$tool" --headless "$out/missing.mpg" 2> "$out/err"; then fail "a missing movie succeeded"; fi
grep -q "cannot open" "$out/err" || fail "no reason given: $(cat "$out/err")"
if timeout 60 "$tool" 2> /dev/null; then fail "no arguments succeeded"; fi
echo "ksb-movie checks passed"
