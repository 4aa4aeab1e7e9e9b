#!/usr/bin/env bash
# ksb-screens runs the game object and room on a copy of the sample game with the script
# replaced by a scene: script lines wait for the room, the calendar command writes its
# variables, "print" shows them, shots land in --out; a bad scene line, or a write the store
# refuses, ends with 2 and its number.
set -u
build=$1
source=$2
tool="$build/tools/ksb-screens"
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

game="$work/game"
"$build/tools/sample-game/ksb-make-sample" "$game" >/dev/null || fail "ksb-make-sample"
"$build/tools/ksb-q8" map "$source/tools/sample-game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"

cat >"$work/scene.txt" <<'IN'
set $Year 2000
set $Month 2
cmd 100
print $MonthDays
print $Season
print $ItemBuf[99999]
+1 shot calendar
+1 close
IN
# --out and the trace's folder need not exist; an element past its area prints 0.
out=$(timeout 60 "$tool" --game "$game" --out "$work/out" --trace "$work/out/trace.txt" "$work/scene.txt" \
      2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "exited $rc: $(cat "$work/err")"
[ "$out" = "\$MonthDays=29
\$Season=3
\$ItemBuf[99999]=0" ] || fail "printed: $out"
grep -q ' done 100$' "$work/out/trace.txt" || fail "trace: $(cat "$work/out/trace.txt")"
grep -q ' end close$' "$work/out/trace.txt" || fail "trace: $(cat "$work/out/trace.txt")"
[ -s "$work/out/calendar.png" ] || fail "no shot"

# A write the store refuses is a bad line: 2 with its number, no error box.
printf 'set $Gold 5\nset $ItemBuf[99999] 1\nclose\n' >"$work/refused.txt"
msg=$(timeout 60 "$tool" --game "$game" "$work/refused.txt" 2>&1)
[ $? -eq 2 ] || fail "a refused write did not exit 2: $msg"
case "$msg" in *"line 2:"*) ;; *) fail "no line number: $msg" ;; esac

printf 'cmd\n' >"$work/bad.txt"
msg=$(timeout 60 "$tool" --game "$game" "$work/bad.txt" 2>&1)
[ $? -eq 2 ] || fail "a bad scene did not exit 2"
case "$msg" in *"line 1:"*) ;; *) fail "no line number: $msg" ;; esac
timeout 10 "$tool" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no scene did not exit 2"
echo ok
