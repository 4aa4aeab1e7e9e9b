#!/usr/bin/env bash
# The player's headless scenario runner on a copy of the sample game (its calendar starts in
# month 4 of 1440): a short script issues a calendar command and quits; the run ends 0 by the
# quit, prints the variables asked for, writes its shot and a trace that two runs repeat byte
# for byte. Bad input lines, a wait that never holds and a game folder that cannot be used end
# with 2, an empty game folder with 3.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

game="$work/game"
"$build/tools/sample-game/ksb-make-sample" "$game" >/dev/null || fail "ksb-make-sample"
"$q8" map "$source/tools/sample-game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"
printf 'START:\ncmd 0x1206\ncmd 0xE000 100\ncmd 0x1206\ncmd 0x1201\n' >"$work/main.q8s"
"$q8" asm "$work/main.q8s" "$game/data/main.q8" || fail "ksb-q8 asm"

cat >"$work/input.txt" <<'IN'
# the focus is given at frame 0; the keys are only there to be taken
0 key Return down
+1 key Return up
wait room 1
+1 shot first
IN
# The folders of the shots and of the trace are made when missing.
for n in 1 2; do
  out=$(timeout 60 "$player" --headless --game "$game" --input "$work/input.txt" --shots "$work/shots$n" \
        --trace "$work/traces/$n/trace$n.txt" --print-var '$Season' --print-var '$MonthDays' 2>"$work/err$n.txt")
  rc=$?
  [ "$rc" -eq 0 ] || fail "run $n exited $rc: $(cat "$work/err$n.txt")"
done
[ "$out" = "\$Season=0
\$MonthDays=30" ] || fail "printed: $out"
grep -q ' cmd 100 0$' "$work/traces/1/trace1.txt" || fail "no command in the trace: $(cat "$work/traces/1/trace1.txt")"
grep -q ' set \$Season 0$' "$work/traces/1/trace1.txt" || fail "no write in the trace: $(cat "$work/traces/1/trace1.txt")"
grep -q ' end quit$' "$work/traces/1/trace1.txt" || fail "no quit in the trace: $(cat "$work/traces/1/trace1.txt")"
cmp -s "$work/traces/1/trace1.txt" "$work/traces/2/trace2.txt" || fail "two runs differ"
[ -s "$work/shots1/first.png" ] || fail "no shot"
cmp -s "$work/shots1/first.png" "$work/shots2/first.png" || fail "two runs shot differently"

# Bad input and a wait that never holds: 2 with the line.
printf '0 jump\n' >"$work/bad.txt"
msg=$(timeout 60 "$player" --headless --game "$game" --input "$work/bad.txt" 2>&1)
[ $? -eq 2 ] || fail "a bad line did not exit 2"
case "$msg" in *"line 1:"*) ;; *) fail "no line number: $msg" ;; esac
printf 'wait idle 50 2\n' >"$work/never.txt"
msg=$(timeout 60 "$player" --headless --game "$game" --input "$work/never.txt" 2>&1)
[ $? -eq 2 ] || fail "a wait that never held did not exit 2"
case "$msg" in *"line 1:"*) ;; *) fail "no line number: $msg" ;; esac

# Key names with a blank, and modifiers held across lines: Left Alt with Return switches to
# full screen.
printf '0 key Left Alt down\n+1 tap Return\n+2 key Left Alt up\n+2 close\n' >"$work/alt.txt"
out=$(timeout 60 "$player" --headless --game "$game" --input "$work/alt.txt" --report 2>&1)
[ $? -eq 0 ] || fail "Alt+Enter run: $out"
case "$out" in *"windowed 0"*) ;; *) fail "Alt+Enter did not switch: $out" ;; esac

# A game folder that cannot be used: 2, with the reason.
mkdir -p "$work/locked/inner"
chmod 000 "$work/locked"
for c in "$work/missing|No such file or directory" "$work/game/game.ini|not a folder"; do
  IFS='|' read -r dir why <<<"$c"
  msg=$(timeout 60 "$player" --headless --frames 2 --game "$dir" 2>&1)
  [ $? -eq 2 ] || fail "the game folder $dir did not exit 2"
  [ "$msg" = "ksb-player: the game folder \"$dir\" cannot be used: $why" ] || fail "for $dir: $msg"
done
if [ "$(id -u)" != 0 ]; then
  msg=$(timeout 60 "$player" --headless --frames 2 --game "$work/locked/inner" 2>&1)
  case "$msg" in *"cannot be used: Permission denied"*) ;; *) fail "an unreachable folder: $msg" ;; esac
fi
chmod 755 "$work/locked"

# An empty game folder fails to start: 3 headless.
mkdir -p "$work/empty"
timeout 60 "$player" --headless --frames 2 --game "$work/empty" >/dev/null 2>&1
[ $? -eq 3 ] || fail "an empty game folder did not exit 3"
echo ok
