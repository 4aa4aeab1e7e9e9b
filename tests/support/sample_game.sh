# The sample game written anew into a folder, as the build writes it: the generator's files and
# the script assembled from the source tree. Sourced by the program tests that play it; the
# caller's fail ends the test where a step fails.
#   make_sample_game BUILD SOURCE DIR
#   sample_input_to_month   prints the --input lines that reach the month's command menu

make_sample_game() {
  local build=$1 source=$2 dir=$3
  "$build/tools/sample-game/ksb-make-sample" "$dir" >/dev/null || fail "ksb-make-sample"
  "$build/tools/ksb-q8" map "$source/tools/sample-game/main.q8v" "$dir/data/main.q8m" || fail "ksb-q8 map"
  "$build/tools/ksb-q8" asm "$source/tools/sample-game/main.q8s" "$dir/data/main.q8" \
    --map "$source/tools/sample-game/main.q8v" || fail "ksb-q8 asm"
}

# A new game with the default name and profile, AUTO pressed on the scene's first page so that
# its pages turn by themselves, its menu and movie, up to the month's command menu.
sample_input_to_month() {
  cat <<'INPUT'
0 mouse 0 0
wait room 8
+10 mouse 320 277
+2 click left
wait dialog
+1 tap Escape
+6 tap Left
+3 tap Return
+6 tap Return
+3 tap Return
+3 tap Return
+3 tap Return
+3 tap Return
+3 tap Return
+3 tap Return
+3 tap Left
+3 tap Return
wait task 2
+1 mouse 416 347
+2 click left
wait task 3
+10 mouse 320 224
+2 click left
wait task 9
+10 click left
INPUT
}
