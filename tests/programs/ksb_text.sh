#!/bin/bash
# ksb-text renders Japanese and ASCII into a PNG sized to the text, and refuses bad input.
set -u
bin="$1/tools/ksb-text"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bin" --size 24 "あいAB" "$out/a.png" || fail "plain render"
size=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('>II', d[16:24]), d[25])" "$out/a.png")
[ "$size" = "72 24 6" ] || fail "expected 72x24 RGBA, got $size"
"$bin" --size 24 --edge --shadow "あ" "$out/b.png" || fail "edge and shadow"
size=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('>II', d[16:24]))" "$out/b.png")
[ "$size" = "29 29" ] || fail "expected 29x29 with edge and shadow, got $size"
"$bin" --bold --italic --edge --shadow --colour 0xFFFFE080 --edge-colour 0xFF000080 --shadow-colour 0x80000000 \
    "漢字" "$out/c.png" || fail "all options"

for args in "--size 0 x $out/d.png" "--colour red x $out/d.png" "--nope x $out/d.png" "onlytext" "x /nonexistent/dir/x.png"; do
    # shellcheck disable=SC2086
    if "$bin" $args 2>"$out/err"; then fail "accepted: $args"; fi
    [ -s "$out/err" ] || fail "no reason given for: $args"
done
echo OK
