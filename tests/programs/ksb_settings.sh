#!/bin/bash
# ksb-settings shows the defaults of both tables for an empty folder (the player's own), and a
# save it makes loads back while the rest of "game.ini" stays as it was.
set -u
bin="$1/tools/ksb-settings"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

out=$("$bin" dump --game "$dir") || fail "dump of an empty folder"
[ "$(echo "$out" | wc -l)" = 39 ] || fail "expected 39 settings, got $(echo "$out" | wc -l)"
[ "$(echo "$out" | head -1)" = "Q8Setting.SystemFolder=data" ] || fail "first line: $(echo "$out" | head -1)"
[ "$(echo "$out" | sed -n 21p)" = "Q8Setting.ScreenSize=640,480" ] || fail "last product setting"
[ "$(echo "$out" | sed -n 22p)" = "Q8Status.Font=ＭＳ ゴシック" ] || fail "default font"
[ "$(echo "$out" | tail -1)" = "Q8Status.AutoTextTimeoutVoice=1000" ] || fail "last line"
[ ! -e "$dir/game.ini" ] || fail "dump created game.ini"
# The player's own defaults, not the engine's bare ones.
for line in 'Q8Setting.RecordMax=10' 'Q8Setting.SeOn=sound\sys_se\SE_01.ogg' \
    'Q8Setting.SeDecide=sound\sys_se\SE_02.ogg'; do
    echo "$out" | grep -qxF "$line" || fail "missing the player's default $line"
done

printf '; mine\r\n[Q8Setting]\r\nRecordMax=12\r\n[Q8Status]\r\nOwn=1\r\n[Window]\r\nWindowed=1\r\n' >"$dir/game.ini"
(cd "$dir" && "$bin" save TextInterval=99 BgmVolume=300 VoiceMute=1 Font=Gothic) || fail "save"
out=$("$bin" dump --game "$dir") || fail "dump after save"
for line in Q8Setting.RecordMax=12 Q8Status.TextInterval=99 Q8Status.BgmVolume=255 Q8Status.VoiceMute=1 \
    Q8Status.Font=Gothic; do
    echo "$out" | grep -qx "$line" || fail "missing $line"
done
expected=$(printf '; mine\r\n[Q8Setting]\r\nRecordMax=12\r\n[Q8Status]\r\nOwn=1\r\nFont=Gothic\r\nTextInterval=99\r\nVoiceMute=1\r\n[Window]\r\nWindowed=1\r\n')
[ "$(cat "$dir/game.ini")" = "$expected" ] || fail "file after save: $(cat -A "$dir/game.ini")"

# Back to the defaults removes the keys again.
"$bin" save --game "$dir" TextInterval=100 VoiceMute=0 Font=ＭＳ\ ゴシック || fail "save of defaults"
expected=$(printf '; mine\r\n[Q8Setting]\r\nRecordMax=12\r\n[Q8Status]\r\nOwn=1\r\n[Window]\r\nWindowed=1\r\n')
[ "$(cat "$dir/game.ini")" = "$expected" ] || fail "file after defaults: $(cat -A "$dir/game.ini")"

# Refused keys exit 1 and write nothing; usage errors exit 2.
before=$(cat "$dir/game.ini")
for args in "RecordMax=3" "Nope=1" "TextInterval=abc" "TextInterval=1 Title=x"; do
    # shellcheck disable=SC2086
    "$bin" save --game "$dir" $args 2>/dev/null
    [ $? = 1 ] || fail "expected exit 1 for: $args"
done
[ "$(cat "$dir/game.ini")" = "$before" ] || fail "a refused save changed the file"
for args in "" "dump extra" "load" "save --game" "save NoEquals" "dump --game $dir/missing"; do
    # shellcheck disable=SC2086
    "$bin" $args 2>/dev/null
    [ $? = 2 ] || fail "expected exit 2 for: $args"
done
echo OK
