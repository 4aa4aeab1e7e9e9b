#!/usr/bin/env bash
# A game folder comes from elsewhere: nothing in it may make the player replace a file outside
# it. Links in the places of "game.ini", a slot and the common file are neither written through
# nor replaced, on a short start and on the whole tour with its save (their targets stay byte
# for byte, a missing one is not made, each refused write names its file), a "SaveCommon" that
# climbs out of the folder is refused for the default, a "save" folder linked on purpose takes
# the saves, and the start removes only the player's own stale temporaries, never a user's
# files named like one.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A game whose script yields at every command for ever.
make_game() {
  mkdir -p "$1/data"
  printf 'size 0 int 8\nsize 1 int 8\n' >"$work/main.q8v"
  printf 'START:\n.top:\ncmd 0x1206\njmp .top\n' >"$work/main.q8s"
  "$q8" map "$work/main.q8v" "$1/data/main.q8m" || fail "ksb-q8 map"
  "$q8" asm "$work/main.q8s" "$1/data/main.q8" || fail "ksb-q8 asm"
}
# run GAME CODE: five frames headless, ending with the exit code given (3 after an error box).
run() {
  timeout 120 "$player" --headless --frames 5 --game "$1" >"$work/stdout" 2>"$work/stderr"
  local rc=$?
  [ "$rc" -eq "$2" ] || fail "the player exited $rc, not $2: $(tail -n 5 "$work/stderr")"
}

# Links to a user's files outside the game.
home="$work/home"
mkdir -p "$home"
printf '# my shell profile\nexport EDITOR=vi\n[Q8Setting]\nTitle=Linked\n' >"$home/profile.sh"
printf 'my notes\n' >"$home/notes.txt"
cp "$home/profile.sh" "$work/profile.sh.orig"
cp "$home/notes.txt" "$work/notes.txt.orig"
game="$work/game"
make_game "$game"
mkdir -p "$game/save"
ln -s "$home/profile.sh" "$game/game.ini"
ln -s "$home/notes.txt" "$game/save/save02.sav"
ln -s "$home/new-file" "$game/save/save00.sav"
run "$game" 3
cmp -s "$home/profile.sh" "$work/profile.sh.orig" || fail "profile.sh changed: $(cat "$home/profile.sh")"
cmp -s "$home/notes.txt" "$work/notes.txt.orig" || fail "notes.txt changed"
[ ! -e "$home/new-file" ] || fail "new-file was made"
[ "$(readlink "$game/game.ini")" = "$home/profile.sh" ] || fail "game.ini is no longer the link"
[ "$(readlink "$game/save/save02.sav")" = "$home/notes.txt" ] || fail "save02.sav is no longer the link"
[ "$(readlink "$game/save/save00.sav")" = "$home/new-file" ] || fail "save00.sav is no longer the link"
[ "$(ls -A "$home")" = "$(printf 'notes.txt\nprofile.sh')" ] || fail "files beside the victims: $(ls -A "$home")"
grep -q "$game/game.ini not written" "$work/stderr" || fail "the refused game.ini was not named: $(cat "$work/stderr")"
grep -q "^box: .*\"$game/save/save00.sav\"" "$work/stderr" ||
  fail "no box named the refused common file: $(cat "$work/stderr")"

# The tour on the sample game, whose settings are a link to a user's profile holding them:
# its save into slot 1 fails with a box naming save02.sav and the quit's writes fail too. The
# tour goes its own way after the failed save (its later load finds no save): it ends by the
# script's quit, after an error box (3) or at a wait of its input that no longer holds (2).
game="$work/sample"
. "$source/tests/support/sample_game.sh"
make_sample_game "$build" "$source" "$game"
{ printf '# my shell profile\nexport EDITOR=vi\n'; cat "$game/game.ini"; } >"$home/profile.sh"
cp "$home/profile.sh" "$work/profile.sh.orig"
rm "$game/game.ini"
mkdir -p "$game/save"
ln -s "$home/profile.sh" "$game/game.ini"
ln -s "$home/notes.txt" "$game/save/save02.sav"
ln -s "$home/new-file" "$game/save/save00.sav"
TZ=UTC timeout 800 "$player" --headless --game "$game" --font /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf \
  --frames 20000 --input "$source/tests/data/tour/tour.input" >"$work/stdout" 2>"$work/stderr"
rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq 2 ] || [ "$rc" -eq 3 ] || fail "the tour exited $rc: $(tail -n 5 "$work/stderr")"
grep -q "^box: .*\"$game/save/save02.sav\"" "$work/stderr" ||
  fail "no box named the refused slot: $(head -n 20 "$work/stderr")"
cmp -s "$home/profile.sh" "$work/profile.sh.orig" || fail "profile.sh changed: $(cat "$home/profile.sh")"
cmp -s "$home/notes.txt" "$work/notes.txt.orig" || fail "notes.txt changed"
[ ! -e "$home/new-file" ] || fail "new-file was made"
for f in game.ini save/save02.sav save/save00.sav; do
  [ -L "$game/$f" ] || fail "$f is no longer a link"
done
[ "$(ls -A "$game/save")" = "$(printf 'save00.sav\nsave02.sav')" ] || fail "files beside the links: $(ls -A "$game/save")"
[ "$(ls -A "$home")" = "$(printf 'notes.txt\nprofile.sh')" ] || fail "files beside the victims: $(ls -A "$home")"

# The game's own settings send the common file out of the folder; the saves folder is a link
# the player made on purpose; beside the kept files lie the user's copies and real leftovers.
game="$work/deep/game"
elsewhere="$work/elsewhere"
make_game "$game"
mkdir -p "$elsewhere"
ln -s "$elsewhere" "$game/save"
printf '[Q8Setting]\r\nSaveCommon=..\\..\\x.sav\r\n' >"$game/game.ini"
user_files=(game.ini.backup game.ini.bak save/save02.sav.backup save/save02.sav.before save/save00.sav.Ab12Cd)
for f in "${user_files[@]}"; do printf 'mine\n' >"$game/$f"; done
leftovers=(.game.ini.ksb-tmp-Qw34Er save/.save02.sav.ksb-tmp-Ab12Cd save/.save00.sav.ksb-tmp-x9Y8z7)
for f in "${leftovers[@]}"; do printf 'half\n' >"$game/$f"; done
run "$game" 0
[ ! -e "$work/x.sav" ] || fail "the common file went outside the game folder"
[ -f "$elsewhere/save00.sav" ] || fail "no common file in the linked save folder: $(ls -A "$elsewhere")"
[ -L "$game/save" ] || fail "the save folder link was replaced"
for f in "${user_files[@]}"; do
  [ "$(cat "$game/$f" 2>/dev/null)" = mine ] || fail "the user's $f was removed or changed"
done
for f in "${leftovers[@]}"; do
  [ ! -e "$game/$f" ] || fail "the stale temporary $f is still there"
done
grep -q '^SaveCommon=..\\..\\x.sav' "$game/game.ini" || fail "game.ini lost its setting: $(cat "$game/game.ini")"
echo ok
