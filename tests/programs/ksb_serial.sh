#!/bin/bash
# ksb-serial writes the save format's examples byte for byte, reads them back, and fails a cut
# or mismatched record with exit 1 and the error's offset, a bad command line with exit 2.
set -u
bin="$1/tools/ksb-serial"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

encodes() {  # expected bytes, then items
    local want=$1
    shift
    local got
    got=$("$bin" encode "$@") || fail "encode $* exited $?"
    [ "$got" = "$want" ] || fail "encode $*: got '$got', want '$want'"
}
decodes() {  # hex, expected output (lines joined by |), then types
    local hex=$1 want=$2
    shift 2
    local got
    got=$("$bin" decode "$hex" "$@" | paste -sd'|') || fail "decode $hex $* exited nonzero"
    [ "$got" = "$want" ] || fail "decode $hex $*: got '$got', want '$want'"
}

encodes "7f" compact:127
encodes "80 80 00 00 00" compact:128
encodes "82" compact:-126
encodes "80 81 ff ff ff" compact:-127
encodes "00 00 00 00" wstr:
encodes "03 00 00 00 67 07 6a 09 6d 0b" wstr:abc
encodes "11 22 33 00" colour:0x80112233
encodes "05" flags:1,0,1,0,0,0,0,0
encodes "67 00" mark:gDoc
encodes "00 00 00 00 00 00 f8 3f 02 00 00 00 aa bb 01 02 ff fe ff" double:1.5 sized:aabb bytes:0102 u8:255 i16:-2
encodes ""
encodes "02 00 00 00 41 dd 06 e5" wstr:😀

decodes "81" "compact -127|rest 0" compact
decodes "80 7f 00 00 00" "compact 127|rest 0" compact
decodes "03000000 67076a096d0b" 'wstr "abc"|rest 0' wstr
decodes "ffffffff 00" 'wstr ""|rest 1' wstr
decodes "11 22 33 00" "colour 0xff112233|rest 0" colour
decodes "05" "flags 0x05|rest 0" flags
decodes "67 00 07 67 00" 'mark "g"|u8 7|mark "g"|rest 0' mark:gDoc u8 mark:gMemory
decodes "0000000000000840 ff fe ff" "double 3|i8 -1|u16 65534|rest 0" double i8 u16
# Quotes, a control unit, a lone surrogate and a pair (scrambled by hand).
decodes "02000000 26056207 02000000 050506df ff" 'wstr "\"\\"|wstr "\u0001\ud800"|rest 1' wstr wstr
decodes "02 00 00 00 41 dd 06 e5" 'wstr "😀"|rest 0' wstr

# Damage: exit 1 with the error and its offset on stderr.
damaged() {  # hex, text expected on stderr, then types
    local hex=$1 want=$2
    shift 2
    "$bin" decode "$hex" "$@" >"$out/o" 2>"$out/e"
    local rc=$?
    [ $rc = 1 ] || fail "decode $hex $*: exit $rc, want 1"
    grep -qF "$want" "$out/e" || fail "decode $hex $*: stderr '$(cat "$out/e")' lacks '$want'"
}
damaged "67 00" "Thread at 0x0: mark 0x0067 found, 0x0054 wanted" mark:Thread
damaged "07 06 00 00 00 01 02 03" "at 0x5: 12 bytes wanted, 3 left" u8 wstr
damaged "ff ff ff 7f 01 02 03 04 05 06" "at 0x4: 4294967294 bytes wanted, 6 left" wstr
damaged "80 01 02" "at 0x1: 4 bytes wanted, 2 left" compact
damaged "00 00 00 00 00 00 f8 7f" "not a finite number" double
damaged "01" "4294967295 bytes wanted, 1 left" bytes:4294967295
# What was read before the damage is still printed.
"$bin" decode "05 67" u8 u16 >"$out/o" 2>/dev/null
[ "$(cat "$out/o")" = "u8 5" ] || fail "lines before the damage: $(cat "$out/o")"

# Usage: exit 2 with a reason.
for args in "" "encode u8:256" "encode i8:x" "encode flags:1,0,1,0,1,0,1,0,1" "encode colour:0x123" \
    "encode nothing" "decode 0g u8" "decode 00 int" "decode 000 u8" "frobnicate"; do
    # shellcheck disable=SC2086
    "$bin" $args >/dev/null 2>"$out/e"
    rc=$?
    [ $rc = 2 ] || fail "'$args': exit $rc, want 2"
    [ -s "$out/e" ] || fail "'$args': no reason given"
done
echo OK
