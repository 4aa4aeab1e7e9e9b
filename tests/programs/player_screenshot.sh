#!/usr/bin/env bash
# The player presents its frames through the game core's display and saves the last one as PNG:
# headless and with SDL's dummy video driver the picture of a script that shows nothing is the
# empty stage, at the screen size of the game folder's "game.ini".
set -u
build=$1
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
export KSB_LOCK_DIR=$(mktemp -d)
out=$(mktemp -d)
game=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$out" "$game"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$game/data"
printf 'size 0 int 8\n' >"$game/main.q8v"
printf 'START:\n.top:\ncmd 0x1206\njmp .top\n' >"$game/main.q8s"
"$q8" map "$game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"
"$q8" asm "$game/main.q8s" "$game/data/main.q8" || fail "ksb-q8 asm"
png_size() { python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('>II', d[16:24]))" "$1"; }

# Pixel colours at the corners and the middle of the empty stage.
probe() { convert "$1" -format '%[pixel:p{0,0}] %[pixel:p{639,479}] %[pixel:p{320,240}]' info:; }
want="srgb(0,0,0) srgb(0,0,0) srgb(0,0,0)"

timeout 60 "$player" --headless --frames 10 --game "$game" --screenshot "$out/headless.png" || fail "headless run exited $?"
[ -s "$out/headless.png" ] || fail "no headless screenshot"
size=$(png_size "$out/headless.png")
[ "$size" = "640 480" ] || fail "screenshot is $size, not 640 480"
got=$(probe "$out/headless.png")
[ "$got" = "$want" ] || fail "headless picture: $got"

SDL_VIDEODRIVER=dummy timeout 60 "$player" --frames 5 --game "$game" --screenshot "$out/dummy.png" || fail "dummy video run exited $?"
got=$(probe "$out/dummy.png")
[ "$got" = "$want" ] || fail "dummy video picture: $got"

# A screenshot that cannot be written is reported, and the run still ends normally.
# The picture takes the screen size of "game.ini".
printf '[Q8Setting]\r\nScreenSize=800,600\r\n' >"$game/game.ini"
timeout 60 "$player" --headless --frames 3 --game "$game" --screenshot "$out/big.png" || fail "800x600 run exited $?"
[ "$(png_size "$out/big.png")" = "800 600" ] || fail "screenshot is $(png_size "$out/big.png"), not 800 600"

msg=$(timeout 60 "$player" --headless --frames 2 --game "$game" --screenshot /nonexistent/dir/x.png 2>&1) || fail "bad path changed the exit code"
[ -n "$msg" ] || fail "no message for an unwritable screenshot"
echo ok
