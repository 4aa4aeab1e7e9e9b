#!/usr/bin/env bash
# A start that fails (an empty folder, a folder without "data\main.q8", a damaged code file)
# shows its box with the real error text, writes no "game.ini" and no common file into the
# folder and ends with exit code 3. With "window" as third argument the same runs in a window under Xvfb (skipped with
# 77 where it is missing): the box is a window of its own centred on the screen, its text goes to
# stderr as it does headless, and a SIGTERM while it is open ends the player with the same code.
set -u
build=$1
mode=${3:-headless}
player="$build/src/game/ksb-player"
q8="$build/tools/ksb-q8"
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$mode" = window ]; then
  command -v xvfb-run >/dev/null || { echo "SKIP: xvfb-run is not installed"; exit 77; }
  command -v xwininfo >/dev/null || { echo "SKIP: xwininfo is not installed"; exit 77; }
  SDL_VIDEODRIVER=x11 exec timeout 550 xvfb-run -n $((100 + RANDOM % 800)) -a -s "-screen 0 1024x768x24 -noreset" bash "$0" "$1" "$2" window-inside
fi

export KSB_LOCK_DIR=$(mktemp -d)
root=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$root"' EXIT

# The three folders: nothing at all; a variable map but no code file; a code file that is not one.
mkdir -p "$root/empty" "$root/nocode/data" "$root/damaged/data"
printf 'size 0 int 8\n' >"$root/map.q8v"
"$q8" map "$root/map.q8v" "$root/nocode/data/main.q8m" || fail "ksb-q8 map"
cp "$root/nocode/data/main.q8m" "$root/damaged/data/main.q8m"
printf 'Q8CD046' >"$root/damaged/data/main.q8"

# Each box as it reads: the table's text for the code, with the file's name.
while IFS='|' read -r name text; do
  dir="$root/$name"
  err="$root/$name.err"
  if [ "$mode" = headless ]; then
    timeout 200 "$player" --headless --frames 50 --game "$dir" 2>"$err"
    rc=$?
  else
    timeout 200 "$player" --game "$dir" 2>"$err" &
    pid=$!
    start=$SECONDS
    while [ $((SECONDS - start)) -lt 150 ]; do
      grep -q '^\[' "$err" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    line=$(grep -m1 '^\[' "$err") || { kill "$pid"; fail "$name: no box: $(cat "$err")"; }
    caption=${line#[}
    caption=${caption%%]*}
    # The box is centred on the game's window when that showed (the script could not start),
    # else on the screen (the engine could not start).
    field() { echo "$2" | sed -n "s/^ *$1: *//p"; }
    # The game's window may carry the same title (the game's name): the box is the viewable
    # one of another size. Windows may come and go meanwhile (a renderer can replace one).
    geometry=
    start=$SECONDS
    while [ $((SECONDS - start)) -lt 60 ]; do
      for wid in $(xwininfo -root -tree 2>/dev/null | grep -F "\"$caption\":" | awk '{print $1}'); do
        g=$(xwininfo -id "$wid" 2>/dev/null) || continue
        if echo "$g" | grep -q IsViewable && [ "$(field Width "$g")x$(field Height "$g")" != 640x480 ]; then
          geometry=$g
          break 2
        fi
      done
      sleep 0.05
    done
    [ -n "$geometry" ] || { kill "$pid"; fail "$name: no window \"$caption\""; }
    x=$(field "Absolute upper-left X" "$geometry") y=$(field "Absolute upper-left Y" "$geometry")
    w=$(field Width "$geometry") h=$(field Height "$geometry")
    # The game's window is the player's other top-level window (its title may be the game's).
    id=$(echo "$geometry" | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    game_id=$(xwininfo -root -children | grep '("ksb-player"' | awk '{print $1}' | grep -v "^$id\$" | head -1)
    game_window=$([ -n "$game_id" ] && xwininfo -id "$game_id")
    if echo "$game_window" | grep -q 'IsViewable'; then
      ax=$(field "Absolute upper-left X" "$game_window") ay=$(field "Absolute upper-left Y" "$game_window")
      aw=$(field Width "$game_window") ah=$(field Height "$game_window") on="the game window"
    else
      ax=0 ay=0 aw=1024 ah=768 on="the screen"
    fi
    dx=$(( ax + (aw - w) / 2 - x )) dy=$(( ay + (ah - h) / 2 - y ))
    [ "$dx" -ge -1 ] && [ "$dx" -le 1 ] && [ "$dy" -ge -1 ] && [ "$dy" -le 1 ] ||
      { kill "$pid"; fail "$name: the box is at $x,$y size ${w}x$h, not centred on $on ($ax,$ay ${aw}x$ah)"; }
    echo "$name: box ${w}x$h at $x,$y, centred on $on"
    if command -v xwd >/dev/null && command -v convert >/dev/null; then
      xwd -silent -id "$id" | convert xwd:- "$build/failed_start_$name.png" 2>/dev/null
    fi
    kill -TERM "$pid"
    wait "$pid"
    rc=$?
  fi
  [ "$rc" -eq 3 ] || fail "$name: exited $rc, wanted 3: $(cat "$err")"
  grep -qF "$text" "$err" || fail "$name: the box does not read \"$text\": $(cat "$err")"
  if [ "$mode" != headless ]; then
    grep -qF "] $text" "$err" || fail "$name: the box's line on stderr is not \"[caption] $text\": $(cat "$err")"
    grep -q '(answered OK)' "$err" || fail "$name: the box was not answered: $(cat "$err")"
  fi
  [ ! -e "$dir/game.ini" ] && [ ! -e "$dir/save" ] || fail "$name: a failed start wrote $(ls "$dir")"
done <<'CASES'
empty|error 100b: メモリマップファイル"data\main.q8m"に問題があります
nocode|error 1008: スレッド"data\main.q8"の読み込みに失敗しました
damaged|error 1008: スレッド"data\main.q8"の読み込みに失敗しました
CASES
echo ok
