#!/usr/bin/env bash
# ksb-movie plays a fixture movie headless: a frame saved as PNG, the sound saved as WAVE;
# a file it cannot open ends with a reason and a non-zero exit.
set -u
build=$1
src=$2
tool="$build/tools/ksb-movie"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

timeout 60 "$tool" --headless "$src/tests/data/movie/colours_sound.mpg" --png 10 "$out/f.png" --out "$out/s.wav" \
  || fail "playing the fixture exited $?"
[ -s "$out/f.png" ] || fail "no PNG written"
[ "$(head -c 8 "$out/f.png" | od -An -tx1 | tr -d ' ')" = "89504e470d0a1a0a" ] || fail "not a PNG"
# 44-byte header plus about 0.4 s of 16-bit stereo at 44100 Hz
size=$(stat -c %s "$out/s.wav")
[ "$size" -gt 60000 ] || fail "sound too short: $size bytes"

# a frame past the movie's end (0.4 s is about 25 frames of 16 ms)
if timeout 60 "$tool" --headless "$src/tests/data/movie/colours_silent.mpg" --png 1000 "$out/late.png" 2> "$out/err"; then
  fail "a frame past the end succeeded"
fi
[ ! -e "$out/late.png" ] || fail "a PNG was written for a frame past the end"
grep -q "no frame 1000" "$out/err" || fail "no reason given for the late frame: $(cat "$out/err")"

if timeout 60 "$tool" --headless "$out/missing.mpg" 2> "$out/err"; then fail "a missing movie succeeded"; fi
grep -q "cannot open" "$out/err" || fail "no reason given: $(cat "$out/err")"
if timeout 60 "$tool" 2> /dev/null; then fail "no arguments succeeded"; fi
echo "ksb-movie checks passed"
