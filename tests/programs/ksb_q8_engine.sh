#!/bin/bash
# ksb-q8 engine runs the player headless on a game folder: a program starts a second thread,
# switches to it, formats and compares strings and sends a screen command, all in the first
# frame (nothing asks for the picture to be presented), and the trace, report (its stack that of
# slot 0, not the current thread) and state come out exactly; errors, quitting, spinning and
# usage exit as documented.
set -u
q8="$1/tools/ksb-q8"
dir=$(mktemp -d)
export KSB_LOCK_DIR=$(mktemp -d)
trap 'rm -rf "$dir" "$KSB_LOCK_DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/data"
printf 'size 0 int 2\nsize 0 bool 0\nsize 0 str 3\n' >"$dir/main.q8v"
cat >"$dir/main.q8s" <<'SRC'
START:
    int 9
    cmd 0x1202 "Engine"
    cmd 0x1701 1 "data\\main.q8" "SECOND" 2
    cmd 0x1703 1
.w:
    cmd 0x1692
    jmp .w
SECOND:
    cmd 0x1806 var 0 str 0 42 "%05d"
    cmd 0x1809 var 0 str 1 "%d-%d" 7 8
    cmd 0x1802 var 0 str 1 "7-9"
    cmd 0xE000 3 4
SRC
"$q8" map "$dir/main.q8v" "$dir/data/main.q8m" || fail "map"
"$q8" asm "$dir/main.q8s" "$dir/data/main.q8" || fail "asm"
printf '[Q8Setting]\r\nName=data\\main.q8\r\nMemName=data\\main.q8m\r\nProduct=Q8\r\n' >"$dir/game.ini"

got=$("$q8" engine "$dir" --trace --state --shot "$dir/shot.png") || fail "engine: exit $?"
expected='1 call 0x1202 argc 1 "Engine"
1 call 0x1701 argc 4 1 "data\\main.q8" "SECOND" 2
1 call 0x1703 argc 1 1
1 call 0x1806 argc 3 var 0 str 0 42 "%05d"
1 call 0x1809 argc 4 var 0 str 1 "%d-%d" 7 8
1 call 0x1802 argc 2 var 0 str 1 "7-9"
1 call 0xe000 argc 2 3 4
1 game-message 99 3 4 0
status ended
steps 2
stack 3
result -1
selete 0
var 0 int 0 0
var 0 int 1 0
var 0 str 0 "０００４２"
var 0 str 1 "7-8"
var 0 str 2 ""
core result=-1 selete=0 title="Engine" cursor=1 yield=1 record=0 stock=0 submenu=0 actor=0 waitmask=0x0002
thread 0 current=0 ended=0 hold=0 stack=3 script="data\\main.q8"
thread 1 current=1 ended=1 hold=0 stack=2 script="data\\main.q8"
task 0x0006
task 0x000a
task 0x000b
task 0x000c
task 0x000d
frame 0 current=1 visible=63 blend=0 depth=200 doc=""
frame 1 current=0 visible=63 blend=0 depth=200 doc=""
frame 2 current=0 visible=63 blend=0 depth=200 doc=""
frame 3 current=0 visible=63 blend=0 depth=200 doc=""
frame 4 current=0 visible=63 blend=0 depth=200 doc=""
frame 5 current=0 visible=63 blend=0 depth=200 doc=""
frame 6 current=0 visible=63 blend=0 depth=200 doc=""
frame 7 current=0 visible=63 blend=0 depth=200 doc=""
menu units=0 default=-1 cancel=-1 selete=0
bgcenter blend=255 offset=0,0
stage offset=0,0 base=0 tone=0
bgm name="" playing=0 volume=127
movie active=0 x=0 y=0 w=-1 h=-1
screenfade state=3 opacity=0'
[ "$got" = "$expected" ] || fail "program: got
$got
expected
$expected"
[ "$(head -c 8 "$dir/shot.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "the shot is no PNG"

# Text in a frame: its state line holds its codes and text; the picture shows it.
cat >"$dir/text.q8s" <<'SRC'
START:
    cmd 0x1011 20 300 620 460
    cmd 0x1021
    cmd 0x1006 8 4
    msg "Hello"
    cmd 0x1020 1
SRC
"$q8" asm "$dir/text.q8s" "$dir/data/main.q8" || fail "asm text"
got=$("$q8" engine "$dir" --state --shot "$dir/text.png") || fail "text: exit $?"
grep -qxF 'frame 0 current=0 visible=63 blend=255 depth=200 doc="\\y\u0004\\x\u0008Hello"' <<<"$got" || fail "text: $got"
grep -qxF 'frame 1 current=1 visible=63 blend=0 depth=200 doc=""' <<<"$got" || fail "text current: $got"

# Frames run out: still running, the report without the trace.
printf 'START:\n.w:\ncmd 0x1206\njmp .w\n' >"$dir/idle.q8s"
"$q8" asm "$dir/idle.q8s" "$dir/data/main.q8" || fail "asm idle"
got=$("$q8" engine "$dir" --frames 3 --click 2) || fail "frames: exit $?"
[ "$(head -2 <<<"$got")" = "status running
steps 3" ] || fail "frames: $got"

# A thread that cannot start is a thrown error: its code, exit 1.
printf 'START:\ncmd 0x1701 1 "data\\\\main.q8" "NOWHERE" 0\n' >"$dir/bad.q8s"
"$q8" asm "$dir/bad.q8s" "$dir/data/main.q8" || fail "asm bad"
got=$("$q8" engine "$dir" 2>/dev/null)
[ $? = 1 ] || fail "an error must exit 1"
[ "$(head -2 <<<"$got")" = "status error 0x1008
steps 1" ] || fail "error: $got"

# A code file without bytecode is damaged: the player shows its box and ends with 3, the tool
# with 2 (no script started).
printf 'START:\n' >"$dir/empty.q8s"
"$q8" asm "$dir/empty.q8s" "$dir/data/main.q8" || fail "asm empty"
msg=$("$1/src/game/ksb-player" --headless --frames 5 --game "$dir" 2>&1)
[ $? = 3 ] || fail "the player on an empty code file must exit 3: $msg"
grep -q 'error 1008' <<<"$msg" || fail "no box for the empty code file: $msg"
"$q8" engine "$dir" >/dev/null 2>&1
[ $? = 2 ] || fail "ksb-q8 engine on an empty code file must exit 2"

# Quitting, and a frame that never ends once yielding is off.
printf 'START:\ncmd 0x1201\n.w:\ncmd 0x1692\njmp .w\n' >"$dir/quit.q8s"
"$q8" asm "$dir/quit.q8s" "$dir/data/main.q8" || fail "asm quit"
got=$("$q8" engine "$dir") || fail "quit: exit $?"
# The frame of the call is still presented, and it is the last, as in the player.
[ "$(head -2 <<<"$got")" = "status quit
steps 1" ] || fail "quit: $got"
printf 'START:\ncmd 0x1207\n.w:\ncmd 0x1692\njmp .w\n' >"$dir/spin.q8s"
"$q8" asm "$dir/spin.q8s" "$dir/data/main.q8" || fail "asm spin"
got=$("$q8" engine "$dir")
[ $? = 3 ] || fail "a spinning frame must exit 3"
[ "$(head -1 <<<"$got")" = "status budget" ] || fail "spin: $got"

"$q8" engine >/dev/null 2>&1
[ $? = 2 ] || fail "no folder must exit 2"
"$q8" engine "$dir" --frames >/dev/null 2>&1
[ $? = 2 ] || fail "--frames without a count must exit 2"
rm "$dir/data/main.q8"
"$q8" engine "$dir" >/dev/null 2>&1
[ $? = 2 ] || fail "a missing code file must exit 2"
echo OK
