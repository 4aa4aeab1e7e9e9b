#!/bin/bash
# ksb-q8 engine on a game that shows a background, fades a picture in, blends and zooms it
# through their jobs, names the speaker, plays a sound effect and looping music and fades the
# screen out: the state lines, screenshots halfway through the zoom, after it and halfway
# through the screen fade against committed pictures (KSB_UPDATE_REFERENCES=1 writes them
# instead), and the mixer's output checked with sox.
set -u
q8="$1/tools/ksb-q8"
player="$1/src/game/ksb-player"
src="$2"
dir=$(mktemp -d)
export KSB_LOCK_DIR=$(mktemp -d)
trap 'rm -rf "$dir" "$KSB_LOCK_DIR"' EXIT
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
    echo '    cmd 0x1101 320'
    echo '    cmd 0x1911 0x000000 1000'
    echo '.w:'
    echo '    cmd 0x1206'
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
# Frame 76 is about halfway through the zoom, 100 after it and 148 halfway through the screen fade.
for shot in present_zoom:76 present:100 present_fade:148; do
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

# The music from the script's first frame (frame 0, the start, is silent) on, looping past its
# half second, and the effect over it at about 0.8 s.
[ "$(sox --i -r "$dir/run.wav")" = 44100 ] || fail "rate"
[ "$(sox --i -c "$dir/run.wav")" = 2 ] || fail "channels"
# Frames 0 to 240 of 16 ms, and the millisecond each pass of the script's loop costs.
length=$(sox --i -s "$dir/run.wav")
[ "$length" -ge 169344 ] && [ "$length" -lt $((169344 + 706)) ] || fail "length $length"
rms() { sox "$dir/run.wav" -n trim "$1" "$2" stat 2>&1 | awk '/RMS +amplitude/ {print $3}'; }
music=$(rms 2.5 0.5)
both=$(rms 0.9 0.1)
silent=$(rms 0 0.015)
awk -v m="$music" -v b="$both" -v s="$silent" 'BEGIN { exit !(m > 0.1 && b > m && s < 0.001) }' ||
    fail "levels: music $music, with the effect $both, before the start $silent"

# One script in the player and in ksb-q8 engine behaves the same: a fill through the default
# transition 2, an Ogg effect waited for and a movie smaller than the screen waited for to its
# end. The player's traces, the variables and the pictures (one in the middle of the
# transition) agree, and the waits take their time.
sox -n -r 22050 -c 1 "$dir/se.ogg" synth 0.3 sine 660 vol 0.5 || fail "se.ogg"
cp "$src/tests/data/movie/colours_silent.mpg" "$dir/m.mpg"
printf 'size 0 str 2\nname $Heard 0 str 0\nname $Seen 0 str 1\n' >"$dir/main.q8v"
cat >"$dir/main.q8s" <<'SRC'
START:
    cmd 0x1504 0 0x204080 0 0 640 480 2 0
    cmd 0x1601 0 "se.ogg"
    cmd 0x1605 0
    cmd 0x1801 $Heard "heard"
    cmd 0x16a2 100 100 160 120
    cmd 0x16a0 "m.mpg"
    cmd 0x1801 $Seen "seen"
.w:
    cmd 0x1206
    jmp .w
SRC
"$q8" map "$dir/main.q8v" "$dir/data/main.q8m" || fail "map"
"$q8" asm "$dir/main.q8s" "$dir/data/main.q8" --map "$dir/main.q8v" || fail "asm"
for frames in 6 90; do
    "$player" --headless --game "$dir" --frames "$frames" --trace "$dir/player.txt" --screenshot "$dir/player.png" \
        --print-var '$Heard' --print-var '$Seen' >"$dir/player.vars" || fail "player: exit $?"
    "$q8" engine "$dir" --frames $((frames - 1)) --trace --player-trace "$dir/q8.txt" --shot "$dir/q8.png" >"$dir/q8.out" ||
        fail "engine: exit $?"
    diff -u "$dir/player.txt" "$dir/q8.txt" || fail "the traces of $frames frames differ"
    cmp -s "$dir/player.png" "$dir/q8.png" || fail "the pictures of $frames frames differ"
    q8vars=$(sed -n 's/^var 0 str 0 "\(.*\)"$/$Heard=\1/p; s/^var 0 str 1 "\(.*\)"$/$Seen=\1/p' "$dir/q8.out")
    [ "$q8vars" = "$(cat "$dir/player.vars")" ] || fail "the variables of $frames frames differ: $q8vars"
done
[ "$q8vars" = '$Heard=heard
$Seen=seen' ] || fail "the waits did not end: $q8vars"
# The frames of the calls: the fill's transition, 0.3 s of effect (about 19 frames) and 10 movie
# frames of 40 ms (about 25) each take their time.
at() { awk -v c="$1" '$2 == "call" && $3 == c { print $1; exit }' "$dir/q8.out"; }
played=$(at 0x1601)
heard=$(at 0x1801)
seen=$(awk '$2 == "call" && $3 == "0x1801" { n = $1 } END { print n }' "$dir/q8.out")
[ -n "$played" ] && [ "$played" -ge 10 ] || fail "the transition ended in frame '$played'"
[ -n "$heard" ] && [ "$heard" -ge $((played + 18)) ] || fail "the effect's wait ended in frame '$heard'"
[ -n "$seen" ] && [ "$seen" -ge $((heard + 24)) ] || fail "the movie's wait ended in frame '$seen'"
echo OK
