#!/bin/bash
# ksb-q8 engine on a game that asks a question, waits for a click and runs a three-item menu
# under it: the picture of the menu with the pinned font against a committed one, the state
# while the menu waits, and the choice that a click on the second item leaves in "$SELETE".
# KSB_UPDATE_REFERENCES=1 writes the picture anew.
set -u
q8="$1/tools/ksb-q8"
data="$2/tests/data/commands"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
dir=$(mktemp -d)
export KSB_LOCK_DIR=$(mktemp -d)
trap 'rm -rf "$dir" "$KSB_LOCK_DIR"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$dir/data"
printf 'size 0 int 2\nsize 0 str 2\n' >"$dir/main.q8v"
# The frame keeps only its own bit (0x101e 0), so the menu, which hides the frames of mask
# 0x10, leaves the question on the screen.
cat >"$dir/main.q8s" <<'SRC'
START:
    cmd 0x1504 0 0x204080 0 0 640 480 0 0
    cmd 0x1011 40 320 600 460
    cmd 0x101e 0
    cmd 0x1021
    msg "Which fruit?"
    cmd 0x1104
    cmd 0x1186
    cmd 0x1187 1 "Apple"
    cmd 0x1187 2 "Banana"
    cmd 0x1187 3 "Cherry"
    cmd 0x1188
    mark 1
    cmd 0x1801 var 0 str 0 "chosen"
.w:
    cmd 0x1206
    jmp .w
SRC
"$q8" map "$dir/main.q8v" "$dir/data/main.q8m" || fail "map"
"$q8" asm "$dir/main.q8s" "$dir/data/main.q8" || fail "asm"
printf '[Q8Setting]\r\nName=data\\main.q8\r\nMemName=data\\main.q8m\r\nProduct=Q8\r\n' >"$dir/game.ini"

# The click in frame 40 ends the click wait; the menu starts in frame 50 and holds the thread.
got=$("$q8" engine "$dir" --frames 90 --click 40 --font "$font" --state --shot "$dir/menu.png") ||
    fail "menu: exit $?"
[ "${KSB_UPDATE_REFERENCES:-0}" = 1 ] && cp "$dir/menu.png" "$data/menu.png"
cmp -s "$data/menu.png" "$dir/menu.png" || fail "menu.png differs"
for line in 'thread 0 current=1 ended=0 hold=1 stack=2 script="data\\main.q8"' 'task 0x0003' \
    'frame 0 current=1 visible=33 blend=255 depth=200 doc="Which fruit?\\n"' \
    'menu units=3 default=-1 cancel=-1 selete=0' 'var 0 str 0 ""'; do
    grep -qxF "$line" <<<"$got" || fail "waiting: no line $line in
$got"
done

# OK with the pointer away from the items chooses nothing; on "Banana" (units of 36 pixels
# from y 134, 12 apart) it chooses its value, the thread goes on and the text is cleared.
got=$("$q8" engine "$dir" --frames 120 --click 40 --click 80 --mouse 600,20 --font "$font" --state) ||
    fail "away: exit $?"
grep -qxF 'menu units=3 default=-1 cancel=-1 selete=0' <<<"$got" || fail "away: $got"
grep -qxF 'task 0x0003' <<<"$got" || fail "away: the menu ended"
got=$("$q8" engine "$dir" --frames 120 --click 40 --click 80 --mouse 320,200 --font "$font" --state) ||
    fail "choice: exit $?"
for line in 'selete 2' 'var 0 str 0 "chosen"' 'menu units=3 default=-1 cancel=-1 selete=2' \
    'thread 0 current=1 ended=0 hold=0 stack=2 script="data\\main.q8"' \
    'frame 0 current=1 visible=33 blend=255 depth=200 doc=""'; do
    grep -qxF "$line" <<<"$got" || fail "choice: no line $line in
$got"
done
grep -qxF 'task 0x0003' <<<"$got" && fail "choice: the menu is still listed"

"$q8" engine "$dir" --mouse 1 >/dev/null 2>&1
[ $? = 2 ] || fail "--mouse without a comma must exit 2"
echo OK
