#!/usr/bin/env bash
# A game installed where its player cannot write: the tour plays on a sample game that belongs
# to root, as the user "nobody" (or, run by another user, on a copy without write bits). The
# saves go to $XDG_DATA_HOME/ksb-player/game/ and the player's settings to
# $XDG_CONFIG_HOME/ksb-player/game/game.ini; nothing is written beside the game, the save made
# half-way loads back from the data folder, and the run ends by the quit with the committed
# trace and prints. The settings read back equal those the tour leaves in a writable folder.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
settings="$build/tools/ksb-settings"
data="$source/tests/data/tour"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
chmod 755 "$work"

game="$work/game"
. "$source/tests/support/sample_game.sh"
make_sample_game "$build" "$source" "$game"
chmod -R a-w "$game"
home="$work/home"
out="$work/out"
mkdir -p "$home" "$out"
as_player=()
if [ "$(id -u)" = 0 ]; then
  # Root writes anywhere: the player runs as a user without rights on the game.
  command -v setpriv >/dev/null || { echo "SKIP: no setpriv"; exit 77; }
  as_player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  "${as_player[@]}" true 2>/dev/null || { echo "SKIP: cannot run as nobody"; exit 77; }
  "${as_player[@]}" test -x "$player" -a -r "$data/tour.input" -a -r "$font" ||
    { echo "SKIP: nobody cannot reach the build"; exit 77; }
  chown nobody:nogroup "$home" "$out"
fi
"${as_player[@]}" test -w "$game" && { echo "SKIP: the game folder is writable"; exit 77; }
touch "$work/before"

# The variables the tour prints, in its order.
mapfile -t vars < <(sed 's/=.*//' "$data/prints.txt")
args=()
for v in "${vars[@]}"; do args+=(--print-var "$v"); done
run_env=(env HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" KSB_LOCK_DIR="$out" TZ=UTC)
"${as_player[@]}" "${run_env[@]}" timeout 800 "$player" --headless --game "$game" --font "$font" --frames 20000 \
  --input "$data/tour.input" --trace "$out/trace.txt" "${args[@]}" >"$work/prints.txt" 2>"$work/stderr"
rc=$?
[ "$rc" -eq 0 ] || fail "the tour exited $rc: $(tail -n 5 "$work/stderr")"
diff -u "$data/trace.txt" "$out/trace.txt" >"$work/trace.diff" || fail "the trace differs: $(head -n 20 "$work/trace.diff")"
diff -u "$data/prints.txt" "$work/prints.txt" || fail "the printed variables differ"

own="$home/data/ksb-player/game/save"
[ "$(head -c 9 "$own/save02.sav" | od -An -c | tr -s ' ')" = " Q 8 S V 0 4 6 1 033" ] ||
  fail "no save02.sav with its header in the data folder: $(ls -R "$home")"
[ -f "$own/save00.sav" ] || fail "the quit wrote no common file in the data folder"
[ -f "$home/config/ksb-player/game/game.ini" ] || fail "no game.ini in the config folder"
changed=$(find "$game" -newer "$work/before")
[ -z "$changed" ] || fail "written beside the game: $changed"
[ ! -e "$game/save" ] || fail "a save folder beside the game"

# The settings as the player reads them back equal those of a writable folder after the tour.
cp -r "$game" "$work/writable"
chmod -R u+w "$work/writable"
cp "$data/game.ini" "$work/writable/game.ini"
"$settings" dump --game "$work/writable" >"$work/expected.txt" || fail "dump of the writable folder"
"${as_player[@]}" "${run_env[@]}" "$settings" dump --game "$game" >"$work/got.txt" || fail "dump as the player"
diff -u "$work/expected.txt" "$work/got.txt" || fail "the settings read back differ"
echo ok
