#!/bin/bash
# ksb-stage runs a three-unit text menu with the default panels: the mouse puts the cursor on
# unit 1 (the committed picture, exact with the pinned font), the panels' pixels are the
# default colours at their opacities, the keys move the cursor and the action key delivers
# the value. KSB_UPDATE_REFERENCES=1 writes the picture and the lines anew.
set -u
bin="$1/tools/ksb-stage"
data="$2/tests/data/menu"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$bin" "$data/menu.scene" --font "$font" --out "$dir" >"$dir/stdout" 2>"$dir/stderr" ||
    fail "scene: exit $?: $(cat "$dir/stderr")"
if [ "${KSB_UPDATE_REFERENCES:-0}" = 1 ]; then
    cp "$dir/menu.png" "$data/menu.png"
    cp "$dir/stdout" "$data/menu.out"
fi
diff "$data/menu.out" "$dir/stdout" || fail "state lines differ"
cmp -s "$data/menu.png" "$dir/menu.png" || fail "menu.png differs"

# The probes, worked out by hand (the blend truncates): part 1, 0x808080 at 128 over black,
# is 0x80 x 128 / 255 = 0x40 a channel; part 0, 0x6060D4 at 192, is 0x48, 0x48, 0x9F; part 3
# (opacity 0) and the gap leave black. A font change cannot hide a panel fault here.
grep -qx 'probe 500 140 404040' "$dir/stdout" || fail "panel part 1"
grep -qx 'probe 500 190 48489F' "$dir/stdout" || fail "panel part 0"
grep -qx 'probe 500 175 000000' "$dir/stdout" || fail "the gap"
grep -qx 'probe 127 140 000000' "$dir/stdout" || fail "outside the panel"
# Keys: 2, 0, 2, 1; then unit 1's value and the menu ends.
[ "$(grep -c '^menu cursor=' "$dir/stdout")" = 6 ] || fail "state lines"
grep '^menu cursor=' "$dir/stdout" | tail -n 1 | grep -qx 'menu cursor=1 selete=22 running=0' || fail "the choice"

# Verbs it cannot carry out stop the scene with exit 1.
for line in 'menu text 7 1 x' 'menu panel 4 FFFFFF 1' 'menu run' 'menu nothing'; do
    printf '%s\n' "$line" >"$dir/bad.scene"
    "$bin" "$dir/bad.scene" --out "$dir" >/dev/null 2>"$dir/stderr"
    [ $? = 1 ] || fail "$line: exit code"
    grep -q '^line 1: ' "$dir/stderr" || fail "$line: $(cat "$dir/stderr")"
done
echo ok
