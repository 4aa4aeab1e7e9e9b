#!/bin/bash
# ksb-stage runs screen effects: a 512 ms slice on 16 ms frames shows its progress as 256 per
# frame, draws its end at frame 32 and is gone at frame 33, leaving the new picture on the
# sprite (which shows its own until then); a cut ends in the frame of its command; an unknown
# kind stops the scene.
set -u
bin="$1/tools/ksb-stage"
data="$2/tests/data/stage"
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
job c009 p=2048
text SELETE=0 frame0=0,9,0
frame=32 clock=512 held=1 tasks=6,a,b,c,d,c009 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
job c009 p=8192
text SELETE=0 frame0=0,9,0
frame=33 clock=528 held=1 tasks=6,a,b,c,d,c009 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
text SELETE=0 frame0=0,9,0
frame=33 clock=528 held=1 tasks=6,a,b,c,d,c009,c000 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
text SELETE=0 frame0=0,9,0
frame=35 clock=560 held=0 tasks=6,a,b,c,d,c009,c000,c001 pause=00000
sprite 1 depth=1 blend=255 x=0 y=0 kind=1
job c001 p=257
text SELETE=0 frame0=0,9,0
frame=35 clock=560 held=0 tasks=6,a,b,c,d pause=00000
text SELETE=0 frame0=0,9,0
OUT
"$bin" "$dir/e.scene" --size 160x120 --sysdir "$dir" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
    || fail "scene: exit $?: $(cat "$dir/stderr")"
diff "$dir/expected" "$dir/stdout" || fail "state lines differ"

printf 'effect 1 0xC012 100 0 pa.bmp\n' >"$dir/bad.scene"
"$bin" "$dir/bad.scene" --sysdir "$dir" --out "$dir" >/dev/null 2>"$dir/stderr"
[ $? = 1 ] || fail "unknown kind: exit code"
grep -q '^line 1: ' "$dir/stderr" || fail "unknown kind: $(cat "$dir/stderr")"
echo ok
