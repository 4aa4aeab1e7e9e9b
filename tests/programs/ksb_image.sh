#!/usr/bin/env bash
# ksb-image loads PNG, JPEG, BMP and ARGB pictures through the file system from a folder
# whose names differ in case from the request, and its output matches ImageMagick's own
# reading of the same files; names it cannot find or decode end non-zero with no file.
set -u
build=$1
tool="$build/tools/ksb-image"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v convert >/dev/null && command -v compare >/dev/null || { echo "skipped: no ImageMagick"; exit 0; }

cd "$work"
mkdir -p Game/Data/Pics
convert -size 17x11 gradient:red-blue -rotate 30 -resize 17x11! PNG24:Game/Data/Pics/Grad.PNG
convert Game/Data/Pics/Grad.PNG -colors 13 PNG8:Game/Data/Pics/Pal.png
convert -size 17x11 gradient: -colorspace Gray -depth 16 PNG:Game/Data/Pics/Grey16.png
convert Game/Data/Pics/Grad.PNG -alpha set -channel A -evaluate set 40% +channel PNG32:Game/Data/Pics/Half.png
convert Game/Data/Pics/Grad.PNG -interlace PNG PNG24:Game/Data/Pics/Inter.png
convert Game/Data/Pics/Grad.PNG -quality 95 Game/Data/Photo.JPG
convert Game/Data/Pics/Grad.PNG -colorspace Gray -quality 95 Game/Data/Grey.jpeg
convert Game/Data/Pics/Grad.PNG -interlace JPEG -quality 90 Game/Data/Prog.jpg
convert Game/Data/Pics/Grad.PNG BMP3:Game/Data/Old.BMP
convert Game/Data/Pics/Grad.PNG -colors 16 -type Palette BMP3:Game/Data/Pal8.bmp
convert Game/Data/Pics/Grad.PNG -define bmp:subtype=RGB565 BMP:Game/Data/Rgb565.bmp
convert Game/Data/Pics/Half.png BMP:Game/Data/Alpha32.bmp
# A 2x1 ARGB picture: magic, depth word, width, height, then B G R A per pixel.
printf 'BGRA\x08\x08\x08\x08\x02\x00\x00\x00\x01\x00\x00\x00\x30\x20\x10\x80\x00\x00\xff\xff' > Game/Data/Two.argb
# A 2x1 32-bit bitmap with a plain 40-byte header and bit fields: its fourth bytes are 0,
# which is padding there, not transparency.
printf 'BM\x4a\x00\x00\x00\x00\x00\x00\x00\x42\x00\x00\x00\x28\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x01\x00\x20\x00\x03\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00\x30\x20\x10\x00\x00\x00\xff\x00' > Game/Data/Plain32.bmp
printf 'not a picture' > Game/Data/Note.txt
head -c 300 Game/Data/Pics/Grad.PNG > Game/Data/Cut.png

# request | file on disk | how ImageMagick writes the reference | fuzz
# (16-bit samples: we round v x 255 / 65535 as libpng's scaling does, ImageMagick cuts;
# 5- and 6-bit BMP channels are scaled by 255 / 31 truncated, ImageMagick repeats the bits:
# the two may differ by one level)
while read -r request file ref fuzz; do
  rm -f out.png
  "$tool" --game Game "$request" out.png > /dev/null || fail "$request exited $?"
  [ -f out.png ] || fail "$request wrote nothing"
  convert "$file" "$ref:expected.png"
  ae=$(compare -fuzz "${fuzz:-0}" -metric AE expected.png out.png null: 2>&1)
  [ "$ae" = "0" ] || fail "$request differs from ImageMagick in $ae pixels"
done <<'CASES'
data\pics\grad.png Game/Data/Pics/Grad.PNG PNG24
DATA/PICS/PAL.PNG Game/Data/Pics/Pal.png PNG24
data\Pics/grey16.png Game/Data/Pics/Grey16.png PNG24 0.5%
data\pics\half.png Game/Data/Pics/Half.png PNG24
data\pics\INTER.png Game/Data/Pics/Inter.png PNG24
data\old.bmp Game/Data/Old.BMP PNG24
data\PAL8.BMP Game/Data/Pal8.bmp PNG24
data\rgb565.bmp Game/Data/Rgb565.bmp PNG24 0.5%
data\alpha32.BMP Game/Data/Alpha32.bmp PNG32
data\photo.jpg Game/Data/Photo.JPG PNG24
data\grey.JPEG Game/Data/Grey.jpeg PNG24
data\prog.jpg Game/Data/Prog.jpg PNG24
CASES

# The ARGB picture keeps its alpha.
"$tool" --game Game 'data\two.ARGB' argb.png > /dev/null || fail "argb exited $?"
[ "$(convert argb.png -format '%[pixel:p{0,0}] %[pixel:p{1,0}]' info:)" = "srgba(16,32,48,0.501961) srgba(255,0,0,1)" ] ||
  fail "argb pixels: $(convert argb.png -format '%[pixel:p{0,0}] %[pixel:p{1,0}]' info:)"

# ... and the plain 32-bit bitmap comes out opaque.
"$tool" --game Game 'data\PLAIN32.bmp' plain32.png > /dev/null || fail "plain32 exited $?"
[ "$(convert plain32.png -format '%[channels] %[pixel:p{0,0}] %[pixel:p{1,0}]' info:)" = "srgb srgb(16,32,48) srgb(255,0,0)" ] ||
  fail "plain32 pixels: $(convert plain32.png -format '%[channels] %[pixel:p{0,0}] %[pixel:p{1,0}]' info:)"

# The game folder is where names start from, wherever the tool is started.
(cd / && "$tool" --game "$work/Game" 'data\pics\grad.png' "$work/fromroot.png" > /dev/null) || fail "run from / exited $?"
[ -f fromroot.png ] || fail "run from / wrote nothing"
# A host path names the file where it stands.
"$tool" --game Game "$work/Game/Data/Pics/Grad.PNG" host.png > /dev/null || fail "host path exited $?"
cmp -s host.png fromroot.png || fail "the host path gave another picture"

for request in 'data\missing.png' 'data\note.txt' 'data\cut.png' 'nothing\at\all.png'; do
  rm -f out.png
  msg=$("$tool" --game Game "$request" out.png 2>&1 >/dev/null)
  rc=$?
  [ "$rc" -ne 0 ] || fail "$request succeeded"
  [ -n "$msg" ] || fail "$request gave no reason"
  [ ! -e out.png ] && [ ! -e out.png.part ] || fail "$request left a file"
done
"$tool" > /dev/null 2>&1 && fail "no arguments succeeded"
echo ok
