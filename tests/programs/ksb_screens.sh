#!/usr/bin/env bash
# ksb-screens runs the game object and room on a copy of the sample game with the script
# replaced by a scene: script lines wait for the room, the calendar command writes its
# variables, "print" shows them, shots land in --out; a bad scene line ends with 2 and its
# number.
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
+1 shot calendar
+1 close
IN
out=$(timeout 60 "$tool" --game "$game" --out "$work" --trace "$work/trace.txt" "$work/scene.txt" 2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "exited $rc: $(cat "$work/err")"
[ "$out" = "\$MonthDays=29
\$Season=3" ] || fail "printed: $out"
grep -q ' done 100$' "$work/trace.txt" || fail "trace: $(cat "$work/trace.txt")"
grep -q ' end close$' "$work/trace.txt" || fail "trace: $(cat "$work/trace.txt")"
[ -s "$work/calendar.png" ] || fail "no shot"

printf 'cmd\n' >"$work/bad.txt"
msg=$(timeout 60 "$tool" --game "$game" "$work/bad.txt" 2>&1)
[ $? -eq 2 ] || fail "a bad scene did not exit 2"
case "$msg" in *"line 1:"*) ;; *) fail "no line number: $msg" ;; esac
timeout 10 "$tool" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no scene did not exit 2"
echo ok
