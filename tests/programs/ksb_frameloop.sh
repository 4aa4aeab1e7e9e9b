#!/bin/bash
# ksb-frameloop runs the engine's frame loop on an assembled script: play time counts in steps
# of 10 seconds from the first pass after a reset and across the clock's wrap (a clock is decimal
# even with a leading zero), yield mode and pause flags decide when a run returns, quitting stays,
# and a script fault is caught.
set -u
bin="$1/tools/ksb-frameloop"
q8="$1/tools/ksb-q8"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/data"
printf 'size 0 int 8\nsize 1 int 8\n' >"$dir/main.q8v"
# START yields at every command for ever; BAD runs a bad opcode; TWO yields twice and ends
# (a command call yields twice: at its frame and at the call).
printf 'START:\n.top:\ncmd 1\njmp .top\nBAD:\n.byte 0x80\nTWO:\ncmd 1\ncmd 1\n' >"$dir/main.q8s"
"$q8" map "$dir/main.q8v" "$dir/data/main.q8m" || fail "map"
"$q8" asm "$dir/main.q8s" "$dir/data/main.q8" || fail "asm"
printf '[Q8Setting]\r\nName=data\\main.q8\r\nMemName=data\\main.q8m\r\nProduct=Loop\r\n' >"$dir/game.ini"

run() { printf "$1" | "$bin" --game "$dir" 2>/dev/null; }
expect() {
    local got
    got=$(run "$2") || fail "$1: exit $?"
    [ "$got" = "$3" ] || fail "$1: got
$got
expected
$3"
}

expect "play time" 'clock 4294950000\nstart\nredraw\nrun\nclock 4294959999\nredraw\nrun\nclock 4294960000\nredraw\nrun\nclock 02703\nredraw\nrun\nclock 2704\nredraw\nrun\n' \
"run=1 passes=1 steps=1 elapsed=4294950000 play=0 total=0
run=1 passes=1 steps=1 elapsed=4294959999 play=0 total=0
run=1 passes=1 steps=1 elapsed=4294960000 play=10 total=10
run=1 passes=1 steps=1 elapsed=2703 play=10 total=10
run=1 passes=1 steps=1 elapsed=2704 play=20 total=20"

# A restart does not count the clock's time since 0 as play time, but keeps the total.
expect "reset" 'clock 50000\nstart\nredraw\nrun\nclock 60000\nredraw\nrun\nreset\nstart\nclock 900000\nredraw\nrun\n' \
"run=1 passes=1 steps=1 elapsed=50000 play=0 total=0
run=1 passes=1 steps=1 elapsed=60000 play=10 total=10
run=1 passes=1 steps=1 elapsed=900000 play=0 total=10"

# Paused time is not counted; two pauses need two resumes; resuming an unset flag does nothing.
expect "pauses" 'clock 1000\nstart\nredraw\nrun\npause 0\npause 2\nclock 30000\nrun\nresume 0\nresume 3\nrun\nresume 2\nclock 40999\nredraw\nrun\nclock 41000\nredraw\nrun\n' \
"run=1 passes=1 steps=1 elapsed=1000 play=0 total=0
run=1 passes=1 steps=0 elapsed=1000 play=0 total=0
run=1 passes=1 steps=0 elapsed=1000 play=0 total=0
run=1 passes=1 steps=1 elapsed=11999 play=10 total=10
run=1 passes=1 steps=1 elapsed=12000 play=10 total=10"

# Yield on without anything to present spins; a leave request made between runs does not help,
# as each run clears it before its first pass; yield off runs until the thread ends, even with a
# redraw pending; a pause flag returns whatever the yield mode.
expect "yield" 'start\nrun\nleave\nrun\nreset\nstart TWO\nyield 0\nredraw\nrun\nreset\nstart\nyield 0\npause 3\nrun\n' \
"run=spin passes=10000 steps=10000 elapsed=0 play=0 total=0
run=spin passes=10000 steps=10000 elapsed=0 play=0 total=0
run=0 passes=5 steps=5 elapsed=0 play=0 total=0
run=1 passes=1 steps=0 elapsed=0 play=0 total=0"

# A blocking task holds the thread while it runs, and for the pass after its last step.
expect "blocking task" 'start TWO\ntask 0xC001 3\nyield 0\nrun\n' \
"run=0 passes=8 steps=5 elapsed=0 play=0 total=0"

# Quit returns at once and stays; a restart request starts the script again.
expect "quit" 'start\nquit\nrun\nrun\n' \
"run=0 passes=0 steps=0 elapsed=0 play=0 total=0
run=0 passes=0 steps=0 elapsed=0 play=0 total=0"
expect "restart" 'start TWO\nrestart\nrun\n' \
"run=1 passes=1 steps=1 elapsed=0 play=0 total=0"

# A script fault is caught: its code, then a false run; the game then quits.
expect "fault" 'start BAD\nrun\nrun\n' \
"error 1002
run=0 passes=1 steps=1 elapsed=0 play=0 total=0
run=0 passes=0 steps=0 elapsed=0 play=0 total=0"
expect "start failure" 'start\nstart\n' "error 1008"

printf 'start\nfly\n' | "$bin" --game "$dir" >/dev/null 2>&1
[ $? = 2 ] || fail "an unknown command must exit 2"
rm "$dir/data/main.q8m"
printf 'run\n' | "$bin" --game "$dir" >/dev/null 2>&1
[ $? = 1 ] || fail "a missing variable map must exit 1"
echo OK
