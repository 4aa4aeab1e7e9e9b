#!/usr/bin/env bash
# The sample month's rules where the tour does not show them alone. ksb-player plays the sample
# game headless from a new game whose profile is skipped (she keeps the variable map's birthday,
# May 5, 1430) or entered with the names given and born May 1, 1430, then ends with "close" and
# prints the money, the date, her age and the stats:
# - nothing changes: a plan cancelled by Esc, an item dearer than the money refused (its line
#   read, then the shop left by Esc), and STATS looked at on both pages and closed by CLOSE and
#   by Esc: 1000 G, April 1 and the stats as they started;
# - the money never goes below 0: with 50 G a month of school at 20 G a day pays two days, and
#   the other 28 pass with nothing paid or learnt (she stays home, the month's line says so: "1
#   day" where 590 G leave one);
# - her age follows her birthday: 9 in April for both birthdays, and after a month played, on May
#   1, 10 when born that day but still 9 when born May 5; and the rule itself across years,
#   month ends and February 29;
# - a purchase does what its line says, and a month's line sums up the month alone: the picture
#   book (INTELLECT +3, ART +2), then a month of school: the gold paid, the stats that moved in
#   it and her body, grown by the month (the player is closed while that line is read);
# - TOWN's LEAVE goes back to the room, and a place in town does what it says;
# - a fight after a won one starts with every face of the turn list up and the slime's HP full.
set -u
build=$1
source=$2
player="$build/src/game/ksb-player"
font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
export KSB_LOCK_DIR=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$KSB_LOCK_DIR" "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

game="$work/game"
. "$source/tests/support/sample_game.sh"
make_sample_game "$build" "$source" "$game"

start=$(sample_input_to_month)

vars=('$Gold' '$Year' '$Month' '$Day' '$Age')
for p in $(seq 0 12); do vars+=("\$Param[$p]"); done
args=()
for v in "${vars[@]}"; do args+=(--print-var "$v"); done

# The profile entered: two names typed, the birthday page's month one up (May 1), and the other
# fields taken as they stand, each page given the frames it takes to come up.
profile='+1 text はな
+1 tap Tab
+1 text やまだ
+1 tap Return
+6 tap Up
+3 tap Return
+3 tap Return
+3 tap Return
+5 tap Return
+3 tap Return
+3 tap Return
+3 tap Return
+4 tap Left
+3 tap Return'
start_may="${start%%$'\nwait dialog\n'*}"$'\nwait dialog\n'"$profile"$'\nwait task 2'"${start#*$'\nwait task 2'}"

# play NAME GAME INPUT [VAR...]: the run's prints in $work/NAME.prints, the VARs after the others;
# "start=... play" plays from another profile
play() {
  printf '%s\n%s\n' "$start" "$3" >"$work/$1.input"
  local more=()
  for v in "${@:4}"; do more+=(--print-var "$v"); done
  TZ=UTC timeout 600 "$player" --headless --game "$2" --font "$font" --frames 20000 --input "$work/$1.input" \
    --trace "$work/$1.trace" "${args[@]}" "${more[@]}" >"$work/$1.prints" 2>"$work/$1.stderr" ||
    fail "$1: the player exited $?: $(tail -n 3 "$work/$1.stderr")"
  tail -n 1 "$work/$1.trace" | grep -q ' end close$' || fail "$1 did not end by the close: $(tail -n 2 "$work/$1.trace")"
}
expect() {
  diff -u <(printf '%s\n' "${@:2}") "$work/$1.prints" || fail "$1: the money, the date or the stats differ"
}
params='$Param[0]=30
$Param[1]=25
$Param[2]=40
$Param[3]=20
$Param[4]=35
$Param[5]=10
$Param[6]=50
$Param[7]=15
$Param[8]=60
$Param[9]=5
$Param[10]=45
$Param[11]=0
$Param[12]=100'

# PLAN cancelled; the iron sword (1200 G, the tenth row: the first Down finds row 0) refused,
# then the shop left; STATS by NEXT and CLOSE, then by Esc.
play nothing "$game" 'wait room 2
+10 mouse 517 221
+10 click left
wait room 3
+3 mouse 0 0
+3 tap Escape
wait room 2
+10 mouse 600 221
+10 click left
wait room 6
+3 mouse 0 0
+3 tap Down 10
+30 tap Return
wait task 3
+10 mouse 530 258
+2 click left
wait room 6
+3 tap Escape
wait room 2
+10 mouse 600 252
+10 click left
wait task 3
+4 mouse 320 158
+2 click left
+30 mouse 320 160
wait task 3
+2 click left
wait room 2
+10 mouse 600 252
+10 click left
wait task 3
+4 tap Escape
wait room 2
+2 close'
expect nothing '$Gold=1000' '$Year=1440' '$Month=4' '$Day=1' '$Age=9' "$params"

# PLAN from the month, SCHOOL (the study tab's first item) chosen by the keys for all three
# periods, up to the month's line.
plan_school="wait room 2
+10 mouse 517 221
+10 click left
wait room 3
+3 mouse 0 0
+3 tap Down
+3 tap Down
+3 tap Return
+16 tap Return
+16 tap Return
wait task 3"
# Little money (GOLD G to start), and a month of school at 20 G a day: the days it pays, then
# the days at home, which the month's line counts (the player is closed while it is read).
while read -r gold intellect stress line <&3; do
  poor="$work/poor$gold"
  cp -r "$game" "$poor"
  sed "s/^init 0 int 9 1000 /init 0 int 9 $gold /" "$source/tools/sample-game/main.q8v" >"$poor.q8v"
  grep -q "^init 0 int 9 $gold " "$poor.q8v" || fail "the initial money's line in main.q8v moved"
  "$build/tools/ksb-q8" map "$poor.q8v" "$poor/data/main.q8m" || fail "ksb-q8 map"
  "$build/tools/ksb-q8" asm "$source/tools/sample-game/main.q8s" "$poor/data/main.q8" --map "$poor.q8v" ||
    fail "ksb-q8 asm"
  play "poor$gold" "$poor" "$plan_school
+2 close" '$Line2'
  expect "poor$gold" '$Gold=10' '$Year=1440' '$Month=5' '$Day=1' '$Age=9' "$(echo "$params" |
    sed 's/^\$Param\[2\]=40$/$Param[2]='"$intellect"'/; s/^\$Param\[9\]=5$/$Param[9]='"$stress"'/')" \
    "\$Line2=$line"
done 3<<'CASES'
50 42 7 Not enough gold: 28 days at home.
590 69 34 Not enough gold: 1 day at home.
CASES
# Born May 1: the picture book (80 G, row 2) and its line's OK; then SCHOOL for the month, and
# the player closed while the month's line is read, on May 1: she is 10.
start=$start_may play month "$game" 'wait room 2
+10 mouse 600 221
+10 click left
wait room 6
+3 mouse 0 0
+3 tap Down 3
+30 tap Return
wait task 3
+10 mouse 530 258
+2 click left
'"$plan_school"'
+2 close' '$Height' '$Weight' '$Bust' '$Waist' '$Hip' '$Line' '$Line2' '$Line3'
expect month '$Gold=320' '$Year=1440' '$Month=5' '$Day=1' '$Age=10' "$(echo "$params" |
  sed 's/^\$Param\[2\]=40$/$Param[2]=73/; s/^\$Param\[6\]=50$/$Param[6]=52/; s/^\$Param\[9\]=5$/$Param[9]=35/')" \
  '$Height=139' '$Weight=32' '$Bust=67' '$Waist=51' '$Hip=70' '$Line=April: earned 0 G, paid 600 G.' \
  '$Line2=INTELLECT +30, STRESS +30' '$Line3=She grew: 139 cm, 32 kg, B 67 W 51 H 70.'

# Born May 1, 9 in April: TOWN left by Esc (the highlight on LEAVE) and Return; TOWN again, the
# square by the pointer (MOOD +2, STRESS -2) and its line's OK.
start=$start_may play town "$game" 'wait room 2
+10 mouse 517 252
+10 click left
wait room 5
+3 mouse 0 0
+3 tap Escape
+3 tap Return
wait room 2
+10 mouse 517 252
+10 click left
wait room 5
+3 mouse 291 291
+3 click left
wait task 3
+10 mouse 530 268
+2 click left
wait room 2
+2 close'
expect town '$Gold=1000' '$Year=1440' '$Month=4' '$Day=1' '$Age=9' "$(echo "$params" |
  sed 's/^\$Param\[9\]=5$/$Param[9]=3/; s/^\$Param\[12\]=100$/$Param[12]=102/')"
! grep -q 'cmd 171 7' "$work/town.trace" || fail "town: the second map opened"

# A fight won (ATTACK, NEXT, ATTACK, NEXT, ATTACK) and its line's OK, then a second fight: the
# player is closed at its first menu.
tstate=()
for e in $(seq 0 7); do tstate+=("\$BT_TSTATE[$e]"); done
play fights "$game" 'wait room 2
+10 mouse 517 286
+10 click left
wait task 3
+6 mouse 572 318
+2 click left
+30 mouse 572 320
wait task 3
+2 click left
+30 mouse 572 318
wait task 3
+2 click left
+30 mouse 572 320
wait task 3
+2 click left
+30 mouse 572 318
wait task 3
+2 click left
+30 mouse 572 320
wait task 3
+2 click left
wait room 2
+10 mouse 517 286
+10 click left
wait task 3
+2 close' '$HP[0]' "${tstate[@]}"
grep -q '^\$Param\[0\]=30$' "$work/fights.prints" || fail "fights: the fight changed her stats"
diff -u <(printf '%s\n' '$HP[0]=24' '$BT_TSTATE[0]=0' '$BT_TSTATE[1]=0' '$BT_TSTATE[2]=0' '$BT_TSTATE[3]=0' \
  '$BT_TSTATE[4]=0' '$BT_TSTATE[5]=0' '$BT_TSTATE[6]=0' '$BT_TSTATE[7]=0') <(tail -n 9 "$work/fights.prints") ||
  fail "fights: the second fight does not start with every face up and the slime's HP full"
[ "$(grep -c 'cmd 270 ' "$work/fights.trace")" = 2 ] || fail "fights: not two fights"

# The age's rule alone: the script's AGE run by ksb-q8 on a date and a birthday. A year less
# before the birthday in the date's year, whatever the days of the months; a birthday on
# February 29 counts from March 1 in a year without one.
"$build/tools/ksb-q8" map "$source/tools/sample-game/main.q8v" "$work/age.q8m" || fail "ksb-q8 map"
age_index=$(awk '$1 == "name" && $2 == "$Age" { print $5 }' "$source/tools/sample-game/main.q8v")
while read -r year month day birth_y birth_m birth_d age <&3; do
  {
    cat "$source/tools/sample-game/main.q8s"
    echo "AGE_CASE:"
    for v in Year=$year Month=$month Day=$day BirthY=$birth_y BirthM=$birth_m BirthD=$birth_d; do
      printf '    var $%s\n    int %s\n    set\n    drop\n' "${v%=*}" "${v#*=}"
    done
    echo "    gosub AGE"
  } >"$work/age.q8s"
  "$build/tools/ksb-q8" asm "$work/age.q8s" "$work/age.q8" --map "$source/tools/sample-game/main.q8v" ||
    fail "ksb-q8 asm of AGE_CASE"
  (cd "$work" && "$build/tools/ksb-q8" run age.q8 age.q8m --label AGE_CASE) >"$work/age.report" ||
    fail "ksb-q8 run of AGE_CASE exited $?"
  grep -q '^status ended$' "$work/age.report" || fail "AGE_CASE did not end: $(head -n 1 "$work/age.report")"
  got=$(sed -n "s/^var 0 int $age_index //p" "$work/age.report")
  [ "$got" = "$age" ] || fail "born $birth_y/$birth_m/$birth_d, on $year/$month/$day: age $got, not $age"
done 3<<'CASES'
1440 4 1 1431 2 28 9
1441 2 27 1431 2 28 9
1441 2 28 1431 2 28 10
1441 3 1 1431 2 28 10
1440 12 31 1430 1 1 10
1441 1 1 1430 1 1 11
1440 3 31 1430 4 1 9
1440 5 1 1430 4 30 10
1443 2 28 1436 2 29 6
1443 3 1 1436 2 29 7
1444 2 28 1436 2 29 7
1444 2 29 1436 2 29 8
CASES
echo ok
