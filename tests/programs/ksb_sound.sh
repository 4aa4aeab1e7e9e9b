#!/usr/bin/env bash
# ksb-sound renders static and streamed sounds into WAVE files of exactly the asked length,
# and refuses files it cannot decode with a reason and a non-zero exit.
set -u
build=$1
tool=$build/tools/ksb-sound
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v sox >/dev/null || { echo "sox missing: skipped"; exit 0; }
sox -n -r 44100 -c 2 -b 16 "$dir/tone.wav" synth 1.5 sine 440 vol 0.5 || fail "sox tone"
sox -n -r 22050 -c 1 -e ima-adpcm "$dir/Bgm01.wav" synth 2 sine 330 vol 0.5 || fail "sox adpcm"
# 60000 frames, not a whole number of milliseconds
sox -n -r 44100 -c 2 "$dir/music.ogg" synth 1.3605443 sine 550 vol 0.5 || fail "sox ogg"
echo junk > "$dir/bad.wav"

length() { sox --i -D "$1"; }
rms() { sox "$1" -n stat 2>&1 | awk '/RMS +amp/ {print $3}'; }

timeout 60 "$tool" --game "$dir" TONE.WAV --out "$dir/o1.wav" || fail "static wave"
[ "$(length "$dir/o1.wav")" = "1.500000" ] || fail "static wave length $(length "$dir/o1.wav")"
timeout 60 "$tool" --game "$dir" music.ogg --out "$dir/o2.wav" || fail "static ogg"
[ "$(sox --i -s "$dir/o2.wav")" = 60000 ] || fail "static ogg length $(length "$dir/o2.wav")"
timeout 60 "$tool" --game "$dir" bgm01.wav --stream --seconds 2 --out "$dir/o3.wav" || fail "streamed adpcm"
timeout 60 "$tool" --game "$dir" music.ogg --stream --loop --seconds 5 --out "$dir/o4.wav" || fail "looped ogg"
[ "$(length "$dir/o4.wav")" = "5.000000" ] || fail "looped length"
for f in o1 o2 o3 o4; do
  r=$(rms "$dir/$f.wav")
  awk -v r="$r" 'BEGIN { exit !(r > 0.3) }' || fail "$f is too quiet: $r"
  sox "$(printf '%s/%s.wav' "$dir" "$f")" "$dir/$f.raw" 2>/dev/null
done
for bad in bad.wav none.ogg; do
  if timeout 60 "$tool" --game "$dir" "$bad" --out "$dir/x.wav" 2>"$dir/err"; then fail "$bad accepted"; fi
  [ -s "$dir/err" ] || fail "$bad: no reason given"
done
if timeout 60 "$tool" --game "$dir" bad.wav --stream --out "$dir/x.wav" 2>/dev/null; then fail "bad stream accepted"; fi
echo ok
