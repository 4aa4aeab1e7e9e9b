#!/usr/bin/env bash
# The player presents its frames through the display device and saves the last one as PNG:
# headless and with SDL's dummy video driver the picture is the stand-in's test card.
set -u
build=$1
player="$build/src/game/ksb-player"
export KSB_LOCK_DIR=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Pixel colours at points of the test card: background, the first two bars, the white strip
# under half-white (red one lower: the blend's in-place division), the blended green box.
probe() { convert "$1" -format '%[pixel:p{20,20}] %[pixel:p{50,100}] %[pixel:p{130,100}] %[pixel:p{50,200}]' info:; }
want="srgb(16,24,48) srgb(255,255,255) srgb(255,255,0) srgb(254,255,255)"

timeout 60 "$player" --headless --frames 10 --screenshot "$out/headless.png" || fail "headless run exited $?"
[ -s "$out/headless.png" ] || fail "no headless screenshot"
size=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('>II', d[16:24]))" "$out/headless.png")
[ "$size" = "640 480" ] || fail "screenshot is $size, not 640 480"
got=$(probe "$out/headless.png")
[ "$got" = "$want" ] || fail "headless picture: $got"

SDL_VIDEODRIVER=dummy timeout 60 "$player" --frames 5 --screenshot "$out/dummy.png" || fail "dummy video run exited $?"
got=$(probe "$out/dummy.png")
[ "$got" = "$want" ] || fail "dummy video picture: $got"

# A screenshot that cannot be written is reported, and the run still ends normally.
msg=$(timeout 60 "$player" --headless --frames 2 --screenshot /nonexistent/dir/x.png 2>&1) || fail "bad path changed the exit code"
[ -n "$msg" ] || fail "no message for an unwritable screenshot"
echo ok
