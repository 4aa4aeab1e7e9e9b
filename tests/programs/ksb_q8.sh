#!/bin/bash
# ksb-q8 assembles a source with named variables, its disassembly assembles back to the same
# bytes, maps come out as laid down, and source errors name their line; run reports a thread's
# events and variables exactly.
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
# run: a game folder with two code files and a map; the report compared as text.
game="$dir/game"
mkdir -p "$game/scr"
cat >"$dir/r.q8v" <<'SRC'
size 0 int 4
size 0 bool 2
size 0 str 1
size 1 int 1
size 2 int 1
name $i 0 int 0
name $s 0 int 1
name $far 0 int 2
name $rnd 0 int 3
name $flag 0 bool 1
name $back 2 int 0
SRC
cat >"$dir/r.q8s" <<'SRC'
; a loop, a call, a far call into another file and back, operators and read points
START:
    var $i
    int 0
    set
    drop
.top:
    var $i
    int 4
    lt
    jz .out
    var $s
    var $i
    add=
    drop
    var $i
    int 1
    add=
    drop
    jmp .top
.out:
    gosub twice
    str "scr/b.q8"
    str "far"
    fgosub
    var $flag
    int -7
    int 3
    mod
    set
    drop
    var 1 int 0
    int 1
    int 31
    shl
    int -1
    div
    set
    drop
    var $rnd
    var 0 int -10001
    int 100
    mod
    set
    drop
    str "nowhere"
    ngosub
    rp 1
    rp0 2
    rp1 3
    msg "done \"ok\""
    cmd 0x1188 -3 "é" var 0 int 2
    var 0 int -2
    int 9
    set
    drop
    trace "end"
    var $far
    var 0 int -10002
    set
    drop
twice:              ; also reached at the end: its ret is the outermost one
    var $s
    int 2
    mul=
    drop
    ret
SRC
cat >"$dir/rb.q8s" <<'SRC'
far:
    var $back
    var 0 int -10002
    set
    drop
    str "scr/none.q8"
    str "x"
    fjmp
    ret
SRC
"$bin" asm "$dir/r.q8s" "$game/scr/a.q8" --map "$dir/r.q8v" || fail "asm a"
"$bin" asm "$dir/rb.q8s" "$game/scr/b.q8" --map "$dir/r.q8v" || fail "asm b"
"$bin" map "$dir/r.q8v" "$game/scr/m.q8m" || fail "map m"
printf 'size 0 int 1\n' >"$dir/n.q8v"
"$bin" map "$dir/n.q8v" "$game/scr/n.q8m" || fail "map n"
printf 'msg "zero"\nSTART: msg "start"\n' >"$dir/c.q8s"   # START is not at offset 0
printf 'START:\n int 1\n int 0\n div\n' >"$dir/e.q8s"
printf 'START: rp0 1\n.l: jmp .l\n' >"$dir/l.q8s"
printf 'START: call 9\n' >"$dir/f.q8s"                  # a call without its frame
for f in c e l f; do "$bin" asm "$dir/$f.q8s" "$game/scr/$f.q8" || fail "asm $f"; done

# expect EXIT ARGS... with the report on stdin: runs in the game folder's parent.
expect() {
    local want_exit=$1 want got code
    shift
    want=$(cat)
    got=$(cd "$dir" && "$bin" run "$@" 2>"$dir/stderr")
    code=$?
    [ "$code" = "$want_exit" ] || fail "run $*: exit $code, expected $want_exit ($(cat "$dir/stderr"))"
    [ "$got" = "$want" ] || fail "run $*: report differs:
$(diff <(echo "$want") <(echo "$got"))"
}

# Seed 4357's first output is 0xAAE64AC3, whose absolute value as int32 is 1427748157 (57 mod 100).
# The clock reads 16 ms a step from 0: the far call runs in step 1, the end in step 6.
expect 0 'scr\a.q8' 'scr\m.q8m' --game game --trace <<'OUT'
1 error-box 0x1000 "scr/none.q8 : x"
1 error-box 0x100d "scr\\a.q8 : nowhere"
1 read-point 1 snapshot 0
1 read-point 2 snapshot 1
2 read-point 3 snapshot 1
3 msg "done \"ok\""
5 call 0x1188 argc 3 -3 "é" var 0 int 2
6 trace "end"
status ended
steps 6
stack 0
result 0
selete 9
var 0 int 0 4
var 0 int 1 24
var 0 int 2 80
var 0 int 3 57
var 0 bool 0 0
var 0 bool 1 1
var 0 str 0 ""
var 1 int 0 -2147483648
var 2 int 0 0
OUT
# StockRequest 2: no read point yields; seed 1's first output 0xD3F6B9E5 gives 738805275.
expect 0 scr/a.q8 scr/m.q8m --game game --trace --stock 2 --seed 1 <<'OUT'
1 error-box 0x1000 "scr/none.q8 : x"
1 error-box 0x100d "scr/a.q8 : nowhere"
1 read-point 1 snapshot 0
1 read-point 2 snapshot 0
1 read-point 3 snapshot 0
1 msg "done \"ok\""
3 call 0x1188 argc 3 -3 "é" var 0 int 2
4 trace "end"
status ended
steps 4
stack 0
result 0
selete 9
var 0 int 0 4
var 0 int 1 24
var 0 int 2 48
var 0 int 3 75
var 0 bool 0 0
var 0 bool 1 1
var 0 str 0 ""
var 1 int 0 -2147483648
var 2 int 0 0
OUT
# StockRequest 1 yields at 0x22 only; out of steps the thread is still running.
expect 0 scr/a.q8 scr/m.q8m --game game --stock 1 --steps 2 --trace <<'OUT'
1 error-box 0x1000 "scr/none.q8 : x"
1 error-box 0x100d "scr/a.q8 : nowhere"
1 read-point 1 snapshot 0
1 read-point 2 snapshot 0
1 read-point 3 snapshot 1
2 msg "done \"ok\""
status running
steps 2
stack 2
result 0
selete 0
var 0 int 0 4
var 0 int 1 12
var 0 int 2 0
var 0 int 3 57
var 0 bool 0 0
var 0 bool 1 1
var 0 str 0 ""
var 1 int 0 -2147483648
var 2 int 0 0
OUT
expect 0 game/scr/c.q8 game/scr/n.q8m --trace <<'OUT'
1 msg "start"
status ended
steps 2
stack 2
result 0
selete 0
var 0 int 0 0
OUT
# A missing label runs the file from offset 0.
expect 0 game/scr/c.q8 game/scr/n.q8m --trace --label none <<'OUT'
1 msg "zero"
2 msg "start"
status ended
steps 3
stack 2
result 0
selete 0
var 0 int 0 0
OUT
expect 0 game/scr/c.q8 game/scr/n.q8m --steps 0 <<'OUT'
status running
steps 0
stack 2
result 0
selete 0
var 0 int 0 0
OUT
expect 1 game/scr/e.q8 game/scr/n.q8m <<'OUT'
status error 0x1002
steps 1
stack 2
result 0
selete 0
var 0 int 0 0
OUT
grep -q "1002" "$dir/stderr" || fail "error text: $(cat "$dir/stderr")"
expect 1 game/scr/f.q8 game/scr/n.q8m --trace <<'OUT'
status error 0x1002
steps 1
stack 2
result 0
selete 0
var 0 int 0 0
OUT
# The endless loop after the read point's yield runs out of its opcodes in step 2.
expect 3 game/scr/l.q8 game/scr/n.q8m --max-ops 100 --trace <<'OUT'
1 read-point 1 snapshot 1
status budget
steps 2
stack 2
result 0
selete 0
var 0 int 0 0
OUT

# Usage errors and files that do not load: exit 2, no report.
for args in "run" "run game/scr/c.q8" "run a b c" "run game/scr/c.q8 game/scr/n.q8m --steps" \
    "run game/scr/c.q8 game/scr/n.q8m --steps -1" "run game/scr/c.q8 game/scr/n.q8m --max-ops x" \
    "run game/scr/c.q8 game/scr/n.q8m --seed 4294967296" "run game/scr/c.q8 game/scr/n.q8m --bogus" \
    "run game/scr/none.q8 game/scr/n.q8m" "run game/scr/c.q8 game/scr/none.q8m" \
    "run game/scr/c.q8 game/scr/c.q8" "run scr/c.q8 scr/n.q8m --game nowhere"; do
    # shellcheck disable=SC2086
    out=$(cd "$dir" && "$bin" $args 2>/dev/null)
    [ $? = 2 ] || fail "expected exit 2 for: $args"
    [ -z "$out" ] || fail "report printed for: $args"
done
echo OK
