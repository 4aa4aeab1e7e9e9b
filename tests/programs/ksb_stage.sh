#!/bin/bash
# ksb-stage draws a committed scene headless: a flattened background centre, sprites of the
# three kinds in layer order, a picture with alpha, a sprite tied to frame 0. The pictures and
# the state lines match the committed ones exactly, and a save loaded after a reset draws the
# same picture again.
set -u
bin="$1/tools/ksb-stage"
data="$2/tests/data/stage"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bin" "$data/stage.scene" --size 160x120 --out "$dir" >"$dir/stdout" 2>"$dir/stderr" || fail "scene: exit $?: $(cat "$dir/stderr")"
diff "$data/stage.out" "$dir/stdout" || fail "state lines differ"
for p in stage reset later; do
    cmp -s "$data/$p.png" "$dir/$p.png" || fail "$p.png differs"
done
cmp -s "$dir/stage.png" "$dir/loaded.png" || fail "the loaded save draws another picture"

# A line it cannot carry out stops the scene with exit 1 and names the line.
printf 'run 1\nsprite 256 depth 3\n' >"$dir/bad.scene"
"$bin" "$dir/bad.scene" --out "$dir" >/dev/null 2>"$dir/stderr"
[ $? = 1 ] || fail "bad line: exit code"
grep -q '^line 2: ' "$dir/stderr" || fail "bad line: $(cat "$dir/stderr")"
# A damaged save is refused the same way.
printf 'garbage' >"$dir/bad.sav"
printf 'load bad.sav\n' >"$dir/load.scene"
"$bin" "$dir/load.scene" --out "$dir" >/dev/null 2>"$dir/stderr"
[ $? = 1 ] || fail "damaged save: exit code"
# Bad arguments.
"$bin" >/dev/null 2>&1
[ $? = 2 ] || fail "no scene: exit code"
"$bin" "$data/stage.scene" --size 0x5 >/dev/null 2>&1
[ $? = 2 ] || fail "bad size: exit code"
echo ok
