#!/bin/bash
# ksb-stage brings text out at the set speed and waits for a click (its page icon shown); auto
# mode and skipping advance it and stop when switched off; the hide key hides it until the next
# press; the wheel opens the log view on three recorded pages. The state
# lines and the pictures (IPA gothic) match the committed ones exactly; KSB_UPDATE_REFERENCES=1
# writes them anew.
set -u
bin="$1/tools/ksb-stage"
data="$2/tests/data/text"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
pictures="say10 say_page auto hidden shown frames"

"$bin" "$data/stage_text.scene" --size 320x240 --font "$font" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
    || fail "scene: exit $?: $(cat "$dir/stderr")"
grep -q '^error' "$dir/stdout" && fail "error boxes: $(grep '^error' "$dir/stdout")"
if [ "${KSB_UPDATE_REFERENCES:-0}" = 1 ]; then
    cp "$dir/stdout" "$data/stage_text.out"
    for p in $pictures; do cp "$dir/$p.png" "$data/stage_$p.png"; done
fi
diff "$data/stage_text.out" "$dir/stdout" || fail "state lines differ"
for p in $pictures; do
    cmp -s "$data/stage_$p.png" "$dir/$p.png" || fail "$p.png differs"
done

# The log view: three pages recorded, then one wheel step opens it on the newest page with pause
# flag 2 set.
"$bin" "$data/stage_log.scene" --size 320x240 --font "$font" --out "$dir" >"$dir/log.out" 2>"$dir/stderr" \
    || fail "log scene: exit $?: $(cat "$dir/stderr")"
if [ "${KSB_UPDATE_REFERENCES:-0}" = 1 ]; then
    cp "$dir/log.out" "$data/stage_log.out"
    cp "$dir/log.png" "$data/stage_log.png"
fi
diff "$data/stage_log.out" "$dir/log.out" || fail "log state lines differ"
cmp -s "$data/stage_log.png" "$dir/log.png" || fail "log.png differs"
grep -q '^frame=14 .* pause=00100$' "$dir/log.out" || fail "the wheel did not open the log view"
grep -q '^log lines=5 open=1 back=0$' "$dir/log.out" || fail "log state"

# The frame the 10th character appears in (1 + 3 x 10), and the one before.
grep -q '^frame=30 .*' "$dir/stdout" || fail "no state at frame 30"
[ "$(grep -A1 '^frame=30 ' "$dir/stdout" | tail -n 1)" = "text SELETE=0 frame0=216,9,9" ] || fail "frame 30"
[ "$(grep -A1 '^frame=31 ' "$dir/stdout" | tail -n 1)" = "text SELETE=0 frame0=0,42,10" ] || fail "frame 31"

# Lines it cannot carry out stop the scene with exit 1 and name the line.
for line in "set Name x" "set TextInterval fast" "mode auto maybe" "frame 8 show" "frame 0 area 1 2 3" \
    "current 9" "print" "click 3 0" "wait se" "wait noise" "waituntil -1" "log record maybe" "log blend 3" "log"; do
    printf 'run 1\n%s\n' "$line" >"$dir/bad.scene"
    "$bin" "$dir/bad.scene" --out "$dir" >/dev/null 2>"$dir/stderr"
    [ $? = 1 ] || fail "accepted: $line"
    grep -q '^line 2: ' "$dir/stderr" || fail "$line: $(cat "$dir/stderr")"
done
# A click wait with nothing to end it holds the thread past the limit.
printf 'click 0 0\nrun-until-free 50\n' >"$dir/held.scene"
"$bin" "$dir/held.scene" --out "$dir" >/dev/null 2>"$dir/stderr"
[ $? = 1 ] || fail "run-until-free with a click wait: exit code"

# A save holds the whole core: a page click saved while it waits comes back after a reset, with
# the text and the held thread, draws the same picture and ends with a press.
cat >"$dir/saved.scene" <<'SCENE'
frame 0 area 8 8 312 120
set TextInterval 0
say 保存します。
run-until-free
run 3
state
save click.sav
run 1
png saved_before
reset
state
load click.sav
state
run 1
png saved_after
press 10
run 2
state
SCENE
"$bin" "$dir/saved.scene" --size 320x240 --font "$font" --out "$dir" >"$dir/saved.out" 2>"$dir/stderr" \
    || fail "saved scene: exit $?: $(cat "$dir/stderr")"
mapfile -t frames < <(grep '^frame=' "$dir/saved.out")
[ "${frames[0]#frame=* clock=* }" = "${frames[2]#frame=* clock=* }" ] || fail "the load gives another state: ${frames[*]}"
case "${frames[1]}" in *"held=0"*) ;; *) fail "the reset kept the thread held: ${frames[1]}" ;; esac
case "${frames[0]}" in *"held=1"*) ;; *) fail "the click does not hold: ${frames[0]}" ;; esac
case "${frames[3]}" in *"held=0"*) ;; *) fail "the loaded click did not end: ${frames[3]}" ;; esac
[ "$(grep -c '^text SELETE=0 frame0=0,9,0$' "$dir/saved.out")" = 1 ] || fail "text state: $(cat "$dir/saved.out")"
cmp -s "$dir/saved_before.png" "$dir/saved_after.png" || fail "the loaded save draws another picture"
echo ok
