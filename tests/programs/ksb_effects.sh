#!/bin/bash
# ksb-stage runs screen effects: a 512 ms slice on 16 ms frames shows its progress as 256 per
# frame, draws its end at frame 32 and is gone at frame 33, leaving the new picture on the
# sprite (which shows its own until then); a cut ends in the frame of its command; an unknown
# kind stops the scene. Every kind, red to blue over 512 ms, matches its committed pictures at
# frames 8, 16, 24, 32 and 33 exactly (KSB_UPDATE_REFERENCES=1 writes them instead), and pixel
# probes check the edges without them; the column-block wipes are also drawn at a width of 170,
# which is not a multiple of 16.
set -u
bin="$1/tools/ksb-stage"
data="$2/tests/data/stage"
refs="$2/tests/data/effects"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
# The pictures are copied: the tool writes its common file under the system folder.
cp "$data/pa.bmp" "$data/pb.bmp" "$dir/"

cat >"$dir/e.scene" <<'SCENE'
sprite 1 fill FF0000
effect 1 0xC009 512 0 pb.bmp
run 8
state
run 24
state
run 1
state
effect 1 0xC000 -1 0 pa.bmp
state
effect 1 0xC001 1000 1 pb.bmp
run 2
state
reset
state
SCENE
cat >"$dir/expected" <<'OUT'
frame=8 clock=128 held=1 tasks=6,a,b,c,d,c009 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
text SELETE=0 frame0=0,9,0
offset 0,0
job c009 p=2048
frame=32 clock=512 held=1 tasks=6,a,b,c,d,c009 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
text SELETE=0 frame0=0,9,0
offset 0,0
job c009 p=8192
frame=33 clock=528 held=1 tasks=6,a,b,c,d,c009 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
text SELETE=0 frame0=0,9,0
offset 0,0
frame=33 clock=528 held=1 tasks=6,a,b,c,d,c009,c000 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
text SELETE=0 frame0=0,9,0
offset 0,0
frame=35 clock=560 held=0 tasks=6,a,b,c,d,c009,c000,c001 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
text SELETE=0 frame0=0,9,0
offset 0,0
job c001 p=257
frame=35 clock=560 held=0 tasks=6,a,b,c,d pause=00000
text SELETE=0 frame0=0,9,0
offset 0,0
OUT
"$bin" "$dir/e.scene" --size 160x120 --sysdir "$dir" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
    || fail "scene: exit $?: $(cat "$dir/stderr")"
diff "$dir/expected" "$dir/stdout" || fail "state lines differ"

printf 'effect 1 0xC012 100 0 pa.bmp\n' >"$dir/bad.scene"
"$bin" "$dir/bad.scene" --sysdir "$dir" --out "$dir" >/dev/null 2>"$dir/stderr"
[ $? = 1 ] || fail "unknown kind: exit code"
grep -q '^line 1: ' "$dir/stderr" || fail "unknown kind: $(cat "$dir/stderr")"
# Every kind at five frames.
cp "$refs/blue.png" "$refs/blue170.png" "$refs/red.png" "$refs/mask.png" "$dir/"
shots=()
{
    for k in $(seq 0 17); do
        code=$(printf 'c0%02x' "$k")
        echo "sprite 1 fill FF0000"
        [ "$k" = 13 ] && echo "style 1 13 512 mask.png"
        echo "effect 1 0x$code 512 0 blue.png"
        last=0
        for f in 8 16 24 32 33; do
            echo "run $((f - last))"
            echo "png ${code}_$f"
            shots+=("${code}_$f")
            last=$f
        done
        echo "reset"
    done
} >"$dir/kinds.scene"
printf '%s\n' "${shots[@]}" >"$dir/shots"
"$bin" "$dir/kinds.scene" --size 160x120 --sysdir "$dir" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
    || fail "kinds: exit $?: $(cat "$dir/stderr")"
[ -s "$dir/stdout" ] && fail "kinds: $(cat "$dir/stdout")"
{
    for code in c007 c008; do
        echo "sprite 1 fill FF0000"
        echo "effect 1 0x$code 512 0 blue170.png"
        echo "run 16"
        echo "png tail_$code"
        echo "reset"
    done
} >"$dir/tail.scene"
"$bin" "$dir/tail.scene" --size 170x120 --sysdir "$dir" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
    || fail "tail: exit $?: $(cat "$dir/stderr")"
echo tail_c007 >>"$dir/shots"
echo tail_c008 >>"$dir/shots"
while read -r shot; do
    if [ "${KSB_UPDATE_REFERENCES:-}" = 1 ]; then
        cp "$dir/$shot.png" "$refs/$shot.png"
    else
        cmp -s "$refs/$shot.png" "$dir/$shot.png" || fail "$shot.png differs"
    fi
done <"$dir/shots"

# The jobs and tasks: a split, a zoom, a blend job, a shake, a screen fade and two sound fades,
# with their state lines and pictures halfway (the screen fade's also at its end).
"$bin" "$refs/jobs.scene" --size 160x120 --sysdir "$refs" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
    || fail "jobs: exit $?: $(cat "$dir/stderr")"
if [ "${KSB_UPDATE_REFERENCES:-}" = 1 ]; then
    cp "$dir/stdout" "$refs/jobs.out"
    for p in split_16 zoom_16 zoom_33 blend_16 shake_2 fade_8 fade_17; do cp "$dir/$p.png" "$refs/"; done
fi
diff "$refs/jobs.out" "$dir/stdout" || fail "job state lines differ"
for p in split_16 zoom_16 zoom_33 blend_16 shake_2 fade_8 fade_17; do
    cmp -s "$refs/$p.png" "$dir/$p.png" || fail "$p.png differs"
done

# Probes: the slice edges halfway, the scroll's after picture on the left half, and the before
# picture let go at the end.
cat >"$dir/probe.scene" <<'SCENE'
sprite 1 fill FF0000
effect 1 0xC009 512 0 blue.png
run 16
pixel 79 5
pixel 80 5
reset
sprite 1 fill FF0000
effect 1 0xC00A 512 0 blue.png
run 16
pixel 79 5
pixel 80 5
reset
sprite 1 fill FF0000
effect 1 0xC00B 512 0 blue.png
run 16
pixel 5 59
pixel 5 60
reset
sprite 1 fill FF0000
effect 1 0xC00C 512 0 blue.png
run 16
pixel 5 59
pixel 5 60
reset
sprite 1 load red.png 0 0
effect 1 0xC00E 512 0 blue.png
run 16
pixel 79 5
pixel 80 5
refs red.png
run 17
pixel 0 0
pixel 159 119
refs red.png
SCENE
cat >"$dir/expected" <<'OUT'
pixel 79,5=FF0000
pixel 80,5=0000FF
pixel 79,5=0000FF
pixel 80,5=FF0000
pixel 5,59=FF0000
pixel 5,60=0000FF
pixel 5,59=0000FF
pixel 5,60=FF0000
pixel 79,5=0000FF
pixel 80,5=FF0000
refs red.png=1
pixel 0,0=0000FF
pixel 159,119=0000FF
refs red.png=0
OUT
"$bin" "$dir/probe.scene" --size 160x120 --sysdir "$dir" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
    || fail "probes: exit $?: $(cat "$dir/stderr")"
diff "$dir/expected" "$dir/stdout" || fail "probes differ"
echo ok
