#!/usr/bin/env bash
# The schedule and shop scenes of tests/data/screens through ksb-screens on a copy of the sample
# game: a month planned by keys and pointer, an item bought from a scrolled list. The printed
# values, the trace and the shots must be the committed ones; KSB_UPDATE_REFERENCES=1 writes
# them anew.
set -u
build=$1
source=$2
tool="$build/tools/ksb-screens"
data="$source/tests/data/screens"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

game="$work/game"
"$build/tools/sample-game/ksb-make-sample" "$game" >/dev/null || fail "ksb-make-sample"
"$build/tools/ksb-q8" map "$source/tools/sample-game/main.q8v" "$game/data/main.q8m" || fail "ksb-q8 map"

# Each scene: its name and the shots it takes.
run() {
    local scene=$1
    shift
    local out="$work/$scene"
    mkdir -p "$out"
    timeout 120 "$tool" --game "$game" --font "$font" --out "$out" --trace "$out/trace.txt" \
        "$data/$scene.scene" >"$out/printed.txt" 2>"$out/err"
    local rc=$?
    [ "$rc" -eq 0 ] || fail "$scene exited $rc: $(cat "$out/err")"
    if [ -n "${KSB_UPDATE_REFERENCES:-}" ]; then
        cp "$out/printed.txt" "$data/$scene.out"
        cp "$out/trace.txt" "$data/$scene.trace"
        for shot in "$@"; do cp "$out/$shot.png" "$data/$shot.png"; done
        return
    fi
    diff -u "$data/$scene.out" "$out/printed.txt" || fail "$scene printed other values"
    diff -u "$data/$scene.trace" "$out/trace.txt" || fail "$scene traced otherwise"
    for shot in "$@"; do
        cmp -s "$data/$shot.png" "$out/$shot.png" || fail "$scene: $shot.png differs"
    done
}

run schedule schedule-mid schedule-done
run shop shop-scrolled

# The month as planned: study 1 by the keys, job 14 and rest 23 by the pointer, day 31 empty.
expected=$(for d in $(seq 0 30); do
    v=-1
    [ "$d" -lt 10 ] && v=1
    [ "$d" -ge 10 ] && [ "$d" -lt 20 ] && v=14
    [ "$d" -ge 20 ] && [ "$d" -lt 30 ] && v=23
    echo "\$SchBuf[$d]=$v"
done)
[ "$(cat "$work/schedule/printed.txt")" = "$expected" ] || fail "schedule: $(cat "$work/schedule/printed.txt")"
grep -q ' set \$SchBuf\[30\] -1$' "$work/schedule/trace.txt" || fail "schedule: no write of \$SchBuf[30]"
[ "$(cat "$work/shop/printed.txt")" = "\$SelectItemNo=9" ] || fail "shop: $(cat "$work/shop/printed.txt")"
grep -q ' se 2$' "$work/shop/trace.txt" || fail "shop: no confirmation sound"
echo ok
