#!/bin/bash
# ksb-textlayout prints the layout of the line-breaking table exactly, reads raw UTF-16LE,
# measures the log, writes a picture, and refuses bad command lines with exit code 2.
set -u
bin="$1/tools/ksb-textlayout"
src="$2"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
run() { "$bin" --font "$font" --area 24,320,264,456 "$@"; }
# The line of the last placed character.
last() { run "$@" | grep '^[0-9]' | tail -n 1 | cut -d' ' -f3-; }

a8="ああああああああ"
check() {
    local want="$1"; shift
    local got
    got=$(last "$@")
    [ "$got" = "$want" ] || fail "$* gave '$got', wanted '$want'"
}
check "0 42" "${a8}い"
check "192 9" "${a8}、"
check "216 9" "${a8}、。"
check "0 42" "${a8}、っ"
check "192 9" "${a8}っ"
check "192 9" "あああああああ「あ"
check "0 42" "${a8}"'\n'"い"
check "0 25" "${a8}"'\s(12)、\n'"い"
check "24 42" '\t(「)「ああああああああ'
check "24 9" $'\u3000'"あ"
check "12 9" --half-space $'\u3000'"あ"
check "24 9" "abａ"

# Exact form: one line per unit across sources, ruby after its character, the pen last.
got=$(run 'a\r(か)' '漢\x')
want=$'0 U+0061 0 9\n1 U+6F22 12 9\nruby 22 0 か\npen 36 9 lines 0 consumed 7/9'
[ "$got" = "$want" ] || fail "exact output: $got"
got=$(run --size 12 --ls 200 --lh 100 'ab')
[ "$got" = $'0 U+0061 0 0\n1 U+0062 12 0\npen 24 0 lines 0 consumed 2/2' ] || fail "sizes: $got"

# Raw UTF-16LE: a byte-order mark is a character; a surrogate pair gives two lines.
printf '\xff\xfe\x3d\xd8\x00\xde' >"$out/in.bin"
got=$(run --in "$out/in.bin")
[ "$got" = $'0 U+FEFF 0 9\n1 U+D83D 24 9\n2 U+DE00 48 9\npen 72 9 lines 0 consumed 3/3' ] || fail "raw units: $got"

# The log measures: 11 characters in a 240-wide log give one line end after the 8th.
got=$("$bin" --font "$font" --log --area 16,16,256,448 "あああああああああああ")
[ "$got" = "line 0 16" ] || fail "log index: $got"

run --png "$out/a.png" '\r(かん)漢字\a\g\k(FF0000)てすと' >/dev/null || fail "png"
size=$(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(); print(*struct.unpack('>II', d[16:24]))" "$out/a.png")
[ "$size" = "240 136" ] || fail "png size $size"

# Headless screenshot: three lines with ruby, outline, shadow and a colour change, byte for byte
# (regenerate as tests/data/README.md says when the renderer changes on purpose).
run_shot() {
    "$bin" --font "$font" --area 0,0,320,120 --png "$1" \
        '\r(かん-じ)漢字にルビを振る\n\g\k(000080)縁取りの文字\G\n\k(606060)\c(00FFFF)色を変えた影付きの文字' >/dev/null
}
run_shot "$out/shot.png" || fail "screenshot"
cmp -s "$out/shot.png" "$src/tests/data/text/layout.png" || fail "screenshot differs from tests/data/text/layout.png"

printf 'abc' >"$out/odd.bin"
for args in "--in $out/odd.bin" "--size" "--size x a" "--area 1,2,3 a" "--nope a" "" "--in /nonexistent/file"; do
    # shellcheck disable=SC2086
    "$bin" --font "$font" $args >/dev/null 2>&1
    [ $? = 2 ] || fail "not exit 2: $args"
done
"$bin" --font /nonexistent/font.ttf a >/dev/null 2>&1
[ $? = 1 ] || fail "missing font not exit 1"
"$bin" --font "$font" --area 0,0,0,0 --png "$out/b.png" a >/dev/null 2>&1
[ $? = 1 ] || fail "empty area png not exit 1"
"$bin" --font "$font" --size -5 --ls -100 --area 5,5,5,5 a >/dev/null || fail "negative values refused"
echo OK
