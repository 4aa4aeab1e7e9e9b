#!/bin/bash
# ksb-q8 engine on a game that shows a background, fades a picture in, blends and zooms it
# through their jobs, names the speaker, plays a sound effect and looping music and fades the
# screen out: the state lines, screenshots halfway through the zoom, after it and halfway
# through the screen fade against committed pictures (KSB_UPDATE_REFERENCES=1 writes them
# instead), and the mixer's output checked with sox.
set -u
q8="$1/tools/ksb-q8"
src="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v sox >/dev/null || fail "sox is needed"

mkdir -p "$dir/data"
sox -n -r 22050 -c 1 -b 16 "$dir/se.wav" synth 0.3 sine 880 vol 0.5 || fail "se.wav"
sox -n -r 22050 -c 2 -b 16 "$dir/bgm.wav" synth 0.5 sine 220 vol 0.3 || fail "bgm.wav"
# A 120 x 80 checker of yellow and white squares of 20 pixels, as a 24-bit BMP.
python3 - "$dir/pic.bmp" <<'PY' || fail "pic.bmp"
import struct, sys
w, h = 120, 80
data = b''.join(bytes([40, 200, 240]) if (x // 20 + y // 20) % 2 == 0 else bytes([240, 240, 240])
                for y in range(h) for x in range(w))
head = b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54)
head += struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 0, 0, 0, 0)
open(sys.argv[1], 'wb').write(head + data)
PY
printf 'size 0 int 2\nsize 0 str 2\n' >"$dir/main.q8v"
# The name comes only with NAME set, so the picture compared holds no text.
program() {
    echo 'START:'
    echo '    cmd 0x1581 "" 1 1 600'
    echo '    cmd 0x1504 0 0x204080 0 0 640 480 0 0'
    echo '    cmd 0x1681 "bgm.wav" 1'
    echo '    cmd 0x1501 1 "pic.bmp" 200 150 1 0'
    echo '    cmd 0x1601 0 "se.wav"'
    [ -n "${NAME:-}" ] && printf '    cmd 0x2101 7 0xFF8040 "Hana"\n    cmd 0x2100 7\n'
    echo '    cmd 0x1506 1 200 300'
    echo '    cmd 0x150b 1 170 130 150 150 500 8'
    for i in $(seq 20); do echo '    cmd 0x1692'; done
    echo '    cmd 0x1911 0x000000 1000'
    echo '.w:'
    echo '    cmd 0x1692'
    echo '    jmp .w'
}
build() {
    "$q8" map "$dir/main.q8v" "$dir/data/main.q8m" || fail "map"
    "$q8" asm "$dir/main.q8s" "$dir/data/main.q8" || fail "asm"
    printf '[Q8Setting]\r\nName=data\\main.q8\r\nMemName=data\\main.q8m\r\nProduct=Q8\r\n' >"$dir/game.ini"
}

program >"$dir/main.q8s"
build
refs="$src/tests/data/commands"
# Frame 90 is about halfway through the zoom, 110 after it and 180 halfway through the screen fade.
for shot in present_zoom:90 present:110 present_fade:180; do
    name=${shot%%:*}
    "$q8" engine "$dir" --frames "${shot##*:}" --shot "$dir/$name.png" >/dev/null || fail "$name: exit $?"
    if [ "${KSB_UPDATE_REFERENCES:-}" = 1 ]; then
        cp "$dir/$name.png" "$refs/$name.png"
    else
        cmp -s "$dir/$name.png" "$refs/$name.png" || fail "the shot differs from $name.png"
    fi
done

NAME=1 program >"$dir/main.q8s"
build
got=$("$q8" engine "$dir" --frames 240 --state --wav "$dir/run.wav" | grep -E '^(sprite|bg|se|bgm|actor|movie|screenfade) ') ||
    fail "state: exit $?"
expected='sprite 0 name="" x=0 y=0 flag=0 blend=255 type=0 zoomx=1.00 zoomy=1.00 estyle=0 color=0xff204080
sprite 1 name="pic.bmp" x=170 y=130 flag=8 blend=200 type=0 zoomx=1.50 zoomy=1.50 estyle=1 color=0x00000000
se 0 name="se.wav" playing=0 volume=127 loop=0
bgm name="bgm.wav" playing=1 volume=127
actor 7 flag=1 color=0xffff8040 name="Hana" frame=-1 voice=1
movie active=0 x=0 y=0 w=-1 h=-1
screenfade state=3 opacity=255'
[ "$got" = "$expected" ] || fail "state: got
$got
expected
$expected"

# 240 frames of 16 ms; the music throughout (looping past its half second), the effect over it
# at about 0.8 s.
[ "$(sox --i -r "$dir/run.wav")" = 44100 ] || fail "rate"
[ "$(sox --i -c "$dir/run.wav")" = 2 ] || fail "channels"
[ "$(sox --i -s "$dir/run.wav")" = 169344 ] || fail "length"
rms() { sox "$dir/run.wav" -n trim "$1" "$2" stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
music=$(rms 2.5 0.5)
both=$(rms 0.9 0.1)
silent=$(rms 0 0.05)
awk -v m="$music" -v b="$both" -v s="$silent" 'BEGIN { exit !(m > 0.1 && b > m && s < 0.001) }' ||
    fail "levels: music $music, with the effect $both, before the start $silent"
echo OK
