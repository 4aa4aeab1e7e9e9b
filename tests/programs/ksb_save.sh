#!/bin/bash
# ksb-save writes slot files through the engine's writer, dumps and scans them, refuses cut
# ones with a reason, and a write killed at any moment leaves the old file or the new one
# whole, never a mix; a leftover temporary file is not taken for a slot.
set -u
bin="$1/tools/ksb-save"
q8="$1/tools/ksb-q8"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/save"
printf '[Q8Setting]\r\nRecordMax=3\r\n' >"$dir/game.ini"

"$bin" write "$dir/save/save02.sav" --snapshot 4 --time 2147483653 --play 70 --count 3 --code1 -2 \
    --code2 9 --subject 'say "hi"' --comment 'back\slash' --third "$(printf 'tab\there')" || fail "write"
got=$("$bin" dump "$dir/save/save02.sav") || fail "dump: exit $?"
expected='magic Q8SV
version 046
marker 1
esc_offset 8
header_size 76
time 2147483653
play_seconds 70
save_count 3
record_code1 -2
record_code2 9
subject "say \"hi\""
comment "back\\slash"
third "tab\u0009here"
snapshot_offset 89
snapshot_size 4
snapshot_first_mark 0x8300'
[ "$got" = "$expected" ] || fail "dump: got
$got"

got=$("$bin" scan --game "$dir") || fail "scan: exit $?"
expected='slot 0 save\save01.sav empty
slot 1 save\save02.sav time=2147483653 play=70 count=3 code1=-2 code2=9 subject="say \"hi\"" comment="back\\slash" third="tab\u0009here"
slot 2 save\save03.sav empty'
[ "$got" = "$expected" ] || fail "scan: got
$got"

# Without "RecordMax" the player's own count of slots, 10.
mkdir -p "$dir/bare"
[ "$("$bin" scan --game "$dir/bare" | wc -l)" = 10 ] || fail "scan of a bare folder: $("$bin" scan --game "$dir/bare")"

# Cut files: exit 1, a reason on stderr, nothing on stdout.
for n in 0 5 8 9 12 30 88; do
    head -c "$n" "$dir/save/save02.sav" >"$dir/cut.sav"
    out=$("$bin" dump "$dir/cut.sav" 2>"$dir/err")
    rc=$?
    [ "$rc" = 1 ] || fail "cut at $n: exit $rc"
    [ -z "$out" ] || fail "cut at $n printed $out"
    [ -s "$dir/err" ] || fail "cut at $n: no reason"
done
"$bin" dump "$dir/missing.sav" 2>/dev/null
[ $? = 2 ] || fail "missing file"
"$bin" frob 2>/dev/null
[ $? = 2 ] || fail "usage"

# Trace: the body of a started game loads primitive by primitive; bytes over are counted, a
# cut body ends with the error; the common file is never written by looking.
mkdir -p "$dir/data"
printf 'size 0 int 2\nsize 1 int 2\n' >"$dir/main.q8v"
printf 'START:\n.top:\ncmd 1\njmp .top\n' >"$dir/main.q8s"
"$q8" map "$dir/main.q8v" "$dir/data/main.q8m" || fail "map"
"$q8" asm "$dir/main.q8s" "$dir/data/main.q8" || fail "asm"
printf '[Q8Setting]\r\nName=data\\main.q8\r\nMemName=data\\main.q8m\r\nRecordMax=3\r\n' >"$dir/game.ini"
"$bin" new "$dir/game.sav" --game "$dir" || fail "new"
got=$("$bin" trace "$dir/game.sav" --game "$dir") || fail "trace: exit $?"
[ "$(echo "$got" | head -3)" = '000000 0 open gCore
000002 1 open gMemory
000004 2 i32 GINT Size 2' ] || fail "trace start: $got"
[ "$(echo "$got" | tail -2)" = '0003cd 1 wstr Title "Q8"
0003d5 0 close gCore' ] || fail "trace end: $got"
# The presentation's records are read by the presentation itself, not skipped.
grep -qx '[0-9a-f]* 1 open gGraphic' <<<"$got" || fail "trace: no gGraphic record"
cp "$dir/game.sav" "$dir/over.sav"
printf 'x' >>"$dir/over.sav"
[ "$("$bin" trace "$dir/over.sav" --game "$dir" | tail -1)" = "trailing 1" ] || fail "trailing"
head -c 100 "$dir/game.sav" >"$dir/cutbody.sav"
got=$("$bin" trace "$dir/cutbody.sav" --game "$dir")
[ $? = 1 ] || fail "cut body: exit"
case "$(echo "$got" | tail -1)" in
'error 100d at '*) ;;
*) fail "cut body: $got" ;;
esac
[ ! -e "$dir/save/save00.sav" ] || fail "the common file was written"

# Killed writes: the slot holds the old or the new file, byte for byte, and scans.
slot="$dir/save/save01.sav"
"$bin" write "$dir/old.sav" --snapshot 4194304 --time 100 --subject old || fail "old"
"$bin" write "$dir/new.sav" --snapshot 4194000 --time 200 --subject new || fail "new"
RANDOM=22
for i in $(seq 1 20); do
    cp "$dir/old.sav" "$slot"
    "$bin" write "$slot" --snapshot 4194000 --time 200 --subject new &
    pid=$!
    sleep "0.0$((RANDOM % 40))"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if cmp -s "$slot" "$dir/old.sav"; then
        :
    elif cmp -s "$slot" "$dir/new.sav"; then
        :
    else
        fail "kill $i: the slot is neither file"
    fi
    "$bin" dump "$slot" >/dev/null || fail "kill $i: dump"
    got=$("$bin" scan --game "$dir" | head -1)
    case "$got" in
    'slot 0 save\save01.sav time=100 '* | 'slot 0 save\save01.sav time=200 '*) ;;
    *) fail "kill $i: scan $got" ;;
    esac
    rm -f "$slot".??????
done
exit 0
