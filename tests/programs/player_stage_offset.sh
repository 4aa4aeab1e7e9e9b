#!/usr/bin/env bash
# The whole stage is drawn shifted by its offset, also what is placed on it later: the player,
# headless, sets the offset (50, 20), lets frames pass, then places a 200 x 100 picture at
# (300, 50) (a picture takes the offset off its place, so it shows there) and a 200 x 60 fill at
# (300, 300) (shown at (350, 320)). Both show whole, their edges where they belong on both axes,
# though each marks only its own unshifted box when it appears.
set -u
build=$1
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
export KSB_LOCK_DIR=$(mktemp -d)
game=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$game"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$game/data"
python3 - "$game/pic.bmp" <<'PY' || fail "pic.bmp"
import struct, sys
w, h = 200, 100
data = bytes([0x30, 0xC0, 0x30]) * (w * h)
head = b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54)
head += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 0, 0, 0, 0)
open(sys.argv[1], 'wb').write(head + data)
PY
printf 'size 0 int 8\n' >"$game/main.q8v"
cat >"$game/main.q8s" <<'SRC'
START:
    cmd 0x1504 0 0x204080 0 0 640 480 0 0
    cmd 0x1510 50 20
    cmd 0x1206
    cmd 0x1206
    cmd 0x1206
    cmd 0x1501 2 "pic.bmp" 300 50 0 0
    cmd 0x1504 3 0xFFC000 300 300 200 60 0 0
.top:
    cmd 0x1206
    jmp .top
SRC
"$q8" map "$game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"
"$q8" asm "$game/main.q8s" "$game/data/main.q8" || fail "ksb-q8 asm"

timeout 60 "$player" --headless --frames 12 --game "$game" --screenshot "$game/shot.png" || fail "player exited $?"
[ -s "$game/shot.png" ] || fail "no screenshot"

bg="srgb(32,64,128)" pic="srgb(48,192,48)" fill="srgb(255,192,0)"
# "x,y want" for each probe: the corners of each picture and the pixels just outside them.
probes="300,50 $pic 499,149 $pic 299,50 $bg 300,49 $bg 500,149 $bg 499,150 $bg 449,100 $pic 450,129 $pic 450,130 $pic
350,320 $fill 549,379 $fill 349,320 $bg 350,319 $bg 550,379 $bg 549,380 $bg 500,359 $fill 500,360 $fill"
format=""
set -- $probes
while [ $# -ge 2 ]; do
    format="$format%[pixel:p{$1}] "
    shift 2
done
got=$(convert "$game/shot.png" -format "$format" info:) || fail "convert"
set -- $probes
for g in $got; do
    [ "$g" = "$2" ] || fail "pixel $1 is $g, not $2 (picture $pic, fill $fill, ground $bg)"
    shift 2
done
echo ok
