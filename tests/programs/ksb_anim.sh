#!/usr/bin/env bash
# ksb-anim steps a WSD sprite definition and an "as" script from tests/data/anim and prints
# exactly the frames their texts describe; a rendered frame shows the right pixels; files that
# cannot be loaded end with 1 and nothing on stdout, bad arguments with 2.
set -u
build=$1
source=$2
tool="$build/tools/ksb-anim"
data="$source/tests/data/anim"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

check() {  # name, expected text on stdin, then the tool's arguments
  local name=$1
  shift
  cat > "$work/expected"
  "$tool" --game "$data" "$@" > "$work/actual" || fail "$name exited $?"
  diff -u "$work/expected" "$work/actual" || fail "$name output differs"
}

# Texture 2 is missing, character 2's first chip has six pieces (defaults kept), animation 0
# walks, raises flag 2, fades out over 2 frames, zooms to (2, 0.5) over 2, blinks, loops twice.
check "walker" walker.wsd --frames 16 <<'OUT'
wsd textures 3 loaded 2 characters 3 animations 2
texture 0 16 16
texture 1 8 8
texture 2 missing
character 0 chips 2 rect 0 0 16 16
chip 0 0 pos 0 0 src 0 0 8 16
chip 0 1 pos 8 4 src 0 0 8 8
character 1 chips 1 rect -4 0 4 16
chip 1 0 pos -4 0 src 8 0 16 16
character 2 chips 2 rect 0 0 0 0
chip 2 0 pos 0 0 src 0 0 0 0
chip 2 1 pos 0 0 src 0 0 0 0
animation 0 steps 13
animation 1 steps 4
frame 1 anim 0 char 0 tex 0 state 1 step 1 vis 1 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds 0 0 16 16
frame 2 anim 0 char 0 tex 0 state 1 step 1 vis 1 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds 0 0 16 16
frame 3 anim 0 char 1 tex 0 state 1 step 2 vis 1 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds -4 0 4 16
frame 4 anim 0 char 1 tex 0 state 1 step 2 vis 1 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds -4 0 4 16
frame 5 anim 0 char 1 tex 0 state 1 step 3 vis 1 blend 255 zoom 1.000000 1.000000 flags 00100000 bounds -4 0 4 16
frame 6 anim 0 char 1 tex 0 state 1 step 3 vis 1 blend 128 zoom 1.000000 1.000000 flags 00100000 bounds -4 0 4 16
frame 7 anim 0 char 1 tex 0 state 1 step 4 vis 1 blend 0 zoom 1.000000 1.000000 flags 00100000 bounds -4 0 4 16
frame 8 anim 0 char 1 tex 0 state 1 step 4 vis 1 blend 0 zoom 1.500000 0.750000 flags 00100000 bounds -6 0 6 12
frame 9 anim 0 char 1 tex 0 state 1 step 5 vis 1 blend 0 zoom 2.000000 0.500000 flags 00100000 bounds -8 0 8 8
frame 10 anim 0 char 1 tex 0 state 1 step 6 vis 0 blend 0 zoom 2.000000 0.500000 flags 00100000 bounds -8 0 8 8
frame 11 anim 0 char 1 tex 0 state 1 step 7 vis 1 blend 0 zoom 2.000000 0.500000 flags 00100000 bounds -8 0 8 8
frame 12 anim 0 char 0 tex 0 state 1 step 10 vis 1 blend 0 zoom 2.000000 0.500000 flags 00100000 bounds 0 0 32 8
frame 13 anim 0 char 1 tex 0 state 1 step 11 vis 1 blend 0 zoom 2.000000 0.500000 flags 00100000 bounds -8 0 8 8
frame 14 anim 0 char 0 tex 0 state 1 step 10 vis 1 blend 0 zoom 2.000000 0.500000 flags 00100000 bounds 0 0 32 8
frame 15 anim 0 char 1 tex 0 state 1 step 11 vis 1 blend 0 zoom 2.000000 0.500000 flags 00100000 bounds -8 0 8 8
frame 16 anim 0 char 1 tex 0 state 0 step 12 vis 1 blend 0 zoom 2.000000 0.500000 flags 00100000 bounds -8 0 8 8
OUT

# The endless loop of animation 1 with the sprite hidden before frame 2 and shown before 4.
check "walker endless" walker.wsd --anim 1 --frames 5 --hide 2 --show 4 <<'OUT'
wsd textures 3 loaded 2 characters 3 animations 2
texture 0 16 16
texture 1 8 8
texture 2 missing
character 0 chips 2 rect 0 0 16 16
chip 0 0 pos 0 0 src 0 0 8 16
chip 0 1 pos 8 4 src 0 0 8 8
character 1 chips 1 rect -4 0 4 16
chip 1 0 pos -4 0 src 8 0 16 16
character 2 chips 2 rect 0 0 0 0
chip 2 0 pos 0 0 src 0 0 0 0
chip 2 1 pos 0 0 src 0 0 0 0
animation 0 steps 13
animation 1 steps 4
frame 1 anim 1 char 0 tex 0 state 1 step 2 vis 1 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds 0 0 16 16
frame 2 anim 1 char 1 tex 0 state 1 step 3 vis 0 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds -4 0 4 16
frame 3 anim 1 char 0 tex 0 state 1 step 2 vis 0 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds 0 0 16 16
frame 4 anim 1 char 1 tex 0 state 1 step 3 vis 1 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds -4 0 4 16
frame 5 anim 1 char 0 tex 0 state 1 step 2 vis 1 blend 255 zoom 1.000000 1.000000 flags 00000000 bounds 0 0 16 16
OUT

# "as": image names keep their case but TEX\GLOW.PNG is found; the f condition jumps back once.
check "blink" blink.as --frames 10 <<'OUT'
as nodes 9 size 16 16 images 2
image 0 Tex\body.png
image 1 TEX\GLOW.PNG
node 0 0 s 16 16
node 1 0 i 0 0 0
node 2 0 m 100 50
node 3 48 i 1 4 4
node 4 48 b 128
node 5 64 o 2 0
node 6 96 f 0 2 110 0 0
node 7 96 j 200 8
node 8 200 w
frame 1 time 1000 pc 3 stopped 0 vis 1 pos 100 50 base 100 50 off 0 0 opacity 255 size 16 16 img Tex\body.png
frame 2 time 1016 pc 3 stopped 0 vis 1 pos 100 50 base 100 50 off 0 0 opacity 255 size 16 16 img Tex\body.png
frame 3 time 1032 pc 3 stopped 0 vis 1 pos 100 50 base 100 50 off 0 0 opacity 255 size 16 16 img Tex\body.png
frame 4 time 1048 pc 5 stopped 0 vis 1 pos 104 54 base 100 50 off 4 4 opacity 128 size 16 16 img TEX\GLOW.PNG
frame 5 time 1064 pc 6 stopped 0 vis 1 pos 106 54 base 100 50 off 6 4 opacity 128 size 16 16 img TEX\GLOW.PNG
frame 6 time 1080 pc 6 stopped 0 vis 1 pos 106 54 base 100 50 off 6 4 opacity 128 size 16 16 img TEX\GLOW.PNG
frame 7 time 1096 pc 3 stopped 0 vis 1 pos 200 100 base 200 100 off 0 0 opacity 128 size 16 16 img Tex\body.png
frame 8 time 1112 pc 5 stopped 0 vis 1 pos 204 104 base 200 100 off 4 4 opacity 128 size 16 16 img TEX\GLOW.PNG
frame 9 time 1128 pc 9 stopped 1 vis 1 pos 206 104 base 200 100 off 6 4 opacity 128 size 16 16 img TEX\GLOW.PNG
frame 10 time 1144 pc 9 stopped 1 vis 1 pos 206 104 base 200 100 off 6 4 opacity 128 size 16 16 img TEX\GLOW.PNG
OUT

# Hiding stops the script; showing it again restarts it from its first node.
check "blink hidden" blink.as --frames 3 --hide 2 --show 3 <<'OUT'
as nodes 9 size 16 16 images 2
image 0 Tex\body.png
image 1 TEX\GLOW.PNG
node 0 0 s 16 16
node 1 0 i 0 0 0
node 2 0 m 100 50
node 3 48 i 1 4 4
node 4 48 b 128
node 5 64 o 2 0
node 6 96 f 0 2 110 0 0
node 7 96 j 200 8
node 8 200 w
frame 1 time 1000 pc 3 stopped 0 vis 1 pos 100 50 base 100 50 off 0 0 opacity 255 size 16 16 img Tex\body.png
frame 2 time 1016 pc 3 stopped 1 vis 0 pos 100 50 base 100 50 off 0 0 opacity 255 size 16 16 img Tex\body.png
frame 3 time 1032 pc 3 stopped 0 vis 1 pos 200 100 base 200 100 off 0 0 opacity 255 size 16 16 img Tex\body.png
OUT

# Names keep a tab, an LF and other units below U+0020 as \xHH, so each stays on its line; other
# characters come out in UTF-8. Missing pictures leave the image empty, shown as "-".
check "names" names.as --frames 3 <<'OUT'
as nodes 3 size -1 0 images 3
image 0 tab\x09and\x0Aline.png
image 1 \x01Grün\x1F
image 2 Tex\glow.png
node 0 0 i 0 0 0
node 1 16 i 1 2 3
node 2 32 i 2 0 0
frame 1 time 1000 pc 1 stopped 0 vis 1 pos 0 0 base 0 0 off 0 0 opacity 255 size 0 0 img -
frame 2 time 1016 pc 2 stopped 0 vis 1 pos 2 3 base 0 0 off 2 3 opacity 255 size 2 3 img -
frame 3 time 1032 pc 3 stopped 1 vis 1 pos 0 0 base 0 0 off 0 0 opacity 255 size 8 8 img Tex\glow.png
OUT

# An "i" with no index empties the picture: no name is shown until the next one.
check "reset" reset.as --frames 3 <<'OUT'
as nodes 3 size -1 0 images 2
image 0 Tex\body.png
image 1 Tex\glow.png
node 0 0 i 0 0 0
node 1 16 i -1 0 0
node 2 32 i 1 1 1
frame 1 time 1000 pc 1 stopped 0 vis 1 pos 0 0 base 0 0 off 0 0 opacity 255 size 16 16 img Tex\body.png
frame 2 time 1016 pc 2 stopped 0 vis 1 pos 0 0 base 0 0 off 0 0 opacity 255 size 0 0 img -
frame 3 time 1032 pc 3 stopped 1 vis 1 pos 1 1 base 0 0 off 1 1 opacity 255 size 9 9 img Tex\glow.png
OUT

if command -v convert > /dev/null; then
  "$tool" --game "$data" walker.wsd --frames 1 --png 1 "$work/w.png" > /dev/null || fail "walker png exited $?"
  # character 0: the body's left half at (0,0) 8x16, the glow 8x8 at (8,4), black elsewhere
  pixels=$(convert "$work/w.png" -format '%[hex:p{2,2}] %[hex:p{10,6}] %[hex:p{10,2}] %[hex:p{20,20}]' info:)
  [ "$pixels" = "FF4000 40FF40 000000 000000" ] || fail "walker frame 1 pixels: $pixels"
  "$tool" --game "$data" blink.as --frames 4 --png 4 "$work/a.png" > /dev/null || fail "blink png exited $?"
  # the glow at (104,54) at opacity 128 over black
  pixels=$(convert "$work/a.png" -format '%[hex:p{105,55}] %[hex:p{103,55}]' info:)
  case "$pixels" in
    "208020 000000" | "1F801F 000000" | "207F20 000000" | "1F7F1F 000000") ;;
    *) fail "blink frame 4 pixels: $pixels" ;;
  esac
fi

# A host path names the script where it stands; its pictures come from its own folder.
"$tool" --game "$data" blink.as --frames 10 > "$work/byname" || fail "blink by name exited $?"
(cd / && "$tool" "$data/blink.as" --frames 10) > "$work/bypath" || fail "blink by host path exited $?"
diff -u "$work/byname" "$work/bypath" || fail "blink by host path differs"

# Loading failures: 1 with nothing on stdout; usage errors: 2.
for args in "missing.wsd" "missing.as" "Tex/body.png.wsd"; do
  out=$("$tool" --game "$data" $args 2> /dev/null)
  rc=$?
  [ $rc -eq 1 ] || fail "$args exited $rc, not 1"
  [ -z "$out" ] || fail "$args printed on stdout"
done
for args in "" "walker.txt" "walker.wsd --frames 0" "walker.wsd --png 3 x.png" "walker.wsd --bogus"; do
  "$tool" --game "$data" $args > /dev/null 2>&1
  rc=$?
  [ $rc -eq 2 ] || fail "'$args' exited $rc, not 2"
done
echo "ksb-anim: ok"
