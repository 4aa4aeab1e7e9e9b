#!/usr/bin/env bash
# The sample game's data folder: the generator writes exactly the committed list of files, the
# same bytes on every run, and every picture, sheet, button script, sound and archive member in
# it loads through the player's own readers. Also leaves a contact sheet of every atlas in the
# build tree (sample-game-atlases.png) for a person to look at.
set -u
build=$1
source=$2
make="$build/tools/sample-game/ksb-make-sample"
tools="$build/tools"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$source/tests/support/progress.sh"

generate() {
  "$make" "$1" || fail "ksb-make-sample exited $?"
  "$tools/ksb-q8" map "$source/tools/sample-game/main.q8v" "$1/data/main.q8m" || fail "ksb-q8 map exited $?"
  "$tools/ksb-q8" asm "$source/tools/sample-game/main.q8s" "$1/data/main.q8" --map "$source/tools/sample-game/main.q8v" ||
    fail "ksb-q8 asm exited $?"
}
step "generating the sample twice"
generate "$work/a"
generate "$work/b"
game="$work/a"

# Complete, nothing more, and deterministic.
(cd "$game" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) > "$work/files"
diff -u "$source/tools/sample-game/files.txt" "$work/files" || fail "the folder differs from files.txt"
diff -r "$work/a" "$work/b" > /dev/null || fail "two runs of the generator differ"
# The folder the build wrote is the same. Playing it writes saves and the player's settings
# into "game.ini", so neither is compared.
if [ -d "$build/sample-game" ]; then
  while read -r f; do
    [ "$f" = game.ini ] && continue
    cmp -s "$game/$f" "$build/sample-game/$f" || fail "build/sample-game/$f is stale or missing"
  done < "$work/files"
fi

engine() { printf '%s' "$1" | tr '/' '\\'; }

step "every picture"
# Every picture, as the engine names it.
while read -r f; do
  case "$f" in
    *.png | *.PNG | *.bmp)
      "$tools/ksb-image" --game "$game" "$(engine "$f")" "$work/p.png" > /dev/null 2>&1 || fail "picture $f does not load" ;;
  esac
done < "$work/files"

step "every sheet"
# Every sheet: its atlas loads and its first and last cells render; --anim n falls through to
# character n unless the sheet has animations of its own (w_map2).
sheets=$(grep -i '\.spd$' "$work/files")
for member in hb1.spd hb2.spd hb3.spd h_face.spd; do
  sheets="$sheets
gd/har/$member"
done
for f in $sheets; do
  head=$("$tools/ksb-anim" --game "$game" "$(engine "$f")" --frames 1 2> /dev/null | head -1)
  count=$(echo "$head" | sed -n 's/^wsd textures 1 loaded 1 characters \([0-9]*\) animations \([0-9]*\)$/\1/p')
  [ -n "$count" ] || fail "sheet $f: $head"
  anims=$(echo "$head" | sed 's/.* animations //')
  for cell in 0 $((count - 1)); do
    out=$("$tools/ksb-anim" --game "$game" "$(engine "$f")" --anim $cell --frames 1 --png 1 "$work/c.png" 2>&1) ||
      fail "sheet $f cell $cell: $out"
    if [ "$anims" = 0 ]; then
      echo "$out" | grep -q "^frame 1 anim -1 char $cell tex 0 " || fail "sheet $f cell $cell not chosen"
    else
      echo "$out" | grep -q "^frame 1 anim $cell char $cell " || fail "sheet $f animation $cell"
    fi
  done
done
# The screen asks for the upper-case name; the disk holds "album2.spd".
"$tools/ksb-anim" --game "$game" "gd/al/ALBUM2.SPD" --frames 1 | grep -q "^wsd textures 1 loaded 1 characters 1 " ||
  fail "gd/al/ALBUM2.SPD does not load"

# The map screen waits for these to end: the pressed cells blink, the others end at once.
"$tools/ksb-anim" --game "$game" 'gd\sys\w_map2.spd' --anim 2 --frames 40 | grep -q "^frame 40 anim 2 char 2 .* state 0 .* vis 1 " ||
  fail "w_map2 animation 2 does not blink and end shown"
"$tools/ksb-anim" --game "$game" 'gd\sys\w_map2.spd' --anim 3 --frames 3 | grep -q "^frame 3 anim 3 char 3 .* state 0 " ||
  fail "w_map2 animation 3 does not end at once"

step "every script, sound and the movie"
# Every "as" script shows its picture. The player drops a PNG's own alpha, so a picture that lets
# the ground through needs its grey companion, else its clear parts show black.
for f in $(grep '\.as$' "$work/files"); do
  out=$("$tools/ksb-anim" --game "$game" "$(engine "$f")" --frames 1 2>&1) || fail "script $f: $out"
  echo "$out" | grep -q "^frame 1 .* img [^-]" || fail "script $f shows no picture"
  if command -v identify > /dev/null; then
    for picture in $(echo "$out" | sed -n 's/^image [0-9]* //p'); do
      p="$(dirname "$f")/$picture"
      opaque=$(identify -format '%[opaque]' "$game/$p") || fail "picture $p of $f"
      case "$opaque" in
        [Tt]rue) ;;
        *) [ -f "$game/${p%.*}a.${p##*.}" ] || fail "picture $p of $f is see-through but has no alpha companion" ;;
      esac
    done
  fi
done

# Every sound plays through the mixer.
for f in $(grep '\.ogg$' "$work/files"); do
  "$tools/ksb-sound" --game "$game" "$(engine "$f")" --seconds 0.2 --out "$work/s.wav" > /dev/null 2>&1 ||
    fail "sound $f does not play"
  [ -s "$work/s.wav" ] || fail "sound $f wrote nothing"
done
"$tools/ksb-sound" --game "$game" 'sound\bgm\theme.ogg' --stream --loop --seconds 0.2 --out "$work/s.wav" > /dev/null 2>&1 ||
  fail "the theme does not stream"

# The movie plays through the movie reader to its end (2 s: frame 130 of the 16 ms pace lies
# past it), and a frame in its middle shows the sky, not a black or grey failure.
"$tools/ksb-movie" --game "$game" --headless 'movie\eyecatch.avi' --frames 140 --png 60 "$work/m.png" \
  > "$work/movie.txt" 2>&1 || fail "the movie does not play: $(tail -n 2 "$work/movie.txt")"
if command -v convert > /dev/null; then
  sky=$(convert "$work/m.png" -format '%[fx:int(255*p{160,10}.b)]' info:)
  [ "$sky" -gt 100 ] || fail "the movie's frame 60 shows no sky at its top (blue $sky)"
fi

step "the archive"
# The archive holds the four battle sheets and their atlases, enciphered with the game's key.
"$tools/ksb-archive" list "$game/gd/har" | cut -f1 > "$work/members" || fail "ksb-archive list failed"
printf '%s\n' hb1.spd hb1.png hb2.spd hb2.png hb3.spd hb3.png h_face.spd h_face.png | diff -u - "$work/members" ||
  fail "gd/har members"
"$tools/ksb-archive" list "$game/gd/har" --key wrongkeywrong > /dev/null 2>&1 &&
  "$tools/ksb-archive" cat "$game/gd/har" hb1.spd --key wrongkeywrong 2> /dev/null | cmp -s - <("$tools/ksb-archive" cat "$game/gd/har" hb1.spd) &&
  fail "gd/har reads with a wrong key"

# UTF-16 files begin with their byte-order mark.
while read -r f; do
  case "$f" in
    *.spd | *.SPD | *.as | *.txt)
      [ "$(head -c 2 "$game/$f" | od -An -tx1 | tr -d ' ')" = "fffe" ] || fail "$f has no byte-order mark" ;;
  esac
done < "$work/files"

if command -v montage > /dev/null; then
  mkdir -p "$work/atlases"
  "$tools/ksb-archive" extract "$game/gd/har" "$work/atlases" > /dev/null 2>&1
  # Each cell names its sheet, so the tiles need no captions (and ImageMagick no font).
  montage -geometry '+4+4' -tile 4x -background '#202020' \
    $(grep -i '^gd/sys/.*\.png$\|^gd/al/album.*png$\|^gd/al/s_.*png$' "$work/files" | sed "s|^|$game/|") \
    "$work/atlases"/*.png "$build/sample-game-atlases.png" 2> /dev/null || echo "note: no contact sheet"
fi
echo "sample data: ok"
