#!/bin/bash
# ksb-q8 assembles a source with named variables, its disassembly assembles back to the same
# bytes, maps come out as laid down, and source errors name their line.
set -u
bin="$1/tools/ksb-q8"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat >"$dir/a.q8v" <<'SRC'
.head "map"
name $flag 0 bool 5 7
name "@RAND" 2 int -10001
init 0 int 0 1 1
SRC
cat >"$dir/a.q8s" <<'SRC'
; a small script
start:
    msg "abc"
    rp 2
    gosub "開始"
    cmd 0x1188 12 "x" $flag @RAND
    mark auto
    jz .skip
    block "é"
.skip:
    jmp start
"開始": ret
SRC
"$bin" asm "$dir/a.q8s" "$dir/a.q8" --map "$dir/a.q8v" || fail "asm"
[ "$(head -c 8 "$dir/a.q8")" = "Q8CD0461" ] || fail "magic"
# msg "abc" opens the bytecode, right after the second ESC.
[ "$(od -An -tx1 -j 60 -N 11 "$dir/a.q8" | tr -d ' \n')" = "010300000067076a096d0b" ] ||
    fail "msg bytes: $(od -An -tx1 "$dir/a.q8")"
"$bin" dis "$dir/a.q8" >"$dir/b.q8s" || fail "dis"
grep -q '^    gosub "開始"  ; 16$' "$dir/b.q8s" || fail "gosub line: $(cat "$dir/b.q8s")"
grep -q '^    var 0 bool 5  ; 39$' "$dir/b.q8s" || fail "named variable: $(cat "$dir/b.q8s")"
"$bin" asm "$dir/b.q8s" "$dir/b.q8" || fail "asm of the disassembly"
cmp -s "$dir/a.q8" "$dir/b.q8" || fail "round trip differs"

"$bin" map "$dir/a.q8v" "$dir/a.q8m" || fail "map"
expected="51384d4d303436316d61701b"                 # "Q8MM" "046" '1' "map" ESC
expected+="020000000000000006000000010000000000000000000000" # area 0: INT 2/0, BOOL 6/1, STR 0/0
[ "$(od -An -tx1 -N 36 "$dir/a.q8m" | tr -d ' \n')" = "$expected" ] ||
    fail "map head: $(od -An -tx1 -N 36 "$dir/a.q8m")"
# 84 bytes of sizes, two name records of 22, one repeat run of 1 for area 0's INT, eight empty lists.
[ "$(stat -c %s "$dir/a.q8m")" = 172 ] || fail "map size $(stat -c %s "$dir/a.q8m")"

# Source errors: line on stderr, exit 1, no output written.
printf 'int 1\n\njmp nowhere\n' >"$dir/bad.q8s"
err=$("$bin" asm "$dir/bad.q8s" "$dir/bad.q8" 2>&1 >/dev/null)
[ $? = 1 ] || fail "bad source should exit 1"
[[ "$err" == *"bad.q8s:3:"* ]] || fail "error line: $err"
[ ! -e "$dir/bad.q8" ] || fail "output written for a bad source"
printf 'size 0 int 1\nname $x 0 real 1\n' >"$dir/bad.q8v"
err=$("$bin" map "$dir/bad.q8v" "$dir/bad.q8m" 2>&1 >/dev/null)
[ $? = 1 ] && [[ "$err" == *"bad.q8v:2:"* ]] || fail "map error: $err"
err=$("$bin" asm "$dir/a.q8s" "$dir/c.q8" 2>&1 >/dev/null)
[ $? = 1 ] && [[ "$err" == *"a.q8s:6:"* ]] || fail "names without a map: $err"
printf 'Q8CD0462\033' >"$dir/v2.q8"
"$bin" dis "$dir/v2.q8" >/dev/null 2>&1
[ $? = 1 ] || fail "dis of variant 2 should exit 1"

for args in "" "nope" "asm $dir/a.q8s" "map $dir/a.q8v" "dis" "dis a b" "map a b --map c" "asm a b --map"; do
    # shellcheck disable=SC2086
    "$bin" $args 2>/dev/null
    [ $? = 2 ] || fail "expected exit 2 for: $args"
done
echo OK
