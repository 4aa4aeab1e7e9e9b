# The sample game written anew into a folder, as the build writes it: the generator's files and
# the script assembled from the source tree. Sourced by the program tests that play it; the
# caller's fail ends the test where a step fails.
#   make_sample_game BUILD SOURCE DIR

make_sample_game() {
  local build=$1 source=$2 dir=$3
  "$build/tools/sample-game/ksb-make-sample" "$dir" >/dev/null || fail "ksb-make-sample"
  "$build/tools/ksb-q8" map "$source/tools/sample-game/main.q8v" "$dir/data/main.q8m" || fail "ksb-q8 map"
  "$build/tools/ksb-q8" asm "$source/tools/sample-game/main.q8s" "$dir/data/main.q8" \
    --map "$source/tools/sample-game/main.q8v" || fail "ksb-q8 asm"
}
