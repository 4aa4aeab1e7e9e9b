#!/bin/bash
# ksb-stage plays a movie on the stage's clock. The colour movie (ten 40 ms frames: red, green,
# blue, yellow, ...) shows green 3 frames after its start (48 ms) and yellow 9 frames after it
# (144 ms): over the whole picture (64x48), drawn in place of the stage, and at its own size in
# the corner of a larger stage, which stays black around it. Its wait holds the thread until the
# movie has ended; a movie that cannot be opened is an error box and holds nothing.
set -u
bin="$1/tools/ksb-stage"
movies="$2/tests/data/movie"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cp "$movies/colours_silent.mpg" "$dir/m.mpg"

# A pixel of a PNG as "R G B".
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r+0.5)] %[fx:int(255*p{$2,$3}.g+0.5)] %[fx:int(255*p{$2,$3}.b+0.5)]" info:; }
near() { # near "R G B" "R G B": each channel within 12
    local a=($1) b=($2) i d
    for i in 0 1 2; do
        d=$((a[i] - b[i]))
        [ ${d#-} -le 12 ] || return 1
    done
}

cat >"$dir/m.scene" <<'SCENE'
media m.mpg 0
run 3
png green
state
run 6
png yellow
run 20
state
media gone.mpg 0
run 1
state
SCENE
cat >"$dir/expected" <<'OUT'
frame=3 clock=48 held=1 tasks=6,a,b,c,d,9 pause=00000
offset 0,0
frame=29 clock=464 held=0 tasks=6,a,b,c,d,9 pause=00000
offset 0,0
error 100a gone.mpg
frame=30 clock=480 held=0 tasks=6,a,b,c,d,9 pause=00000
offset 0,0
OUT
for size in 64x48 160x120; do
    "$bin" "$dir/m.scene" --size "$size" --sysdir "$dir" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" \
        || fail "$size: exit $?: $(cat "$dir/stderr")"
    grep -v '^text ' "$dir/stdout" | diff "$dir/expected" - || fail "$size: state lines differ"
    for shot in "green 0 255 0" "yellow 255 255 0"; do
        set -- $shot
        got=$(pixel "$dir/$1.png" 32 24)
        near "$got" "$2 $3 $4" || fail "$size: $1.png shows $got at the movie's centre"
    done
    if [ "$size" = 160x120 ]; then
        got=$(pixel "$dir/yellow.png" 100 60)
        [ "$got" = "0 0 0" ] || fail "beside the movie: $got"
    fi
done
echo ok
